// Intel HEX records, the artifact's name and the build with its messages.
#include "hex_builder.h"

#include <cstdint>
#include <optional>

#include "coloured_line.h"
#include "file_read.h"
#include "file_write.h"
#include "interpreter_texts.h"
#include "monitor_texts.h"
#include "state.h"

namespace {

// Each data record carries at most 16 bytes; the last one carries whatever remains.
constexpr size_t kBytesPerRecord = 16;
constexpr size_t kSegmentBytes = 0x10000;  // what a record's 16-bit address reaches
constexpr uint8_t kDataRecord = 0x00;
constexpr uint8_t kExtendedLinearAddress = 0x04;
// The end-of-file record: no data, address 0, type 01 and checksum FF.
constexpr std::string_view kEndOfFile = ":00000001FF\n";

// Two upper-case digits, high nibble first: 0x4F gives "4F".
void appendHexByte(std::string& text, uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  text.push_back(kDigits[byte >> 4]);
  text.push_back(kDigits[byte & 0xF]);
}

/// One record: count, 16-bit address, type, data and the two's-complement checksum.
void appendRecord(std::string& text, uint16_t address, uint8_t type, std::string_view data) {
  // sum wraps modulo 256 as each byte is put, and the checksum 0x100 - sum makes all record bytes
  // add up to 0 modulo 256. For "A" the bytes 01 00 00 00 41 sum to 0x42, so the checksum is 0xBE;
  // a sum of 0 gives 0x100, which the cast turns into 00.
  uint8_t sum = 0;
  auto put = [&](uint8_t byte) {
    appendHexByte(text, byte);
    sum = static_cast<uint8_t>(sum + byte);
  };
  text.push_back(':');
  put(static_cast<uint8_t>(data.size()));
  put(static_cast<uint8_t>(address >> 8));
  put(static_cast<uint8_t>(address & 0xFF));
  put(type);
  for (char c : data) put(static_cast<uint8_t>(c));
  appendHexByte(text, static_cast<uint8_t>(0x100 - sum));
  text.push_back('\n');
}

}  // namespace

std::string formatHex(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() / kBytesPerRecord * 44 + 64);
  for (size_t offset = 0; offset < bytes.size(); offset += kBytesPerRecord) {
    // At each multiple of 64 KiB past offset 0, an extended linear address record sets the upper
    // 16 address bits. Offset 65536 gives upper 1, data 00 01 and ":020000040001F9". Since offsets
    // step by 16, every boundary is hit exactly.
    if (offset != 0 && offset % kSegmentBytes == 0) {
      uint16_t upper = static_cast<uint16_t>(offset >> 16);
      char data[2] = {static_cast<char>(upper >> 8), static_cast<char>(upper & 0xFF)};
      appendRecord(text, 0, kExtendedLinearAddress, std::string_view(data, 2));
    }
    // Only the offset's low 16 bits go into the record; substr clips the last record to the bytes
    // that are left.
    appendRecord(text, static_cast<uint16_t>(offset & 0xFFFF), kDataRecord,
                 bytes.substr(offset, kBytesPerRecord));
  }
  text.append(kEndOfFile);
  return text;
}

bool buildHex(const std::string& filename) {
  out.write(colouredLineResetAfter(201, fmt::sprintf(texts::kBuilding, filename)));
  FileReadFailure failure;
  std::optional<std::string> bytes = readWholeFile(filename, &failure);
  if (!bytes) {
    // A file refused for its size says so; one that cannot be read is denied.
    out.write(colouredLine(196, failure.fault == FileReadFault::TooLarge
                                    ? fmt::sprintf(texts::kHexScriptTooLarge, kMaxScriptFileBytes)
                                    : std::string(texts::kFileDenied)));
    return false;
  }
  std::string outName = hexOutputName(filename);
  // A true result from replaceWholeFile is taken as a failure; the artifact is asked for with mode
  // 0644.
  if (replaceWholeFile(outName, formatHex(*bytes), 0644)) {
    out.write(colouredLine(196, texts::kHexWriteFailed));
    return false;
  }
  out.write(colouredLineResetAfter(28, std::string(texts::kHexWritten) + outName));
  return true;
}
