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
/// times, alternating with its rival, and its best run counts.
constexpr int kRounds = 5;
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

double orchestratorRoundTrips() {
  NodeSession s;
  auto start = Clock::now();
  runLISP(writeLoop(kRoundTrips));
  return kRoundTrips / secondsSince(start);
}

double minimalRoundTrips() {
  FakeNode node;
  int fd = openDirect(node);
  auto start = Clock::now();
  for (int i = 0; i < kRoundTrips; ++i) {
    writeFrame(fd);
    readAck(fd);
  }
  double rate = kRoundTrips / secondsSince(start);
  ::close(fd);
  return rate;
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

/// The best rates of the host's loop and the minimal loop, run alternately.
template <typename Host, typename Minimal>
std::pair<double, double> bestOf(Host&& host, Minimal&& minimal) {
  double bestHost = 0, bestMinimal = 0;
  for (int i = 0; i < kRounds; ++i) {
    bestHost = std::max(bestHost, host());
    bestMinimal = std::max(bestMinimal, minimal());
  }
  return {bestHost, bestMinimal};
}

void report(const char* what, std::pair<double, double> rates, const char* unit) {
  auto [host, minimal] = rates;
  std::printf("%-36s host %9.0f %s  minimal %9.0f %s  ratio %5.1f%% (goal >= 80%%)\n", what, host, unit, minimal, unit,
              100.0 * host / minimal);
}

}  // namespace

int main() {
  report("acknowledged WRITE round trips", bestOf(orchestratorRoundTrips, minimalRoundTrips), "/s");
  report("batch mode frames", bestOf(orchestratorBatch, minimalBatch), "/s");

  double delayShare = coreShare([] { runLISP("(DELAY 2000)"); });
  std::printf("%-36s %.2f%% of one core (goal < 2%%)\n", "CPU during (DELAY 2000)", 100.0 * delayShare);
  NodeSession s;
  s.node.setSilent(true);
  double ackShare = coreShare([] { runLISP("(SERVO 9 90)"); });
  std::printf("%-36s %.2f%% of one core (goal < 2%%)\n", "CPU during a 1 s acknowledgement wait", 100.0 * ackShare);
  return 0;
}
