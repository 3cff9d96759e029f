#pragma once
// An in-memory file system for tests, with failure injection: a file name can be made
// unreadable or unwritable, and writes can fail after a given number of lines.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/files.h"

namespace zuv::platform {

class MemoryFiles final : public Files {
 public:
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  bool DeleteFile(const std::string& path, std::string* error = nullptr) override;
  std::unique_ptr<TextReader> OpenRead(const std::string& path, std::string* error) override;
  std::unique_ptr<TextWriter> OpenWrite(const std::string& path, WriteMode mode,
                                        std::string* error) override;

  // The raw bytes of a file (CR LF included), or nothing.
  std::map<std::string, std::string> contents;
  std::set<std::string> folders;
  std::set<std::string> unreadable;    // exists, but opening it for reading fails
  std::set<std::string> unwritable;    // opening it for writing fails
  int fail_writes_after = -1;          // >= 0: every writer fails after that many writes
};

}  // namespace zuv::platform
