// Whole-file reads.
#include "file_read.h"

#include <cstdio>
#include <memory>

std::optional<std::string> readWholeFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, n);
  // A directory opens on some systems and fails only at the first read.
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}
