#pragma once
// Text readers and writers over C stdio streams, shared by both platform file systems.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files.h"

namespace zuv::platform {

// Takes ownership of an open stream; path is only used in error messages. A reader given
// max_bytes fails, naming the bound, when the stream holds more than that.
std::unique_ptr<TextReader> MakeStdioReader(std::FILE* stream, std::string path,
                                            std::uint64_t max_bytes = UINT64_MAX);
// The message of a file refused for holding more than max_bytes bytes.
std::string TooLargeMessage(const std::string& path, std::uint64_t max_bytes);
std::unique_ptr<TextWriter> MakeStdioWriter(std::FILE* stream, std::string path);

// Files::ReadBytes over an open stream, which it closes; path is only used in error messages.
StatusOr<std::string> ReadStdioBytes(std::FILE* stream, const std::string& path, std::size_t limit);

// The steps by which a file system puts a finished temporary file in place of its target
// (Files::OpenForReplace). Messages name the target as the caller gave it.
class FileReplacement {
 public:
  virtual ~FileReplacement() = default;
  // The temporary file holds everything written and is still open as stream: makes its bytes
  // durable. A failure when they may not be.
  virtual Status Sync(std::FILE* stream) = 0;
  // The temporary file is closed: moves it over the target in one step. A failure when the
  // target was not replaced.
  virtual Status Commit() = 0;
  // Removes the temporary file (closed); the target is left as it was.
  virtual void Discard() = 0;
};

// A writer to the temporary file open as stream which, on Close(), replaces the target
// through replacement, as Files::OpenForReplace describes; path names the target in messages.
std::unique_ptr<TextWriter> MakeStdioReplacingWriter(std::FILE* stream, std::string path,
                                                     std::unique_ptr<FileReplacement> replacement);

}  // namespace zuv::platform
