/*
 * Table-driven test of ParseCommandLine followed by ApplyFunctionWords. Each case parses one tail
 * under the Windows or POSIX path style and checks only the fields it lists, so unlisted fields
 * may hold anything. Parse starts from a state with known folders and a default configuration
 * path, so a case can tell whether a switch changed a field or left it at its default.
 */
#include "launcher/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/testing/test_support.h"

namespace zuv::launcher {
namespace {

using platform::kPosixPathStyle;
using platform::kWindowsPathStyle;
using platform::PathStyle;
using testing::Expected;
using testing::Fields;
using testing::Mismatches;

// One row holds a name shown by SCOPED_TRACE on failure, the path style, the tail after the
// program name, and pairs of field name and expected text, with booleans written as "0" or "1".
struct Case {
  const char* name;
  const PathStyle* style;
  std::string tail;
  Expected expected;
};

// Runs both functions in that order, so the force flags reflect the -E[ value of the same tail.
LauncherState Parse(const std::string& tail, const PathStyle& style) {
  LauncherState s;
  // The data folder follows the style's separator, which lets bare -I[ and -O[ names show where
  // they went: "IN.TXT" becomes C:\DATA\IN.TXT under Windows, and "in.txt" becomes /srv/Zuv/in.txt
  // under POSIX.
  s.programDir = s.dataDir = style.separator == '\\' ? "C:\\DATA" : "/srv/Zuv";
  // This default configuration path is what -C[ must replace; cases without -C[ expect it
  // unchanged as C:\DATA\NOLVACNF.INI.
  s.configFilePath = s.programDir + style.separator + "NOLVACNF.INI";
  ParseCommandLine(tail, s, style);
  ApplyFunctionWords(s);
  return s;
}

// Pointers let the style sit in the aggregate Case rows; both refer to the platform's path-style
// objects.
const PathStyle* const kWin = &kWindowsPathStyle;
const PathStyle* const kPosix = &kPosixPathStyle;

TEST(CommandLineTest, Switches) {
  // Several rows pin edge cases by their numbers: "-P[3,6]" is expected to round to port 4,
  // "-P[99999]" is beyond 16 bits and leaves 0, and under POSIX a backslash is no separator, so
  // "C:\In.txt" counts as a bare name.
  const std::vector<Case> cases = {
      {"no command line leaves the defaults", kWin, "",
       {{"configFilePath", "C:\\DATA\\NOLVACNF.INI"}, {"cmdFunctions", ""}, {"cmdPort", "0"}, {"forcedMode", "0"}}},
      {"a bare configuration name is kept for the lookup", kWin, "-C[myconf.ini]",
       {{"configFilePath", "MYCONF.INI"}}},
      {"double quotes around the configuration path are removed", kWin, "-C[\"c:\\my dir\\x.ini\"]",
       {{"configFilePath", "C:\\MY DIR\\X.INI"}}},
      {"a switch without closing ] is ignored", kWin, "-C[X.INI -E[UPLOAD",
       {{"configFilePath", "C:\\DATA\\NOLVACNF.INI"}, {"cmdFunctions", ""}}},
      {"the value ends at the first ] after the [", kWin, "-E[A]B] -C[]",
       {{"cmdFunctions", "A"}, {"configFilePath", ""}}},
      {"a later switch's ] closes an unclosed one", kWin, "-C[X -E[DOWNLOAD]",
       {{"configFilePath", "X -E[DOWNLOAD"}, {"cmdFunctions", "DOWNLOAD"}}},
      {"only the first occurrence counts", kWin, "-P[1] -P[2] -E[UPLOAD]-E[DOWNLOAD]",
       {{"cmdPort", "1"}, {"cmdFunctions", "UPLOAD"}, {"forceDownload", "0"}}},
      {"switches in any order, separated by anything", kWin, "x-O[OUT.TXT]yy-i[c:\\d\\in.txt]zz-p[com2]",
       {{"cmdOutFile", "C:\\DATA\\OUT.TXT"}, {"cmdInFile", "C:\\D\\IN.TXT"}, {"cmdPort", "2"}}},
      {"-P[COM4] gives port 4", kWin, "-P[COM4]", {{"cmdPort", "4"}}},
      {"-P[4] gives port 4", kWin, "-P[4]", {{"cmdPort", "4"}}},
      {"-P[COMX] has no effect", kWin, "-P[COMX]", {{"cmdPort", "0"}}},
      {"-P[com3] is upper-cased first", kWin, "-p[com3]", {{"cmdPort", "3"}}},
      {"-P with decimals goes to the nearest integer", kWin, "-P[3,6]", {{"cmdPort", "4"}}},
      {"-P: every COM is removed in one pass", kWin, "-P[CCOMOM5]", {{"cmdPort", "0"}}},
      {"-P beyond 16 bits has no effect", kWin, "-P[99999]", {{"cmdPort", "0"}}},
      {"-P with an empty value has no effect", kWin, "-P[COM]", {{"cmdPort", "0"}}},
      {"-I[IN.TXT] goes into the data folder", kWin, "-I[IN.TXT]", {{"cmdInFile", "C:\\DATA\\IN.TXT"}}},
      {"-I with a folder stays unchanged", kWin, "-I[C:\\D\\IN.TXT]", {{"cmdInFile", "C:\\D\\IN.TXT"}}},
      {"-I bare name loses its quotes", kWin, "-I[\"IN.TXT\"]", {{"cmdInFile", "C:\\DATA\\IN.TXT"}}},
      {"-I with a folder keeps its quotes", kWin, "-I[\"C:\\D\\IN.TXT\"]", {{"cmdInFile", "\"C:\\D\\IN.TXT\""}}},
      {"-O follows the rule of -I", kWin, "-O[art.txt]", {{"cmdOutFile", "C:\\DATA\\ART.TXT"}}},
      {"-E[download,azzfisc] sets two force flags", kWin, "-E[download,azzfisc]",
       {{"cmdFunctions", "DOWNLOAD,AZZFISC"}, {"forceDownload", "1"}, {"forceFiscalClosure", "1"},
        {"forceUpload", "0"}, {"forcedMode", "1"}}},
      {"-E[UPLOADX] counts as UPLOAD", kWin, "-E[UPLOADX]", {{"forceUpload", "1"}, {"forcedMode", "1"}}},
      {"one piece may set several flags", kWin, "-E[UPLOAD+DOWNLOAD]",
       {{"forceUpload", "1"}, {"forceDownload", "1"}, {"forceFiscalClosure", "0"}}},
      {"a word split by a comma counts for nothing", kWin, "-E[AZZ,FISC]",
       {{"forceFiscalClosure", "0"}, {"forcedMode", "0"}}},
      {"unknown function words force nothing", kWin, "-E[STAMPA,,]", {{"cmdFunctions", "STAMPA,,"}, {"forcedMode", "0"}}},

      // POSIX: the path switches keep their letter case; the others are upper case.
      {"POSIX -C keeps its case", kPosix, "-c[\"/home/Ann/My Conf.ini\"]", {{"configFilePath", "/home/Ann/My Conf.ini"}}},
      {"POSIX -I and -O bare names go into the data folder with /", kPosix, "-I[in.txt] -o[Art.txt]",
       {{"cmdInFile", "/srv/Zuv/in.txt"}, {"cmdOutFile", "/srv/Zuv/Art.txt"}}},
      {"POSIX -I with a folder stays as written", kPosix, "-I[/d/In.txt]", {{"cmdInFile", "/d/In.txt"}}},
      {"POSIX -I with a backslash only is a bare name", kPosix, "-I[C:\\In.txt]",
       {{"cmdInFile", "/srv/Zuv/C:\\In.txt"}}},
      {"POSIX -E and -P are upper-cased", kPosix, "-e[download] -p[com5]",
       {{"cmdFunctions", "DOWNLOAD"}, {"forceDownload", "1"}, {"cmdPort", "5"}}},
      {"POSIX: accented letters keep their place", kPosix, "-E[\xE0] -C[/x/\xE0.ini]",
       {{"cmdFunctions", "\xC0"}, {"configFilePath", "/x/\xE0.ini"}}},
  };
  // Mismatches is compared with the empty string, so any text it returns for differing fields
  // appears in the failure under the case's name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Mismatches(Fields(Parse(c.tail, *c.style)), c.expected), "");
  }
}

}  // namespace
}  // namespace zuv::launcher
