// Interpreter speed against CPython on the same machine in the same run. Each
// workload is one script for the orchestrator's interpreter and the same program
// for python3; both are timed in their own process (start-up left out), in
// interleaved rounds, and must compute the same result. Prints the median time
// of each side and their ratio (above 1: the orchestrator is slower).
//
// python3 runs as one child for the whole suite: it reads a workload number per
// line, runs that program in a fresh module namespace and answers with its time
// and result, so its rounds interleave with the orchestrator's, on the same
// processor.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "env.h"
#include "script_run.h"
#include "state.h"
#include "testing/program_process.h"
#include "value.h"

namespace {

using Clock = std::chrono::steady_clock;

/// Rounds per workload; each round times both sides once, the median counts.
constexpr int kRounds = 7;
/// How long python3 may take for one workload before the suite gives up on it.
constexpr auto kPythonAnswerLimit = std::chrono::seconds(120);

/// One program in both languages. The Python text runs at module level, as the
/// script's top level is the global scope; `r` holds its result. A script's
/// result is its last form's value; for output workloads both sides yield the
/// number of bytes printed.
struct Workload {
  const char* name;
  const char* kesh;
  const char* python;
  bool countsOutput = false;
};

const Workload kWorkloads[] = {
    {"counted loop, 1,000,000 passes", "(SET x 0) (FOR i 0 1000000 (SET x (+ x i))) x",
     "x = 0\n"
     "for i in range(0, 1000000):\n"
     "    x = x + i\n"
     "r = x\n"},
    {"two-parameter DEFUN, 100,000 calls",
     "(DEFUN add (a b) (+ a b)) (SET x 0) (FOR i 0 100000 (SET x (add x i))) x",
     "def add(a, b):\n"
     "    return a + b\n"
     "x = 0\n"
     "for i in range(0, 100000):\n"
     "    x = add(x, i)\n"
     "r = x\n"},
    {"recursive fib 25", "(DEFUN fib (n) (IF (< n 2) n (+ (fib (- n 1)) (fib (- n 2))))) (fib 25)",
     "def fib(n):\n"
     "    if n < 2:\n"
     "        return n\n"
     "    return fib(n - 1) + fib(n - 2)\n"
     "r = fib(25)\n"},
    {"IF in a 1,000,000-pass loop",
     "(SET a 0) (SET b 0) (FOR i 0 1000000 (IF (< i 500000) (SET a (+ a 1)) (SET b (+ b 2)))) (+ a b)",
     "a = 0\n"
     "b = 0\n"
     "for i in range(0, 1000000):\n"
     "    if i < 500000:\n"
     "        a = a + 1\n"
     "    else:\n"
     "        b = b + 2\n"
     "r = a + b\n"},
    {"COND in a 1,000,000-pass loop",
     "(SET a 0) (SET b 0) (SET c 0) "
     "(FOR i 0 1000000 (COND ((< i 300000) (SET a (+ a 1))) ((< i 600000) (SET b (+ b 1))) (1 (SET c (+ c 1))))) "
     "(+ a (+ (* 2 b) (* 3 c)))",
     "a = 0\n"
     "b = 0\n"
     "c = 0\n"
     "for i in range(0, 1000000):\n"
     "    if i < 300000:\n"
     "        a = a + 1\n"
     "    elif i < 600000:\n"
     "        b = b + 1\n"
     "    else:\n"
     "        c = c + 1\n"
     "r = a + (2 * b + 3 * c)\n"},
    {"300,000 global reads five calls deep",
     "(SET v 3) (DEFUN m5 () (SET s 0) (FOR i 0 300000 (SET s (+ s v))) s) (DEFUN m4 () (m5)) (DEFUN m3 () (m4)) "
     "(DEFUN m2 () (m3)) (DEFUN m1 () (m2)) (m1)",
     "v = 3\n"
     "def m5():\n"
     "    s = 0\n"
     "    for i in range(0, 300000):\n"
     "        s = s + v\n"
     "    return s\n"
     "def m4():\n"
     "    return m5()\n"
     "def m3():\n"
     "    return m4()\n"
     "def m2():\n"
     "    return m3()\n"
     "def m1():\n"
     "    return m2()\n"
     "r = m1()\n"},
    {"300,000 reads of callers' parameters",
     "(SET g 1) (DEFUN m5 () (SET s 0) (FOR i 0 300000 (SET s (+ s (+ g (+ a (+ b (+ c d))))))) s) "
     "(DEFUN m4 (d) (m5)) (DEFUN m3 (c) (m4 5)) (DEFUN m2 (b) (m3 4)) (DEFUN m1 (a) (m2 3)) (m1 2)",
     "g = 1\n"
     "def m1(a):\n"
     "    def m2(b):\n"
     "        def m3(c):\n"
     "            def m4(d):\n"
     "                def m5():\n"
     "                    s = 0\n"
     "                    for i in range(0, 300000):\n"
     "                        s = s + (g + (a + (b + (c + d))))\n"
     "                    return s\n"
     "                return m5()\n"
     "            return m4(5)\n"
     "        return m3(4)\n"
     "    return m2(3)\n"
     "r = m1(2)\n"},
    {"100,000 LOG lines", "(FOR i 0 100000 (LOG i))",
     "for i in range(0, 100000):\n"
     "    print('\\x1b[38;5;46m  [LOG] ' + str(i) + ' \\x1b[0m', file=out)\n",
     true},
};

/// The python3 side: each request runs one program, precompiled, in a fresh
/// namespace; "out" collects printed text the way the orchestrator's counting
/// console does.
constexpr const char* kPythonDriver = R"(
import io, sys, time
programs = [compile(p, '<workload>', 'exec') for p in eval(sys.stdin.readline())]
for line in sys.stdin:
    k = int(line)
    out = io.StringIO()
    g = {'out': out}
    t = time.perf_counter()
    exec(programs[k], g)
    d = time.perf_counter() - t
    r = g.get('r', len(out.getvalue()))
    print(d, r, flush=True)
)";

