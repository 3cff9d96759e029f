#pragma once
// The record lines of the load files, read into the register's write requests. Pure: no files,
// no register, so that the uploads share it and a fuzzer can drive it.
//
// A line is split at "|" and its fields taken as they stand (no trimming, no unquoting).
// A line is skipped silently when it is empty, has fewer than the file's minimum columns, or its
// key (column 0) is not a number: header lines are skipped that way. A line with a numeric key
// that cannot be sent is not skipped but refused with a code of ours (tables.h), so that the
// uploads log it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "kit/components/ledrin_records.h"

namespace zuv::driver::tables {

enum class LineVerdict {
  kSkip,    // not a record line: nothing sent, nothing logged
  kSend,    // request holds the record
  kRefuse,  // a record line that cannot be sent: log it with refusal
};

template <typename Request>
struct LoadLine {
  LineVerdict verdict = LineVerdict::kSkip;
  // kRefuse: why, kInvalidArgument with the code to log as detail() (kErrorAboveTableSize,
  // kErrorNotConvertible; kit::WireCode gives it).
  zuv::Status refusal;
  Request request;  // kSend: the request, function code set
};

// The fields of a line, split at every "|" (an empty line gives one empty field).
std::vector<std::string_view> SplitFields(std::string_view line);

// True when text reads as a number under the system's regional settings (blanks around it,
// a sign, a decimal comma, grouping points and an exponent allowed).
bool IsNumeric(std::string_view text);

// The text as a 16-bit integer: read as above, rounded half to even; nothing when it is not a
// number or the rounded value does not fit.
std::optional<std::int16_t> ToInteger16(std::string_view text);

// A departments line (minimum 4 columns); max is the table size: a number above it is refused
// with kErrorAboveTableSize. Function code 3220.
LoadLine<kit::DepartmentWriteRequest> ReadDepartmentLine(std::string_view line, int max);
// An internal-PLU line (minimum 4 columns), the same way. Function code 3020.
LoadLine<kit::PluWriteRequest> ReadPluLine(std::string_view line, int max);
// An articles line (minimum 6 columns; the key is the barcode). A type "7" barcode keeps its
// first 7 characters. Function code 3112.
LoadLine<kit::ArticleRequest> ReadArticleLine(std::string_view line);

}  // namespace zuv::driver::tables
