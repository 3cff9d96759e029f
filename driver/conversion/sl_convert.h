#pragma once
// The SL conversions over any file system, with a detailed outcome. The procedures of
// sl_conversion.h run these on the machine's files and return Outcome::result.
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace zuv::driver::sl {

enum class Table { kArticles, kDepartments, kInternalPlu };

struct Outcome {
  // What the procedure returns: true when at least one record was counted and every file
  // operation succeeded; for a dump conversion, also no record skipped.
  bool result = false;
  // Records of the procedure's kind that were counted (the procedure's record counter).
  std::int64_t counted = 0;
  // Record lines written to the output file.
  std::int64_t written = 0;
  // Records of the procedure's kind that were not written (unreadable amount, missing field...).
  std::int64_t skipped = 0;
  // The first skipped record: its line number and why ("line 12: amount not readable: 4x,50").
  std::string first_skipped;
  // Empty unless a file could not be found, opened, read or written; then it names the file
  // and the cause. Set only when result is false.
  std::string error;
};

// Download file (record kinds 42, 41, 43) to SL dump file ("@B", "@R", "@P").
// The output file is appended to when InAppend is true, else created or truncated; it is not
// touched when sInp cannot be opened. When sOut names the input file itself (by any path),
// the input is replaced by the output only when the result is true and left as it was
// otherwise; appending to it is refused.
Outcome ConvertDump(platform::Files& files, Table table, const std::string& sInp,
                    const std::string& sOut, bool InAppend);

// SL load file ("@B", "@R", "@P") to load file of articles, departments or internal PLUs.
// The output file is always created anew; it is not created when sInp cannot be opened.
// When sOut names the input file itself (by any path), the input is replaced by the output
// only when the result is true and left as it was otherwise.
Outcome ConvertLoad(platform::Files& files, Table table, const std::string& sInp,
                    const std::string& sOut);

}  // namespace zuv::driver::sl
