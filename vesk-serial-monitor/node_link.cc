// The node link: command frames, send disciplines and reply waits.
#include "node_link.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "ansi.h"
#include "console.h"
#include "interpreter_texts.h"
#include "reader.h"
#include "reply_value.h"
#include "run_state.h"
#include "serial_link.h"
#include "state.h"

namespace {

using Clock = ReplyQueue::Clock;

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t colon = line.find(':');
    fields.push_back(line.substr(0, colon));
    if (colon == std::string_view::npos) return fields;
    line.remove_prefix(colon + 1);
  }
}

bool isAck(std::string_view line) { return line == "ACK"; }
bool isSensorTuple(std::string_view line) { return line.starts_with('('); }

/// Takes reply lines until one is accepted, the deadline passes or the run is
/// halted; the lines it does not accept are dropped. Within an exchange they
/// answer no other command: no other command is on the link.
std::optional<std::string> takeReplyUntil(Clock::time_point deadline, ReplyKind accepts) {
  bool watch = true;  // the first look of a wait watches awake; the next ones sleep at once
  while (!runHalted()) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    std::optional<std::string> line = hwRxChan.popUntil(std::min(deadline, now + kHaltCheckStep), watch);
    if (line && accepts(*line)) return line;
    watch = line.has_value();
  }
  return std::nullopt;
}

/// What the node owes on the port now open: what it owed on a port closed
/// since is forgotten.
OwedAnswers& owedOnThisPort() {
  if (owedAnswers.link.lock() != port) {
    owedAnswers = {};
    owedAnswers.link = port;
  }
  return owedAnswers;
}

void markMissing(std::vector<ReplyKind>& missing, ReplyKind kind) {
  if (std::find(missing.begin(), missing.end(), kind) == missing.end()) missing.push_back(kind);
}

/// Before an exchange writes its frame: waits for the answer owed to the last
/// exchange, which then answers nobody, or for the owed time to run out, when
/// the answer goes missing. Whatever comes meanwhile cannot answer the
/// exchange, whose frame is not out yet. A halt ends the wait and leaves the
/// answer owed to the next exchange.
void awaitOwedAnswer() {
  if (!owedAnswers.kind) return;
  OwedAnswers& owed = owedOnThisPort();
  if (!owed.kind) return;
  if (takeReplyUntil(owed.until, owed.kind)) {
    owed.kind = nullptr;
  } else if (!runHalted()) {
    // An answer owed in doubt may never have been sent: it goes missing
    // unnoticed, so a missing answer makes at most one exchange owe in doubt.
    if (!owed.inDoubt) markMissing(owed.missing, owed.kind);
    owed.kind = nullptr;
  }
}

/// After the wait of an exchange whose frame went out, with its deadline:
/// leaves its answer owed when none came. A line of a kind gone missing may
/// have been the missing answer, with the exchange's own still to come: it is
/// then owed all the same, in doubt, so it answers no later exchange, and the
/// kind is no longer missing. Owed until one more wait after the deadline.
void oweAnswerAfter(bool answered, ReplyKind kind, Clock::time_point deadline, std::chrono::milliseconds wait) {
  if (answered && owedAnswers.missing.empty()) return;  // as a rule: nothing ever went missing
  OwedAnswers& owed = owedOnThisPort();
  if (answered) {
    auto gone = std::find(owed.missing.begin(), owed.missing.end(), kind);
    if (gone == owed.missing.end()) return;
    owed.missing.erase(gone);
  }
  owed.kind = kind;
  owed.until = deadline + wait;
  owed.inDoubt = answered;
}

int64_t thirdFieldValue(std::string_view line) { return replyValue(splitFields(line)[2]); }

// Frames are built in place, by hand: they are the hot path of batch mode, where
// all the host does between two writes lowers the rate the node is fed at.

/// Bytes a frame adds to its command text: "|", two checksum digits, "\r".
constexpr size_t kFrameSuffixBytes = 4;

/// Turns the command text held in text into its frame.
void appendChecksum(std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  uint8_t sum = 0;
  for (char c : text) sum ^= static_cast<uint8_t>(c);
  text += '|';
  text += kHex[sum >> 4];
  text += kHex[sum & 15];
  text += '\r';
}

/// The command text of fields joined by single spaces, with exactly the room its
/// frame needs, so a short frame stays in the string's own buffer.
std::string joinFields(std::initializer_list<std::string_view> fields) {
  size_t separated = 0;  // each field with the space before it
  for (std::string_view field : fields) separated += 1 + field.size();
  std::string text;
  text.reserve(separated - 1 + kFrameSuffixBytes);
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) text += ' ';
    first = false;
    text.append(field);
  }
  return text;
}

/// The frame of the command text that fields make.
std::string frameOf(std::initializer_list<std::string_view> fields) {
  std::string frame = joinFields(fields);
  appendChecksum(frame);
  return frame;
}

/// The character code of the first byte, 0 for an empty text.
unsigned firstByteCode(std::string_view text) {
  return text.empty() ? 0 : static_cast<unsigned char>(text.front());
}

/// The link, held for one exchange or one lone write while the object lives.
/// Turns come in the order asked for; a halted run gets none, and headless
/// there is no link to take.
class LinkTurn {
 public:
  /// What becomes of the reply lines queued before the turn.
  enum class Queued { SetAside, Kept };

  explicit LinkTurn(Queued queued) : held_(port && hwMutex.acquire(runHalted, kHaltCheckStep)) {
    // Lines already queued, and those that come while an owed answer is
    // awaited, answer nobody on the link now (a late acknowledgement, one for
    // a batch frame, node text holding a colon).
    if (held_ && queued == Queued::SetAside) {
      awaitOwedAnswer();
      hwRxChan.clear();
    }
  }
  ~LinkTurn() {
    if (held_) hwMutex.release();
  }
  LinkTurn(const LinkTurn&) = delete;
  LinkTurn& operator=(const LinkTurn&) = delete;

