#pragma once
// Texts and numbers as the emulated register writes and reads them: amounts "1234,56",
// quantities "12,000", the padded lines of its printouts, its dates; and the reading of request
// items. Shared by the files of the register engine and the image reader.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/link_message.h"

namespace zuv::emulator {

inline constexpr std::int64_t kMaxAmount = 100000000000;  // cents: one billion euros per value
inline constexpr std::int64_t kMaxQuantity = 99999999;    // thousandths: 99999,999 units

// Amount in cents as the register writes it: "1234,56", "-0,50".
std::string AmountText(std::int64_t cents);
// Quantity in thousandths: "12,000".
std::string QuantityText(std::int64_t milli);

// A number as the register writes it: digits, then optionally "," and one to `decimals` digits,
// blanks around it ignored. Gives the value in units of the last decimal (cents for 2,
// thousandths for 3), or nothing for any other text (a sign, a grouping mark, an exponent, more
// decimals than the register keeps) and for a value above max: such amounts are refused, never
// rounded.
std::optional<std::int64_t> ParseDecimal(std::string_view text, int decimals, std::int64_t max);
// An amount of a request: ParseDecimal with two decimals, up to kMaxAmount.
std::optional<std::int64_t> ParseMoney(std::string_view text);
// An integer of up to twelve characters, with an optional sign; blanks around it ignored.
std::optional<std::int64_t> ParseInt(std::string_view text);
// Request item i as an integer: an integer item, or a text holding one.
std::optional<std::int64_t> ArgInt(const kit::Items& items, std::size_t i);

// text without the spaces at both ends.
std::string Trim(std::string_view text);
// A printout line of `width` characters: left cut to make room, right aligned at the end.
std::string Pad(const std::string& left, const std::string& right, std::size_t width = 32);
// v with leading zeros to `width` digits.
std::string Digits(long long v, int width);

// A calendar date from 1900 to 2999.
bool ValidDate(int year, int month, int day);
bool ValidDate(std::int64_t yyyymmdd);

// An application response made of its result code alone.
std::vector<std::string> Code(int code);

}  // namespace zuv::emulator
