#pragma once
// The ANSI code page Windows-1252, in which the system's files and register texts are held.
#include <string>
#include <string_view>

namespace zuv::cp1252 {

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves undefined map to the
// control characters of the same value, as Windows does.
std::string ToUtf8(std::string_view text);

// UTF-8 to Windows-1252. Characters the code page lacks, and malformed UTF-8, become "?".
std::string FromUtf8(std::string_view text);

}  // namespace zuv::cp1252
