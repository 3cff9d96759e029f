/*
 * Finds each -X[ switch in an upper-cased copy of the tail, then takes its value either from that
 * copy or from the original text, depending on the path style. File values without a separator are
 * then placed in the data folder. ApplyFunctionWords reads cmdFunctions, so it sees the -E[ value
 * only when it runs after ParseCommandLine.
 */
#include "launcher/command_line.h"

#include <optional>
#include <string>

namespace zuv::launcher {
namespace {

// The value of the first occurrence of a switch, taken from original (same length as upper),
// or nothing when the switch is missing or has no closing "]".
std::optional<std::string> SwitchValue(std::string_view upper, std::string_view original,
                                       std::string_view opener) {
  std::size_t at = upper.find(opener);
  if (at == std::string_view::npos) return std::nullopt;
  // open is the index of the "[" that ends the opener: for "-C[" found at 0, open is 2 and the
  // value starts at 3.
  std::size_t open = at + opener.size() - 1;
  // The first "]" after the "[" ends the value, so "-E[A]B]" gives "A", and an unclosed switch can
  // take a later switch's "]".
  std::size_t close = upper.find(']', open);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(original.substr(open + 1, close - open - 1));
}

// Replaces every non-overlapping occurrence of what, left to right, in one pass.
std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t pos = 0;
  // Searching resumes after each replacement, so "CCOMOM5" becomes "COM5", not "5".
  for (std::size_t hit; (hit = text.find(what, pos)) != std::string_view::npos; pos = hit + what.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(with);
  }
  out.append(text.substr(pos));
  return out;
}

std::string InDataDirUnlessPath(const std::string& value, const LauncherState& state,
                                const platform::PathStyle& style) {
  // A value that contains a separator is returned untouched, quotes included. Only a bare name
  // loses its quotes and gets the data folder in front.
  if (value.find(style.separator) != std::string::npos) return value;
  return state.dataDir + style.separator + RemoveAll(value, '"');
}

}  // namespace

void ParseCommandLine(std::string_view tail, LauncherState& state, const platform::PathStyle& style) {
  if (tail.empty()) return;
  const std::string upper = UpperCase(tail);
  // Upper-casing keeps every byte in place, so positions found in upper hold in tail.
  const std::string_view paths = style.upper_case_paths ? std::string_view(upper) : tail;

  if (auto v = SwitchValue(upper, paths, "-C[")) state.configFilePath = RemoveAll(*v, '"');
  if (auto v = SwitchValue(upper, upper, "-E[")) state.cmdFunctions = *v;
  if (auto v = SwitchValue(upper, upper, "-P[")) {
    // NumericValue and ToInt16 can each refuse the value, and then cmdPort keeps what it had.
    if (auto number = NumericValue(ReplaceAll(*v, "COM", "")))
      if (auto port = ToInt16(*number)) state.cmdPort = *port;
  }
  if (auto v = SwitchValue(upper, paths, "-I[")) state.cmdInFile = InDataDirUnlessPath(*v, state, style);
  if (auto v = SwitchValue(upper, paths, "-O[")) state.cmdOutFile = InDataDirUnlessPath(*v, state, style);
}

void ApplyFunctionWords(LauncherState& state) {
  state.forcedMode = false;
  const std::string words = UpperCase(state.cmdFunctions);
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = words.find(',', start);
    std::string_view piece = std::string_view(words).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    if (piece.find("AZZFISC") != std::string_view::npos) state.forceFiscalClosure = state.forcedMode = true;
    if (piece.find("UPLOAD") != std::string_view::npos) state.forceUpload = state.forcedMode = true;
    if (piece.find("DOWNLOAD") != std::string_view::npos) state.forceDownload = state.forcedMode = true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

}  // namespace zuv::launcher
