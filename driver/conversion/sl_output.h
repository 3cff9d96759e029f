#pragma once
// Output of the conversions: record lines are gathered into large blocks before they reach
// the file, so that a million short lines cost a few hundred writes.
#include <string>

#include "driver/conversion/sl_convert.h"
#include "platform/files.h"

namespace zuv::driver::sl {

class BlockOutput {
 public:
  explicit BlockOutput(platform::TextWriter& writer) : writer_(writer) { block_.reserve(kBlock + 4096); }

  // The line being built; EndLine() finishes it with CR LF.
  std::string& line() { return block_; }
  // Marks where the next line starts, so that a half-built line can be dropped.
  void BeginLine() { line_start_ = block_.size(); }
  void DropLine() { block_.resize(line_start_); }
  // False once a write to the file has failed.
  bool EndLine() {
    block_.append("\r\n");
    return block_.size() < kBlock || Flush();
  }
  bool Flush() {
    bool ok = block_.empty() || writer_.Write(block_);
    block_.clear();
    line_start_ = 0;
    return ok;
  }
  // Flushes and closes the file; on failure stores the writer's message in *error.
  bool Finish(std::string* error) {
    bool ok = Flush();
    ok = writer_.Close() && ok;
    if (!ok) *error = writer_.error().empty() ? "write failed" : writer_.error();
    return ok;
  }
  const std::string& error() const { return writer_.error(); }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  platform::TextWriter& writer_;
  std::string block_;
  std::size_t line_start_ = 0;
};

}  // namespace zuv::driver::sl