/// Console sink that counts bytes and keeps none: LOG costs its formatting and
/// the console's locking, not a terminal's speed.
class CountingSink : public std::streambuf {
 public:
  size_t count() const { return count_; }
  void reset() { count_ = 0; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++count_;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count_ += static_cast<size_t>(n);
    return n;
  }

 private:
  size_t count_ = 0;
};

/// One timed run: seconds and the result to compare.
struct Run {
  double seconds;
  long long result;
};

Run runKesh(const Workload& w, CountingSink& sink) {
  globalEnv = NewEnv();
  sink.reset();
  auto start = Clock::now();
  Value value = runLISP(w.kesh);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  long long result = w.countsOutput ? static_cast<long long>(sink.count()) : static_cast<long long>(intOf(value));
  globalEnv.reset();
  return {seconds, result};
}

/// A Python list literal of the workloads' programs.
std::string pythonProgramList() {
  std::string list = "[";
  for (const Workload& w : kWorkloads) {
    list += "'";
    for (const char* c = w.python; *c; ++c) {
      if (*c == '\n') list += "\\n";
      else if (*c == '\\' || *c == '\'') list += std::string("\\") + *c;
      else list += *c;
    }
    list += "',";
  }
  return list + "]\n";
}

class PythonSide {
 public:
  PythonSide() : process_({"/usr/bin/env", "python3", "-c", kPythonDriver}) {
    process_.writeInput(pythonProgramList());
  }

  std::optional<Run> run(size_t workload) {
    ++answers_;
    process_.writeInput(std::to_string(workload) + "\n");
    if (!process_.waitForOutput("\n", kPythonAnswerLimit, answers_)) return std::nullopt;
    std::istringstream lines(process_.output());
    std::string line;
    for (size_t i = 0; i < answers_; ++i) std::getline(lines, line);
    Run answer{};
    if (std::sscanf(line.c_str(), "%lf %lld", &answer.seconds, &answer.result) != 2) return std::nullopt;
    return answer;
  }
  std::string errors() { return process_.errors(); }

 private:
  ProgramProcess process_;
  size_t answers_ = 0;
};

/// Pins the suite, and so the python3 child it starts, to the processor it runs
/// on: the cores of a shared machine differ in speed from moment to moment, and
/// rounds interleaved on one core meet the same conditions on both sides.
void pinToThisProcessor() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof(set), &set);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

/// With an argument, only the workloads whose name holds it run (for profiling).
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  CountingSink sink;
  std::ostream counted(&sink);
  out.setSink(&counted);
  pinToThisProcessor();
  PythonSide python;

  std::printf("%-40s %12s %12s %7s\n", "workload (median of rounds)", "kesh ms", "python3 ms", "ratio");
  bool allAgree = true;
  double worst = 0;
  for (size_t k = 0; k < std::size(kWorkloads); ++k) {
    const Workload& w = kWorkloads[k];
    if (std::string(w.name).find(only) == std::string::npos) continue;
    std::vector<double> keshTimes, pythonTimes;
    std::optional<long long> mismatch;
    long long keshResult = 0, pythonResult = 0;
    for (int round = 0; round < kRounds; ++round) {
      Run kesh = runKesh(w, sink);
      std::optional<Run> py = python.run(k);
      if (!py) {
        std::fprintf(stderr, "python3 gave no answer for %s\n%s", w.name, python.errors().c_str());
        return 1;
      }
      keshTimes.push_back(kesh.seconds);
      pythonTimes.push_back(py->seconds);
      keshResult = kesh.result;
      pythonResult = py->result;
      if (kesh.result != py->result) mismatch = kesh.result;
    }
    if (mismatch) {
      std::printf("%-40s results differ: kesh %lld, python3 %lld\n", w.name, keshResult, pythonResult);
      allAgree = false;
      continue;
    }
    double keshMs = median(keshTimes) * 1000, pythonMs = median(pythonTimes) * 1000;
    worst = std::max(worst, keshMs / pythonMs);
    std::printf("%-40s %12.1f %12.1f %7.2f\n", w.name, keshMs, pythonMs, keshMs / pythonMs);
  }
  std::printf("worst ratio %.2f (goal <= 1.00), %d interleaved rounds each\n", worst, kRounds);
  return allAgree ? 0 : 1;
}
