#pragma once
// Numbers under the Italian regional settings, as the system writes and reads them: comma as
// the decimal mark, point as the grouping mark. Nothing here depends on the process locale.
#include <optional>
#include <string>
#include <string_view>

namespace zuv::regional {

// Formats value with a pattern of the form "0", "0000", "0.00", "0.000": the zeros before the
// point give the least number of integer digits, those after it the exact number of decimals.
// The decimal mark is a comma; there is no grouping. Rounds half away from zero on the value's
// 15 significant decimal digits (so 2.675 gives "2,68"), and never writes a negative zero.
// REQUIRES: pattern is one or more "0", optionally followed by "." and one or more "0".
std::string Format(double value, std::string_view pattern);

// Reads text as a number the Italian way: "45,60" is 45.6, "45.60" and "4.560" are 4560
// (points are grouping marks and are ignored among the integer digits). Accepts leading and
// trailing blanks, a leading "+" or "-", and an exponent ("1,5E3"). Returns nothing for text
// that is not such a number (empty, letters, two commas, a point after the comma, ...).
std::optional<double> Parse(std::string_view text);

}  // namespace zuv::regional