  bool held() const { return held_; }

 private:
  const bool held_;
};

void reportFrameGivenUp() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kFrameStallLimit).count();
  cPrintf("%s%s%s\n", colour(196), fmt::sprintf(texts::kFrameGivenUp, seconds), kReset);
}

/// Writes one frame on the link the caller holds, unless the run it belongs to
/// was halted: a form that waits for the node between its frames sends none
/// after a halt. True when the whole frame went out. A failed write goes
/// unnoticed; the wait after it runs as usual.
bool writeFrame(const std::string& frame) {
  if (runHalted()) return false;
  const SerialLink::Written written = port->writeFrame(frame, runHalted, kHaltCheckStep, kFrameStallLimit);
  if (written == SerialLink::Written::GivenUp) reportFrameGivenUp();
  return written == SerialLink::Written::Whole;
}

/// A frame that awaits nothing: the link is taken for its write alone.
void writeAlone(const std::string& frame) {
  LinkTurn turn(LinkTurn::Queued::Kept);
  if (turn.held()) writeFrame(frame);
}

/// One exchange: the frame, then the first reply line that accepts takes
/// within wait. nullopt headless, after a halt, or when no answer came; a
/// frame that went out without its answer leaves that answer owed.
std::optional<std::string> exchange(const std::string& frame, std::chrono::milliseconds wait, ReplyKind accepts) {
  LinkTurn turn(LinkTurn::Queued::SetAside);
  if (!turn.held()) return std::nullopt;
  const bool sent = writeFrame(frame);
  const Clock::time_point deadline = Clock::now() + wait;
  std::optional<std::string> reply = takeReplyUntil(deadline, accepts);
  if (sent) oweAnswerAfter(reply.has_value(), accepts, deadline, wait);
  return reply;
}

}  // namespace

std::string commandFrame(std::string_view cmd) { return frameOf({cmd}); }

void sendWithCRC(std::string_view cmd) { writeAlone(commandFrame(cmd)); }

void waitForAck() {
  if (!port) return;
  takeReplyUntil(Clock::now() + kAckWait, isAck);
}

void sendAndWaitForAck(std::string_view cmd) { exchange(commandFrame(cmd), kAckWait, isAck); }

void compileOrSend(std::string_view action, std::string_view typ, std::string_view pin, std::string_view val1,
                   std::string_view val2) {
  if (isAutopilot) {
    sendAndWaitForAck(fmt::format("A W {} {} {}", firstByteCode(action), firstByteCode(typ), pin));
    sendAndWaitForAck(fmt::format("A D {} {} 0", val1, val2));
    return;
  }
  std::string frame = frameOf({action, typ, pin, val1, val2});
  if (isBatching) {
    writeAlone(frame);
  } else {
    exchange(frame, kAckWait, isAck);
  }
}

void hwWrite(std::string_view typ, std::string_view pin, std::string_view val) {
  compileOrSend("W", typ, pin, val, "0");
}
void hwTone(std::string_view pin, std::string_view freq, std::string_view dur) {
  compileOrSend("T", "D", pin, freq, dur);
}
void hwPulse(std::string_view pin, std::string_view count, std::string_view delayUs) {
  compileOrSend("S", "D", pin, count, delayUs);
}
void hwI2CWrite(std::string_view addr, std::string_view reg, std::string_view val) {
  compileOrSend("I", "W", addr, reg, val);
}

void hwSetEvent(std::string_view pin, std::string_view mode) {
  sendAndWaitForAck(fmt::format("E D {} {} 0", pin, mode));
}
void hwSetChange(std::string_view typ, std::string_view pin, std::string_view threshold) {
  sendAndWaitForAck(fmt::format("C {} {} {} 0", typ, pin, threshold));
}
void hwNeoSet(std::string_view idx, int64_t r, int64_t g, int64_t b) {
  sendAndWaitForAck(fmt::format("N S {} {} {}", idx, r, g));
  sendAndWaitForAck(fmt::format("N B {} {} 0", idx, b));
}
void hwNeoShow(std::string_view pin, int64_t leds) { sendAndWaitForAck(fmt::format("N U {} {} 0", pin, leds)); }

bool isPinReadReply(std::string_view line) {
  std::vector<std::string_view> fields = splitFields(line);
  return fields.size() == 3 && fields[0] != "I";
}

bool isBusReadReply(std::string_view line) { return line.starts_with("I:") && splitFields(line).size() == 3; }

int64_t hwRead(std::string_view typ, std::string_view pin) {
  std::optional<std::string> reply = exchange(commandFrame(fmt::format("R {} {} 0", typ, pin)), kReadWait,
                                              isPinReadReply);
  return reply ? thirdFieldValue(*reply) : 0;
}

int64_t hwI2CRead(std::string_view addr, std::string_view reg) {
  std::optional<std::string> reply = exchange(commandFrame(fmt::format("I R {} {} 0", addr, reg)), kReadWait,
                                              isBusReadReply);
  return reply ? thirdFieldValue(*reply) : 0;
}

Value hwSensorRead(std::string_view typ, std::string_view pin, int64_t arg) {
  std::optional<std::string> reply = exchange(commandFrame(fmt::format("H {} {} {} 0", typ, pin, arg)), kSensorWait,
                                              isSensorTuple);
  if (!reply) return {};
  Tokens tokens = tokenize(*reply);
  return SensorTuple{parse(tokens)};
}
