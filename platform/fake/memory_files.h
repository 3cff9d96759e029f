#pragma once
// An in-memory file system for tests, with failure injection: a file name can be made
// unreadable, unwritable or unreplaceable, reads can fail after a given number of lines, and
// writes after a given number of writes. Links name one file by several paths.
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
  bool SameFile(const std::string& a, const std::string& b) override;
  // The replacement takes place in contents when the writer closes without error.
  std::unique_ptr<TextWriter> OpenForReplace(const std::string& path, std::string* error) override;
  // Moves a file (its contents entry) or a folder (with every path under it); fails when to
  // exists, from does not, or from is in unrenamable.
  bool Rename(const std::string& from, const std::string& to, std::string* error) override;

  // The path a link leads to (through links), or path itself.
  std::string Resolve(const std::string& path) const;

  // The raw bytes of a file (CR LF included), or nothing.
  std::map<std::string, std::string> contents;
  std::set<std::string> folders;
  // Paths that name the file of another path ("./in.txt" -> "in.txt"): a link, or another
  // spelling of one name. Reading, writing and replacing go to that file; deleting removes
  // the link.
  std::map<std::string, std::string> links;
  std::set<std::string> unreadable;    // exists, but opening it for reading fails
  std::set<std::string> unwritable;    // opening it for writing or for replacing fails
  std::set<std::string> unreplaceable; // a replacement of it fails at its last step
  std::set<std::string> unrenamable;   // renaming it fails
  int fail_reads_after = -1;           // >= 0: every reader fails after that many lines
  int fail_writes_after = -1;          // >= 0: every writer fails after that many writes
};

}  // namespace zuv::platform
