// Read-only file trees compiled into kesh-cli, so it needs no data files at run time.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "cli_error.h"

/// One file of an embedded tree: its slash-separated path and its bytes.
struct EmbeddedFile {
  std::string_view path;
  std::string_view data;
};

/// A file's bytes, or the error that reading it gave.
struct EmbeddedRead {
  std::string_view data;
  CmdError error;
};

/// A fixed set of files; folders exist only as the prefixes of file paths.
class EmbeddedFS {
 public:
  EmbeddedFS(std::initializer_list<EmbeddedFile> files) : files_(files) {}

  /// The bytes of the file at `path`; folders and unknown paths are errors.
  EmbeddedRead readFile(std::string_view path) const;

 private:
  std::vector<EmbeddedFile> files_;
};

/// The tree that holds the base circuit file "crubase/happy-birthday.cru".
const EmbeddedFS& cruBaseFS();
