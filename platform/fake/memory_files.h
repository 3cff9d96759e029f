#pragma once
// An in-memory file system for tests, with failure injection: a file name can be made
// unreadable, unwritable, unreplaceable, unclosable or undeletable, reads can fail after a given
// number of lines, writes after a given number of writes, and closes after a given number of
// closes. Links name one file by several paths. `injected` counts the failures injected, so that
// a test can tell a run that met its fault from one that ended before it (platform/fake/
// fault_sweep.h).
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
  Status DeleteFile(const std::string& path) override;
  Status DeleteIfPresent(const std::string& path) override;
  StatusOr<std::unique_ptr<TextReader>> OpenRead(const std::string& path) override;
  StatusOr<std::unique_ptr<TextReader>> OpenReadBounded(const std::string& path, std::uint64_t max_bytes) override;
  // Fails as OpenRead does; the file is one read, which fails when reads fail at once
  // (fail_reads_after == 0).
  StatusOr<std::string> ReadBytes(const std::string& path, std::size_t limit) override;
  StatusOr<std::unique_ptr<TextWriter>> OpenWrite(const std::string& path, WriteMode mode) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  // The replacement takes place in contents when the writer closes without error.
  StatusOr<std::unique_ptr<TextWriter>> OpenForReplace(const std::string& path) override;
  // Moves a file (its contents entry) or a folder (with every path under it); fails when to
  // exists, from does not, or from is in unrenamable.
  Status Rename(const std::string& from, const std::string& to) override;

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
  std::set<std::string> undeletable;   // deleting it (the file or link at that path) fails
  int fail_reads_after = -1;           // >= 0: every reader fails after that many lines
  int fail_writes_after = -1;          // >= 0: every writer fails after that many writes
  // A writer of one of these fails at Close() after its writes succeeded, as a buffered writer
  // does on a full disk: what it wrote is lost, a replacement leaves the old content.
  std::set<std::string> unclosable;
  int fail_closes_after = -1;          // >= 0: closes fail after that many closes, all writers counted
  int injected = 0;                    // failures injected so far, of every kind above
};

}  // namespace zuv::platform
