// How the host side of the node link compares with the least any host could do
// on the same pseudo-terminal, and what a waiting script costs in processor time.
// A plain main: the figures are ratios of two loops measured in the same run.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "node_link.h"
#include "script_run.h"
#include "state.h"
#include "testing/node_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRoundTrips = 3000;
constexpr int kBatchFrames = 20000;
/// Other work on the machine makes single runs noisy: each loop runs this many
/// times, alternating with its rival, and the median of its rounds counts.
constexpr int kRounds = 5;
/// The shares of the minimal loops' rates that the host's loops are to reach.
constexpr double kRoundTripGoal = 0.9;
constexpr double kBatchGoal = 0.8;
constexpr const char* kFrame = "W D 13 1 0|10\r";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

/// The script that sends count frames of (WRITE D 13 1) through the interpreter.
std::string writeLoop(int count) { return "(FOR i 0 " + std::to_string(count) + " (WRITE D 13 1))"; }

/// The node's terminal opened directly, as the least any host could do.
int openDirect(const FakeNode& node) { return ::open(node.path().c_str(), O_RDWR | O_NOCTTY); }

void writeFrame(int fd) {
  if (::write(fd, kFrame, 14) != 14) std::perror("write");
}

/// Reads until a whole "ACK" line has arrived.
void readAck(int fd) {
  std::string line;
  char buffer[64];
  while (line.find("ACK\n") == std::string::npos) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    line.append(buffer, static_cast<size_t>(n));
  }
}

/// Context switches of the whole process so far (the fake node's thread included).
long contextSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

/// Context switches per round trip of the latest host and minimal round-trip runs.
std::vector<double> hostSwitches, minimalSwitches;

double orchestratorRoundTrips() {
  NodeSession s;
  long switchesBefore = contextSwitches();
  auto start = Clock::now();
  runLISP(writeLoop(kRoundTrips));
  double rate = kRoundTrips / secondsSince(start);
  hostSwitches.push_back(static_cast<double>(contextSwitches() - switchesBefore) / kRoundTrips);
  return rate;
}

double minimalRoundTrips() {
  FakeNode node;
  int fd = openDirect(node);
  long switchesBefore = contextSwitches();
  auto start = Clock::now();
  for (int i = 0; i < kRoundTrips; ++i) {
    writeFrame(fd);
    readAck(fd);
  }
  double rate = kRoundTrips / secondsSince(start);
  minimalSwitches.push_back(static_cast<double>(contextSwitches() - switchesBefore) / kRoundTrips);
  ::close(fd);
  return rate;
}

/// Two runs send acknowledged WRITEs at once, as a script and an event macro
/// do: the rate of both together, each exchange handed from run to run.
double twoRunsRoundTrips() {
  NodeSession s;
  auto start = Clock::now();
  std::thread other([] { runLISP(writeLoop(kRoundTrips / 2)); });
  runLISP(writeLoop(kRoundTrips / 2));
  other.join();
  return kRoundTrips / secondsSince(start);
}

// Batch runs: both senders write back to back to a silent node, and the time
// runs until the node has every frame, so both are paced by the same reader.
double orchestratorBatch() {
  NodeSession s;
  s.node.setSilent(true);
  isBatching = true;
  auto start = Clock::now();
  runLISP(writeLoop(kBatchFrames));
  s.node.waitForCommands(kBatchFrames, 60s);
  double rate = kBatchFrames / secondsSince(start);
  isBatching = false;
  return rate;
}

double minimalBatch() {
  FakeNode node;
  node.setSilent(true);
  int fd = openDirect(node);
  auto start = Clock::now();
  for (int i = 0; i < kBatchFrames; ++i) writeFrame(fd);
  node.waitForCommands(kBatchFrames, 60s);
  double rate = kBatchFrames / secondsSince(start);
  ::close(fd);
  return rate;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// Share of one core that the whole process used while f ran.
template <typename F>
double coreShare(F&& f) {
  double cpuBefore = cpuSeconds();
  auto start = Clock::now();
  f();
  return (cpuSeconds() - cpuBefore) / secondsSince(start);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

/// The median rates of the host's loop and the minimal loop, run alternately.
template <typename Host, typename Minimal>
std::pair<double, double> medianOf(Host&& host, Minimal&& minimal) {
  std::vector<double> hostRates, minimalRates;
  for (int i = 0; i < kRounds; ++i) {
    hostRates.push_back(host());
    minimalRates.push_back(minimal());
  }
  return {median(hostRates), median(minimalRates)};
}

void report(const char* what, std::pair<double, double> rates, const char* unit, double goal) {
  auto [host, minimal] = rates;
  std::printf("%-36s host %9.0f %s  minimal %9.0f %s  ratio %5.1f%% (goal >= %.0f%%, median of %d rounds)\n", what,
              host, unit, minimal, unit, 100.0 * host / minimal, 100 * goal, kRounds);
}

}  // namespace

int main() {
  report("acknowledged WRITE round trips", medianOf(orchestratorRoundTrips, minimalRoundTrips), "/s", kRoundTripGoal);
  std::printf("%-36s host %9.2f     minimal %9.2f (medians)\n", "context switches per round trip", median(hostSwitches),
              median(minimalSwitches));
  report("two runs' WRITE round trips at once", medianOf(twoRunsRoundTrips, minimalRoundTrips), "/s",
         kRoundTripGoal);
  report("batch mode frames", medianOf(orchestratorBatch, minimalBatch), "/s", kBatchGoal);

  double delayShare = coreShare([] { runLISP("(DELAY 2000)"); });
  std::printf("%-36s %.2f%% of one core (goal < 2%%)\n", "CPU during (DELAY 2000)", 100.0 * delayShare);
  NodeSession s;
  s.node.setSilent(true);
  double ackShare = coreShare([] { runLISP("(SERVO 9 90)"); });
  std::printf("%-36s %.2f%% of one core (goal < 2%%)\n", "CPU during a 1 s acknowledgement wait", 100.0 * ackShare);
  return 0;
}
