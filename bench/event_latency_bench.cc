// Event latency: from an event line written by the fake node on its terminal to
// the hooked macro's run starting on its own thread, through the real serial
// link, the console reader and the event macro threads. Prints the median and
// the 99th percentile over a run of events sent one at a time.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "env.h"
#include "event_macros.h"
#include "script_run.h"
#include "serial_link.h"
#include "serial_reader.h"
#include "state.h"
#include "testing/fake_node.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEvents = 2000;
constexpr auto kWaitLimit = std::chrono::seconds(5);

/// The moment the latest macro run started, handed from its thread to the sender.
class StartStamp {
 public:
  void mark() {
    {
      std::lock_guard lock(mutex_);
      stamp_ = Clock::now();
    }
    changed_.notify_all();
  }
  std::optional<Clock::time_point> take() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kWaitLimit, [this] { return stamp_.has_value(); })) return std::nullopt;
    return std::exchange(stamp_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> stamp_;
};

double percentile(std::vector<double>& sorted, double p) {
  size_t index = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[index];
}

}  // namespace

int main() {
  FakeNode node;
  std::string error;
  port = SerialLink::open(node.path(), 115200, &error);
  if (!port) {
    std::fprintf(stderr, "cannot open the fake node: %s\n", error.c_str());
    return 1;
  }
  std::ostringstream console;  // the reader's console text is not part of the figure
  out.setSink(&console);
  globalEnv = NewEnv();
  runLISP("(DEFUN PRESSED () (SET presses (+ presses 1)))");
  eventHooks.set("D2", "PRESSED");

  StartStamp started;
  EventMacros macros(kMaxEventMacros, [&](const std::string& text) {
    started.mark();
    runLISP(text);
  });
  std::thread reader([&, link = port] { readNodeLines(*link, ReaderMode::Console, macros); });

  std::vector<double> micros;
  for (int i = 0; i < kEvents; ++i) {
    Clock::time_point sent = Clock::now();
    node.send("EVT:D:2:1\n");
    std::optional<Clock::time_point> start = started.take();
    if (!start) {
      std::fprintf(stderr, "event %d started no macro\n", i);
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(*start - sent).count());
    macros.waitAll();
  }
  node.hangUp();
  reader.join();
  macros.waitAll();
  if (micros.empty()) return 1;

  std::sort(micros.begin(), micros.end());
  std::printf("event line -> hooked macro start, %zu events\n", micros.size());
  std::printf("median: %.1f us\n", percentile(micros, 0.5));
  std::printf("p99:    %.1f us\n", percentile(micros, 0.99));
  std::printf("max:    %.1f us\n", micros.back());
  return 0;
}
