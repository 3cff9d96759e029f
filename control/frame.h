#pragma once
// The register's application frames as the control writes and reads them (the format:
// common/app_frame.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "common/app_frame.h"

namespace zuv::control {

inline constexpr std::size_t kMaxFieldLength = app_frame::kMaxFieldLength;

// The field for text: length character and text.
// Throws ComError(kInvalidArgument) naming the length when text is longer than 223 chars.
std::string EncodeField(std::string_view text);

// "$" and the command number in four digits; the fields follow encoded. REQUIRES: 0 <= command
// <= 9999 (the register's commands are 1000 to 1099).
std::string RequestFrame(std::int16_t command);

// text without its leading and trailing spaces (only the space character; tabs stay).
std::string TrimSpaces(std::string_view text);

// Decimal text of a number: "-" for negatives, no spaces.
std::string DecimalText(std::int32_t value);

// The numeric value of a text's leading number: spaces are ignored anywhere, an optional sign,
// digits, a decimal point and an exponent (E or D) are read; reading stops at the first
// character that cannot continue the number; no number gives 0.
double LeadingNumber(std::string_view text);

// The leading number rounded to the nearest integer (halves to even), as a 16-bit or 32-bit
// signed number. Throw ComError(kOverflow) naming the text when it does not fit.
std::int16_t LeadingInt16(std::string_view text);
std::int32_t LeadingInt32(std::string_view text);

}  // namespace zuv::control
