// Cutting a byte stream into lines.
#include "line_cutter.h"

namespace {
constexpr size_t kChunkBytes = 4096;
}  // namespace

std::optional<std::string> LineCutter::takeLine(size_t end, size_t cut) {
  std::string line = pending_.substr(0, end);
  pending_.erase(0, cut);
  scanned_ = 0;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> LineCutter::next() {
  for (;;) {
    size_t lf = pending_.find('\n', scanned_);
    if (lf != std::string::npos) {
      if (lf + 1 > kMaxLineBytes) break;
      return takeLine(lf, lf + 1);
    }
    scanned_ = pending_.size();
    // Without a line feed the line already holds every pending byte.
    if (pending_.size() >= kMaxLineBytes) break;
    if (ended_) {
      if (pending_.empty()) return std::nullopt;
      return takeLine(pending_.size(), pending_.size());
    }
    char chunk[kChunkBytes];
    size_t n = source_(chunk, sizeof chunk);
    if (n == 0) {
      ended_ = true;
    } else {
      pending_.append(chunk, n);
    }
  }
  // An over-long line ends the stream for good.
  ended_ = true;
  pending_.clear();
  scanned_ = 0;
  return std::nullopt;
}

std::string_view trimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}
