#pragma once
// The register's application frames, as the control writes them, the device object and the
// register read them, and zuvlink shows them. A request is "$", the command number in four
// digits and zero or more fields; a response is fields alone. A field is one length character
// (code 32 plus the length of its text, so 0 to 223 characters) followed by the text. Every
// char of a frame is one byte of the ANSI code page.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::app_frame {

inline constexpr char kRequestMark = '$';
inline constexpr std::size_t kCommandDigits = 4;
inline constexpr int kMaxCommand = 9999;
inline constexpr int kLengthBase = 32;  // the length character of an empty field
inline constexpr std::size_t kMaxFieldLength = 223;

// "$" and the command number in four digits. REQUIRES: 0 <= command <= kMaxCommand.
std::string RequestHead(int command);

// The command number at the start of a request frame ("$1033..." gives 1033), or -1 when the
// frame does not start with "$" and four digits. Exactly four are read: the fields follow with
// no separator, and a field's length character may itself be a digit.
int CommandNumber(std::string_view frame);

// Appends one field to a frame. REQUIRES: text.size() <= kMaxFieldLength.
void AppendField(std::string& frame, std::string_view text);

// The fields of a response, or of a request after its head. Nothing when a length character
// is below 32 or a field runs past the end.
std::optional<std::vector<std::string>> SplitFields(std::string_view fields);

}  // namespace zuv::app_frame
