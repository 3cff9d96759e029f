#pragma once
// Numbers of the SL conversions. Download files carry amounts in units with a comma and two
// decimals (45,60); SL files carry whole cents (4560). Both directions are exact: an amount
// that is not a whole number of cents, or that has more than 15 significant digits (beyond
// what the system's numbers hold exactly), is refused rather than rounded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuv::driver::sl {

// Largest magnitude, in cents, that the conversions accept: 15 significant digits.
inline constexpr std::int64_t kMaxCents = 999'999'999'999'999;

// Reads an amount of a download file, written the Italian way with the pattern "0.00":
// an optional sign, digits, and optionally a comma with decimals ("45,60", "-3,5", "12").
// Returns it in cents, or nothing when the text has any other form (grouping points, an
// exponent, blanks, letters), fractions of a cent, or more than kMaxCents.
std::optional<std::int64_t> ReadDownloadAmountCents(std::string_view text);

// True when text reads as a number under the Italian rules (common/regional.h).
bool IsRegionalNumber(std::string_view text);

// Price of an SL load record: text holds whole cents ("150") read under the Italian rules.
// Appends the price in units with the pattern "0.00" ("1,50") to *out and returns true; returns
// false, appending nothing, when the text is not a number, not a whole number of cents, or
// larger than kMaxCents.
bool AppendSlPrice(std::string_view text, std::string* out);

// Appends value in decimal ("-1234", "0").
void AppendInteger(std::int64_t value, std::string* out);

}  // namespace zuv::driver::sl
