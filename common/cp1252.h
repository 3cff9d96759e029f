#pragma once
// The ANSI code page Windows-1252, in which the system's files and register texts are held.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zuv::cp1252 {

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves undefined map to the
// control characters of the same value, as Windows does.
std::string ToUtf8(std::string_view text);

// UTF-8 to Windows-1252. Characters the code page lacks, and malformed UTF-8, become "?".
std::string FromUtf8(std::string_view text);

// The Unicode forms a text file may be saved in, recognised by their byte-order mark.
enum class UnicodeForm { kUtf8, kUtf16Le, kUtf16Be };

// The form whose byte-order mark starts bytes, with the mark's length in *mark_size; nothing
// (and *mark_size 0) when bytes start with no mark: a Windows-1252 text.
std::optional<UnicodeForm> ByteOrderMark(std::string_view bytes, std::size_t* mark_size);

// A whole text in form (without its byte-order mark) to Windows-1252, character for
// character. Returns false when that cannot be done exactly: a character the code page lacks,
// malformed UTF-8, an unpaired UTF-16 surrogate or an odd number of UTF-16 bytes. *problem
// then says which, in Italian, with the line where it lies (the text's first line is
// first_line), e.g. "riga 3: carattere U+4E2D non presente in Windows-1252"; *out holds the
// text converted before it.
bool FromUnicodeExact(std::string_view bytes, UnicodeForm form, std::string* out, std::string* problem,
                      std::size_t first_line = 1);

}  // namespace zuv::cp1252
