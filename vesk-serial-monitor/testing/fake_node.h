// A stand-in for the node on a pseudo-terminal: the orchestrator opens its
// terminal path like a real port and speaks the frame protocol with it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

/// Reads command frames, checks their checksums, records them and answers as
/// the node does: "ACK" to commands, a pin read reply, a bus read reply or a
/// sensor tuple to reads. Tests can make it late, silent or say other things.
class FakeNode {
 public:
  using Clock = std::chrono::steady_clock;
  /// The answer lines (each without its line feed) for one command text.
  using Responder = std::function<std::vector<std::string>(const std::string& command)>;

  FakeNode();
  ~FakeNode();
  FakeNode(const FakeNode&) = delete;
  FakeNode& operator=(const FakeNode&) = delete;

  /// The terminal path the orchestrator opens.
  const std::string& path() const { return path_; }

  /// The node's default answers: "R t p 0" -> "t:p:<pinValue>", "I R a r 0" ->
  /// "I:a:<busValue>", "H ..." -> sensorTuple, "Q Q 0 0 0" -> nothing, else "ACK".
  static std::vector<std::string> defaultAnswer(const std::string& command);
  void setResponder(Responder responder);
  /// Answers are sent this long after their frame arrives (a late node).
  void setAnswerDelay(std::chrono::milliseconds delay);
  /// A silent node records frames and answers nothing.
  void setSilent(bool silent);

  /// Answer lines and how long after its frame the node sends them.
  struct TimedAnswer {
    std::chrono::milliseconds after;
    std::vector<std::string> lines;
  };
  using TimedResponder = std::function<TimedAnswer(const std::string& command)>;
  /// Answers each frame after a time of its own while it goes on reading, as a
  /// board does whose slow read keeps one answer back: frames that come
  /// meanwhile are answered on their own time. Takes the responder's place.
  void setTimedResponder(TimedResponder responder);

  /// Sends bytes as they are: event lines, log text, junk.
  void send(std::string_view bytes);
  /// Closes the node's end: the orchestrator's reads end.
  void hangUp();

  /// Command texts of the well-formed frames received so far, in order.
  std::vector<std::string> commands();
  /// Every byte received so far.
  std::string rawBytes();
  /// Frames whose checksum or form was wrong.
  size_t badFrames();
  /// Waits until count frames have arrived; false when timeout passes first.
  bool waitForCommands(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  /// When the last well-formed frame arrived.
  Clock::time_point lastFrameTime();

 private:
  void serve();
  void handleFrame(std::string_view frame);
  void answer(const std::string& command);
  /// Sends the timed answers as they fall due, until hangUp.
  void sendDueAnswers();

  int master_ = -1;
  int slave_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::string path_;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::mutex writeMutex_;
  Responder responder_ = defaultAnswer;
  std::chrono::milliseconds delay_{0};
  bool silent_ = false;
  std::vector<std::string> commands_;
  std::string raw_;
  size_t badFrames_ = 0;
  Clock::time_point lastFrame_{};

  TimedResponder timedResponder_;  // under mutex_; empty: responder_ answers
  std::mutex dueMutex_;
  std::condition_variable dueChanged_;
  std::multimap<Clock::time_point, std::string> due_;  // answers not yet sent, by time
  bool ending_ = false;
  std::thread dueThread_;  // started with the first timed responder
};
