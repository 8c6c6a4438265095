// The host side of the node link: command frames, the three send disciplines,
// and the waits for acknowledgements and replies. Every operation is synchronous,
// reports nothing to its caller, and runs headless (no port) without waiting.
// A command that awaits an answer has the link to itself from its write to the
// end of its wait (one exchange), so the line its wait takes answers it. An
// exchange that ends without its answer leaves it owed until two of its waits
// have passed since its frame went out; the next exchange waits for it before
// its own frame goes out, so an answer up to that late answers nobody. A later
// answer can answer one later exchange of its kind, never more.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value.h"

class SerialLink;

/// How long each kind of wait gives the node, counted from the end of the write.
inline constexpr std::chrono::milliseconds kAckWait{1000};
inline constexpr std::chrono::milliseconds kReadWait{500};
inline constexpr std::chrono::milliseconds kSensorWait{1000};
/// A frame whose bytes the node leaves untaken this long is given up with one
/// red line: a node that stops reading costs each frame this long, never the
/// monitor. A living line takes bytes every few milliseconds, even at 9600
/// baud behind a full buffer, so the bound counts from the last byte taken.
inline constexpr std::chrono::milliseconds kFrameStallLimit{3000};
/// How often the waits of the node link (for the link, for room on the line,
/// for an answer) look at the halt flag: a halt ends each within this step.
inline constexpr std::chrono::milliseconds kHaltCheckStep{10};

/// The frame that carries cmd: the text, "|", its XOR checksum as two upper-case
/// hexadecimal digits, and a carriage return (no line feed).
std::string commandFrame(std::string_view cmd);

/// Frames cmd and writes the whole frame to the port, taking the link for the
/// write alone (it lands between exchanges, never inside one); no wait.
void sendWithCRC(std::string_view cmd);
/// Waits up to kAckWait for "ACK", dropping every other reply line it takes.
/// The bare wait, without the link: commands wait within their exchange.
void waitForAck();
/// One exchange: cmd, then its acknowledgement wait. For the commands that
/// always expect an acknowledgement.
void sendAndWaitForAck(std::string_view cmd);

/// One output command: plain, without its wait in batch mode, or recorded on the
/// node as a pair of acknowledged commands in autopilot mode (two exchanges,
/// between which other runs may have theirs).
void compileOrSend(std::string_view action, std::string_view typ, std::string_view pin, std::string_view val1,
                   std::string_view val2);

void hwWrite(std::string_view typ, std::string_view pin, std::string_view val);
void hwTone(std::string_view pin, std::string_view freq, std::string_view dur);
void hwPulse(std::string_view pin, std::string_view count, std::string_view delayUs);
void hwI2CWrite(std::string_view addr, std::string_view reg, std::string_view val);
void hwSetEvent(std::string_view pin, std::string_view mode);
void hwSetChange(std::string_view typ, std::string_view pin, std::string_view threshold);
void hwNeoSet(std::string_view idx, int64_t r, int64_t g, int64_t b);
void hwNeoShow(std::string_view pin, int64_t leds);

/// A pin read: the value of the first pin read reply within kReadWait, else 0.
int64_t hwRead(std::string_view typ, std::string_view pin);
/// A bus read: the value of the first bus read reply within kReadWait, else 0.
int64_t hwI2CRead(std::string_view addr, std::string_view reg);
/// A sensor read: the first sensor tuple within kSensorWait, else the empty value.
Value hwSensorRead(std::string_view typ, std::string_view pin, int64_t arg);

/// Reply line kinds, for the waits and for the tests that feed them.
bool isPinReadReply(std::string_view line);
bool isBusReadReply(std::string_view line);

/// Tells whether a reply line is of the kind an exchange waits for.
using ReplyKind = bool (*)(std::string_view);

/// What the node may still send for exchanges that ended without their
/// answers; such an answer would answer a later exchange of its kind. The one
/// record is owedAnswers (state.h), touched only by the holder of hwMutex.
struct OwedAnswers {
  /// The port it is owed on: a port opened since owes nothing.
  std::weak_ptr<SerialLink> link;
  /// The answer owed to the last exchange (null: none is), until two of its
  /// waits have passed since its frame went out.
  ReplyKind kind = nullptr;
  std::chrono::steady_clock::time_point until;
  /// Owed although its exchange took a line: that line may have been an
  /// earlier answer gone missing.
  bool inDoubt = false;
  /// The kinds whose owed answer did not come in its owed time, and may still
  /// come: each kind once.
  std::vector<ReplyKind> missing;
};
