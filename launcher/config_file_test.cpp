/*
 * Tests the configuration reader and ResetSelections against an in-memory file fake and a fake
 * clock, reading into a state shaped as start-up leaves it. Table-driven cases pair a file text
 * and a path style with expected field values, compared through the Fields and Mismatches helpers.
 * Further tests cover reloads after ResetSelections, refused or oversized files, read faults
 * injected by SweepFileFaults, hostile bytes around valid lines, byte-order-marked Unicode files,
 * unconvertible text and path warnings. The fixture reuses files_ across reads, so each read first
 * overwrites the file's entry.
 */
#include "launcher/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1252.h"
#include "common/input_bounds.h"
#include "launcher/startup.h"
#include "launcher/testing/test_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fault_sweep.h"
#include "platform/fake/memory_files.h"

namespace zuv::launcher {
namespace {

using platform::kPosixPathStyle;
using platform::kWindowsPathStyle;
using platform::PathStyle;
using testing::Expected;
using testing::Fields;
using testing::Mismatches;

// Data folder for each style. Expected paths are built from it, e.g. C:\DATA\SRW_OUT.TXT for an
// empty OUTFILE.
constexpr const char* kWinData = "C:\\DATA";
constexpr const char* kPosixData = "/srv/Zuv";

// A state as start-up leaves it just before the file is read.
LauncherState StateBeforeReading(const PathStyle& style) {
  LauncherState s;
  // Program folder, data folder and configuration file share one folder, so on Windows style the
  // file is C:\DATA\NOLVACNF.INI.
  s.programDir = s.dataDir = style.separator == '\\' ? kWinData : kPosixData;
  s.configFilePath = s.dataDir + style.separator + "NOLVACNF.INI";
  // Serial starting values the cases rely on. COM still 1 and BAUDRATE still 9600 prove that a
  // refused or ignored line changed nothing.
  s.COM = 1;
  s.BAUDRATE = "9600";
  s.PARITY = "N";
  s.DATABIT = "8";
  s.STOPBIT = "1";
  // The remaining defaults come as start-up sets them, so a field the file does not set compares
  // against them, as traceLogPath does.
  ApplyJournalDefaults(s, style);
  return s;
}

// Holds one MemoryFiles and one FakeClock for all reads of a test, so a state can be read into
// more than once.
class ConfigFileTest : public ::testing::Test {
 protected:
  // Reads text as the configuration file into a fresh state.
  LauncherState Read(const std::string& text, const PathStyle& style) {
    LauncherState s = StateBeforeReading(style);
    ReadInto(s, text, style);
    return s;
  }

  // Overwrites the file's contents and reads into the given state without resetting it, so a
  // second call layers over the first. A false return fails the test and shows the error text.
  void ReadInto(LauncherState& s, const std::string& text, const PathStyle& style) {
    files_.contents[s.configFilePath] = text;
    std::string error;
    EXPECT_TRUE(ElaboraFileConfig(s, files_, clock_, style, &error)) << error;
  }

  platform::MemoryFiles files_;
  platform::FakeClock clock_;  // 5 March 2024
};

// One table row. expected lists only the fields to check, by the names Fields gives them, as text,
// with "1" and "0" for flags.
struct Case {
  const char* name;
  const PathStyle* style;
  std::string text;
  Expected expected;
};

// Lines end with CR LF as the host writes them unless a case says otherwise.
std::string Crlf(std::initializer_list<const char*> lines) {
  std::string out;
  // Every line, the last included, ends with CR LF. Cases that test other line ends spell out
  // their text.
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

// Pointers so the table rows can name a style without copying it.
const PathStyle* const kWin = &kWindowsPathStyle;
const PathStyle* const kPosix = &kPosixPathStyle;

TEST_F(ConfigFileTest, SectionsKeysAndValues) {
  // Each row reads into a fresh state, so rows do not affect one another. A field that a row does
  // not name is not checked.
  const std::vector<Case> cases = {
      {"keys before any header count as [NOLVACNF] keys and are ignored", kWin,
       Crlf({"VERSIONE=3", "COM=5", "OUTFILE=X.TXT", "TIPODATI=IVA"}),
       {{"COM", "1"}, {"OUTFILE", "C:\\DATA\\SRW_OUT.TXT"}, {"IVA", "0"}}},
      {"a lower-case header is not recognised; the section before it stays", kWin,
       Crlf({"[PARAMETRIECR]", "[iofiles]", "COM=5", "OUTFILE=X.TXT"}),
       {{"COM", "5"}, {"OUTFILE", "C:\\DATA\\SRW_OUT.TXT"}}},
      {"an unknown header leaves the current section", kWin,
       Crlf({"[PARAMETRIECR]", "[ALTRO]", "COM=6"}), {{"COM", "6"}}},
      {"a header is cut after its first ] and may carry a comment", kWin,
       Crlf({"[PARAMETRIECR] ' serial", "COM=6", "[IOFILES]]x", "COM=7", "OUTFILE=Q"}),
       {{"COM", "6"}, {"OUTFILE", "C:\\DATA\\Q"}}},
      {"a header without ] is the whole line", kWin, Crlf({"[PARAMETRIECR", "COM=6"}), {{"COM", "1"}}},
      {"leading blanks make a line no header", kWin,
       Crlf({"[PARAMETRIECR]", " [IOFILES]", "COM=6"}), {{"COM", "6"}}},
      {"keys and values are upper-cased", kWin, Crlf({"[IOFILES]", "outfile=c:\\out\\res.txt"}),
       {{"OUTFILE", "C:\\OUT\\RES.TXT"}}},
      {"a bare file name goes into the data folder; empty gives the default", kWin,
       Crlf({"[IOFILES]", "OUTFILE=RES.TXT", "ERRFILE=", "LOGFILE=L.TXT", "FISCFILE=F.TXT", "INFILE=IN.TXT"}),
       {{"OUTFILE", "C:\\DATA\\RES.TXT"},
        {"ERRFILE", "C:\\DATA\\SRW_ERR.TXT"},
        {"LOGFILE", "C:\\DATA\\L.TXT"},
        {"FISCFILE", "C:\\DATA\\F.TXT"},
        {"INFILE", "C:\\DATA\\IN.TXT"},
        {"traceLogPath", "C:\\DATA\\SRW_LOG.TXT"}}},
      {"empty INFILE stays empty; the empty defaults of the others", kWin,
       Crlf({"[IOFILES]", "INFILE=A.TXT", "INFILE=", "OUTFILE=X", "OUTFILE=", "LOGFILE=", "FISCFILE="}),
       {{"INFILE", ""},
        {"OUTFILE", "C:\\DATA\\SRW_OUT.TXT"},
        {"LOGFILE", "C:\\DATA\\SRW_LOG.TXT"},
        {"FISCFILE", "C:\\DATA\\SRW_FISC.TXT"}}},
      {"path values lose double quotes, TABs and trailing blanks", kWin,
       Crlf({"[IOFILES]", "OUTFILE=\"C:\\My Dir\\Out.txt\"   ", "ERRFILE=C:\\E\t.TXT", "INFILE=\"\""}),
       {{"OUTFILE", "C:\\MY DIR\\OUT.TXT"}, {"ERRFILE", "C:\\E.TXT"}, {"INFILE", ""}}},
      {"a \"/\" in a Windows path value starts a comment", kWin,
       Crlf({"[IOFILES]", "OUTFILE=C:\\OUT/X.TXT"}), {{"OUTFILE", "C:\\OUT"}}},
      {"baud rates: the list only, 19200 refused, comment cut", kWin,
       Crlf({"[PARAMETRIECR]", "BAUDRATE=115200", "BAUDRATE=19200", "BAUDRATE=ABC"}),
       {{"BAUDRATE", "115200"}}},
      {"BAUDRATE=9600 followed by a comment gives 9600", kWin,
       Crlf({"[PARAMETRIECR]", "BAUDRATE=4800", "BAUDRATE=9600 ' speed"}), {{"BAUDRATE", "9600"}}},
      {"\"/\" starts a comment when no \"'\" follows the =", kWin,
       Crlf({"[PARAMETRIECR]", "DATABIT=8/bits", "[GIORNALEELETTRONICO]", "DFGENUMSCOINIZ=01/02 ' note",
             "DFGENUMSCOFINE=01/02"}),
       {{"DATABIT", "8"}, {"DFGENUMSCOINIZ", "01/02"}, {"DFGENUMSCOFINE", "01"}}},
      {"a TAB before a comment ends the value", kWin,
       Crlf({"[PARAMETRIECR]", "BAUDRATE=2400\tbaud ' c", "[TIPOECR]", "MODEL=Q 7\tx / c"}),
       {{"BAUDRATE", "2400"}, {"MODEL", "Q 7"}}},
      {"a value keeps its trailing blanks unless a comment was cut", kWin,
       Crlf({"[DOWNLOAD]", "TIPODATI=PLU   ", "TIPODATI=IVA   ' with comment", "[TIPOECR]", "ECR=E1   "}),
       {{"PLU", "0"}, {"IVA", "1"}, {"ECR", "E1   "}}},
      {"the value is the text after the first =, even on an indented line", kWin,
       Crlf({"[PARAMETRIECR]", "   COM = 3 ' port", "[TIPOECR]", "ECR=A=B"}), {{"COM", "3"}, {"ECR", "A=B"}}},
      {"comment lines and lines without = are skipped", kWin,
       Crlf({"[PARAMETRIECR]", "'COM=4", "COM 5", "", "COM=2"}), {{"COM", "2"}}},
      {"a later line overrides an earlier one", kWin,
       Crlf({"[PARAMETRIECR]", "COM=2", "com=3", "[CONFIGURAZIONE]", "TRACELOG=SI", "TRACELOG=NO"}),
       {{"COM", "3"}, {"TRACELOG", "0"}}},
      {"COM: numeric only, rounded, 16-bit", kWin,
       Crlf({"[PARAMETRIECR]", "COM=7", "COM=X", "COM=99999", "COM=COM3"}), {{"COM", "7"}}},
      {"COM with decimals is rounded to the nearest integer", kWin, Crlf({"[PARAMETRIECR]", "COM=3,6"}),
       {{"COM", "4"}}},
      {"data and stop bits accept 7, 8 and 1, 2 only", kWin,
       Crlf({"[PARAMETRIECR]", "DATABIT=7", "DATABIT=9", "STOPBIT=2", "STOPBIT=0"}),
       {{"DATABIT", "7"}, {"STOPBIT", "2"}}},
      {"PARITY=NONE gives NONE", kWin, Crlf({"[PARAMETRIECR]", "PARITY=NONE"}), {{"PARITY", "NONE"}}},
      {"PARITY=ODD gives O", kWin, Crlf({"[PARAMETRIECR]", "PARITY=ODD"}), {{"PARITY", "O"}}},
      {"PARITY=EVEN gives E", kWin, Crlf({"[PARAMETRIECR]", "PARITY=even"}), {{"PARITY", "E"}}},
      {"PARITY=DISPARI gives O, PARI gives E", kWin, Crlf({"[PARAMETRIECR]", "PARITY=DISPARI", "PARITY=PARI"}),
       {{"PARITY", "E"}}},
      {"PARITY=X and an empty parity are ignored", kWin,
       Crlf({"[PARAMETRIECR]", "PARITY=O", "PARITY=X", "PARITY="}), {{"PARITY", "O"}}},
      {"USB is a yes/no value", kWin, Crlf({"[PARAMETRIECR]", "USB=si"}), {{"USB", "1"}}},
      {"a yes/no value with a trailing blank is no", kWin, Crlf({"[PARAMETRIECR]", "USB=SI "}), {{"USB", "0"}}},
      {"register identity: quotes removed; NUMECR=A gives 1", kWin,
       Crlf({"[TIPOECR]", "ECR=\"Quentra\"", "MODEL=\"Q\"7\"", "PROTOCOL=X", "NUMECR=A"}),
       {{"ECR", "QUENTRA"}, {"MODEL", "Q7"}, {"NUMECR", "1"}}},
      {"a numeric NUMECR is kept", kWin, Crlf({"[TIPOECR]", "NUMECR=12"}), {{"NUMECR", "12"}}},
      {"no NUMECR line leaves NUMECR empty", kWin, Crlf({"[TIPOECR]", "ECR=X"}), {{"NUMECR", ""}}},
      {"every option of [CONFIGURAZIONE]", kWin,
       Crlf({"[CONFIGURAZIONE]", "ELIMINACHECKDIGITEAN=SI", "MOSTRADATIINEUROCENT=1", "PRECANCELLALOGFILE=YES",
             "PRECANCELLAOUTFILE=TRUE", "PRECANCELLAFILEARTICOLI=si", "DATAORASUNOMEFILE=si", "TRACELOG=si",
             "APPENDOUTFILES=si", "ATTESAOKMANUALE=si", "CONVERSIONEOUTPUTINSL=si", "CONVERSIONEINPUTDASL=si",
             "CONVERSIONEOUTPUTINVOLA=si", "CONVERSIONEINPUTDAVOLA=si"}),
       {{"ELIMINACHECKDIGITEAN", "1"}, {"MOSTRADATIINEUROCENT", "1"}, {"PRECANCELLALOGFILE", "1"},
        {"PRECANCELLAOUTFILE", "1"}, {"PRECANCELLAFILEARTICOLI", "1"}, {"DATAORASUNOMEFILE", "1"},
        {"TRACELOG", "1"}, {"APPENDOUTFILES", "1"}, {"ATTESAOKMANUALE", "1"}, {"CONVERSIONEOUTPUTINSL", "1"},
        {"CONVERSIONEINPUTDASL", "1"}, {"CONVERSIONEOUTPUTINVOLA", "1"}, {"CONVERSIONEINPUTDAVOLA", "1"}}},
      {"[OPZIONIECR] and [MACRO] are sections whose keys do nothing", kWin,
       Crlf({"[PARAMETRIECR]", "[OPZIONIECR]", "COM=4", "[MACRO]", "COM=5"}), {{"COM", "1"}}},
      {"download words accumulate; unknown and empty words are ignored", kWin,
       Crlf({"[DOWNLOAD]", "TIPODATI=TOTALIFISCALI", "TIPODATI=iva", "TIPODATI=PLU", "TIPODATI=REPARTI",
             "TIPODATI=OPERATORI", "TIPODATI=PAGAMENTI", "TIPODATI=ARTICOLI", "TIPODATI=ARTICOLI_PER",
             "TIPODATI=ALTRO", "TIPODATI="}),
       {{"TOTALIFISCALI", "1"}, {"IVA", "1"}, {"PLU", "1"}, {"REPARTI", "1"}, {"OPERATORI", "1"},
        {"PAGAMENTI", "1"}, {"ARTICOLI", "1"}, {"ARTICOLI_PER", "1"}, {"DINAMICI", "0"}, {"STATICI", "0"}}},
      {"TUTTI selects dynamic and static data", kWin, Crlf({"[DOWNLOAD]", "TIPODATI=TUTTI"}),
       {{"DINAMICI", "1"}, {"STATICI", "1"}, {"ARTICOLI", "0"}}},
      {"DINAMICI and STATICI one by one", kWin, Crlf({"[DOWNLOAD]", "TIPODATI=STATICI"}),
       {{"DINAMICI", "0"}, {"STATICI", "1"}}},
      {"upload words are listed in file order, unknown ones too", kWin,
       Crlf({"[UPLOAD]", "TIPODATI=REPARTI", "TIPODATI=", "TIPODATI=IVA", "TIPODATI=boh", "ALTRO=PLU"}),
       {{"uploadList", "REPARTI,IVA,BOH"}, {"uploadListFilled", "1"}}},
      {"functions of [FUNZIONI]", kWin,
       Crlf({"[FUNZIONI]", "AZZERAFILEREPARTI=SI", "LETTURACHIUSURAFISCALE=1", "CHIUSURAFISCALE=NO"}),
       {{"AZZERAFILEREPARTI", "1"}, {"LETTURACHIUSURAFISCALE", "1"}, {"CHIUSURAFISCALE", "0"}}},
      {"DFGEDATAINIZ=OGGI gives today as DDMMYYYY; TODAY too", kWin,
       Crlf({"[GIORNALEELETTRONICO]", "DFGEDATAINIZ=OGGI", "DFGEDATAFINE=today"}),
       {{"DFGEDATAINIZ", "05032024"}, {"DFGEDATAFINE", "05032024"}}},
      {"a non-numeric journal date is ignored", kWin,
       Crlf({"[GIORNALEELETTRONICO]", "DFGEDATAINIZ=01022024", "DFGEDATAINIZ=2024-03-05", "DFGEDATAFINE=IERI"}),
       {{"DFGEDATAINIZ", "01022024"}, {"DFGEDATAFINE", ""}}},
      {"receipt numbers take any value", kWin,
       Crlf({"[GIORNALEELETTRONICO]", "DFGENUMSCOINIZ=12", "DFGENUMSCOFINE=x9"}),
       {{"DFGENUMSCOINIZ", "12"}, {"DFGENUMSCOFINE", "X9"}}},
      {"a section name may come back later", kWin,
       Crlf({"[PARAMETRIECR]", "COM=2", "[TIPOECR]", "COM=3", "[PARAMETRIECR]", "COM=4"}), {{"COM", "4"}}},
      {"lone CR and lone LF end lines too; the last line needs no line end", kWin,
       "[PARAMETRIECR]\rCOM=2\nBAUDRATE=1200\r\nDATABIT=7", {{"COM", "2"}, {"BAUDRATE", "1200"}, {"DATABIT", "7"}}},

      // POSIX: paths keep their case, "/" separates folders and starts no comment in them.
      {"POSIX paths keep their case and their slashes", kPosix,
       Crlf({"[IOFILES]", "outfile=/home/Ann/Out.txt", "ERRFILE=/var/Err.TXT ' errors", "LOGFILE=\"/a b/Log.txt\""}),
       {{"OUTFILE", "/home/Ann/Out.txt"}, {"ERRFILE", "/var/Err.TXT"}, {"LOGFILE", "/a b/Log.txt"}}},
      {"POSIX bare names go into the data folder with /", kPosix,
       Crlf({"[IOFILES]", "OUTFILE=res.txt", "ERRFILE=", "INFILE=In.txt", "FISCFILE=C:\\F.TXT"}),
       {{"OUTFILE", "/srv/Zuv/res.txt"},
        {"ERRFILE", "/srv/Zuv/SRW_ERR.TXT"},
        {"INFILE", "/srv/Zuv/In.txt"},
        {"FISCFILE", "/srv/Zuv/C:\\F.TXT"}}},
      {"POSIX: other values are upper-cased and \"/\" still cuts them", kPosix,
       Crlf({"[PARAMETRIECR]", "DATABIT=8/bits", "PARITY=even", "[TIPOECR]", "ECR=quentra/x",
             "[GIORNALEELETTRONICO]", "DFGENUMSCOINIZ=01/02 ' note"}),
       {{"DATABIT", "8"}, {"PARITY", "E"}, {"ECR", "QUENTRA"}, {"DFGENUMSCOINIZ", "01/02"}}},
      {"POSIX headers and keys follow the same rules", kPosix,
       Crlf({"[iofiles]", "OUTFILE=/x", "[IOFILES]", "Outfile = /y/Z.txt"}), {{"OUTFILE", "/y/Z.txt"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Mismatches returns an empty string when every expected field matches. SCOPED_TRACE puts the
    // row's name on any failure.
    EXPECT_EQ(Mismatches(Fields(Read(c.text, *c.style)), c.expected), "");
  }
}

// After ResetSelections the list is marked unfilled but still holds REPARTI and IVA. The first
// word read replaces it, so reading the same file again gives two entries, not four.
TEST_F(ConfigFileTest, FirstUploadWordAfterResetStartsTheListAgain) {
  const std::string text = Crlf({"[UPLOAD]", "TIPODATI=REPARTI", "TIPODATI=IVA"});
  LauncherState s = Read(text, kWindowsPathStyle);
  EXPECT_EQ(s.uploadList, (std::vector<std::string>{"REPARTI", "IVA"}));

  ResetSelections(s);  // the menu reload
  EXPECT_FALSE(s.uploadListFilled);
  ReadInto(s, text, kWindowsPathStyle);
  EXPECT_EQ(s.uploadList, (std::vector<std::string>{"REPARTI", "IVA"}));
  EXPECT_TRUE(s.uploadListFilled);
}

TEST_F(ConfigFileTest, AReloadOverwritesOnlyTheKeysPresent) {
  // ResetSelections clears selections only, so COM and ECR from the first file survive a second
  // file that sets only BAUDRATE.
  LauncherState s = Read(Crlf({"[PARAMETRIECR]", "COM=4", "[TIPOECR]", "ECR=A"}), kWindowsPathStyle);
  ResetSelections(s);
  ReadInto(s, Crlf({"[PARAMETRIECR]", "BAUDRATE=2400"}), kWindowsPathStyle);
  EXPECT_EQ(Mismatches(Fields(s), {{"COM", "4"}, {"ECR", "A"}, {"BAUDRATE", "2400"}}), "");
}

// The selections before and after ResetSelections, for each way of clearing.
TEST(ResetSelectionsTest, ClearsWhatTheCommandLineDidNotName) {
  // Sets every selection plus some options, paths, serial values and identity, so each case can
  // tell what was cleared from what was kept.
  auto selected = [] {
    LauncherState s;
    s.AZZERAFILEREPARTI = s.CHIUSURAFISCALE = s.LETTURACHIUSURAFISCALE = true;
    s.uploadListFilled = true;
    s.uploadList = {"IVA"};
    s.downloads.IVA = s.downloads.STATICI = true;
    s.DFGEDATAINIZ = s.DFGEDATAFINE = "01012024";
    s.DFGENUMSCOINIZ = s.DFGENUMSCOFINE = "3";
    s.cmdInFile = "I";
    s.cmdOutFile = "O";
    s.cmdPort = 3;
    s.options.TRACELOG = true;
    s.OUTFILE = "X";
    s.COM = 5;
    s.ECR = "E";
    return s;
  };
  struct Case {
    const char* name;
    bool forced, fiscal, upload, download;
    Expected expected;
  };
  // Checked in every case whatever the mode: the fiscal flags and the journal range are cleared,
  // while TRACELOG, OUTFILE, COM and ECR stay.
  const Expected always_cleared = {{"CHIUSURAFISCALE", "0"}, {"LETTURACHIUSURAFISCALE", "0"},
                                   {"DFGEDATAINIZ", ""},     {"DFGEDATAFINE", ""},
                                   {"DFGENUMSCOINIZ", ""},   {"DFGENUMSCOFINE", ""},
                                   {"TRACELOG", "1"},        {"OUTFILE", "X"},
                                   {"COM", "5"},             {"ECR", "E"}};
  // The unforced row clears every group and the command-line values. Each forced row keeps the
  // command-line values and only the group whose force flag is set.
  const std::vector<Case> cases = {
      {"not forced: everything and the command-line values", false, false, false, false,
       {{"AZZERAFILEREPARTI", "0"}, {"uploadListFilled", "0"}, {"IVA", "0"}, {"STATICI", "0"},
        {"cmdInFile", ""}, {"cmdOutFile", ""}, {"cmdPort", "0"}}},
      {"forced AZZFISC keeps the department clearing only", true, true, false, false,
       {{"AZZERAFILEREPARTI", "1"}, {"uploadListFilled", "0"}, {"IVA", "0"}, {"cmdInFile", "I"},
        {"cmdOutFile", "O"}, {"cmdPort", "3"}}},
      {"forced UPLOAD keeps the upload list", true, false, true, false,
       {{"AZZERAFILEREPARTI", "0"}, {"uploadListFilled", "1"}, {"IVA", "0"}, {"STATICI", "0"}}},
      {"forced DOWNLOAD keeps the downloads", true, false, false, true,
       {{"AZZERAFILEREPARTI", "0"}, {"uploadListFilled", "0"}, {"IVA", "1"}, {"STATICI", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case, with the mode flags set before the reset.
    LauncherState s = selected();
    s.forcedMode = c.forced;
    s.forceFiscalClosure = c.fiscal;
    s.forceUpload = c.upload;
    s.forceDownload = c.download;
    ResetSelections(s);
    auto fields = Fields(s);
    EXPECT_EQ(Mismatches(fields, c.expected), "");
    EXPECT_EQ(Mismatches(fields, always_cleared), "");
  }
}

// The file exists in memory but is marked unreadable, so opening fails. The formatted state must
// be the same before and after, and the message names the path and the cause.
TEST_F(ConfigFileTest, AFileThatCannotBeOpenedIsReportedAndChangesNothing) {
  LauncherState s = StateBeforeReading(kWindowsPathStyle);
  files_.contents[s.configFilePath] = Crlf({"[PARAMETRIECR]", "COM=4"});
  files_.unreadable.insert(s.configFilePath);
  const std::string before = FormatLauncherState(s);

  std::string error;
  EXPECT_FALSE(ElaboraFileConfig(s, files_, clock_, kWindowsPathStyle, &error));
  EXPECT_EQ(FormatLauncherState(s), before);
  EXPECT_NE(error.find("C:\\DATA\\NOLVACNF.INI"), std::string::npos) << error;
  EXPECT_NE(error.find("NON LEGGIBILE"), std::string::npos) << error;
}

// A configuration file is a few dozen lines: a huge one (or a folder of that name) is refused
// at once, naming the file and the bound, instead of being read into memory.
TEST_F(ConfigFileTest, AFileBeyondItsBoundOrNotAFileIsRefusedUnread) {
  LauncherState s = StateBeforeReading(kWindowsPathStyle);
  const std::string before = FormatLauncherState(s);
  // Valid lines followed by kMaxConfigFileBytes filler bytes make the file larger than the bound,
  // so COM=4 must not be applied.
  files_.contents[s.configFilePath] = Crlf({"[PARAMETRIECR]", "COM=4"}) + std::string(kMaxConfigFileBytes, ';');
  std::string error;
  EXPECT_FALSE(ElaboraFileConfig(s, files_, clock_, kWindowsPathStyle, &error));
  EXPECT_EQ(FormatLauncherState(s), before);
  EXPECT_NE(error.find("C:\\DATA\\NOLVACNF.INI --> NON LEGGIBILE"), std::string::npos) << error;
  // The cause text comes from the file layer and names the bound.
  EXPECT_NE(error.find("more than 4194304 bytes"), std::string::npos) << error;

  files_.contents.erase(s.configFilePath);
  // A folder at the file's path is refused as not a regular file, reported the same way.
  files_.folders.insert(s.configFilePath);
  EXPECT_FALSE(ElaboraFileConfig(s, files_, clock_, kWindowsPathStyle, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST_F(ConfigFileTest, AReadErrorKeepsTheLinesBeforeItAndIsReported) {
  // The disk fails after any line: the lines before it were read and applied (COM=4 from the
  // second on), BAUDRATE never arrives, and the run is told the file was not read whole. A file
  // shorter than the lines the disk would give is read whole.
  const int met = platform::SweepFileFaults(
      files_,
      [&](const platform::FileFault& fault) {
        // Each fault gets a fresh file and state before it is armed. files_.injected counts the
        // faults that actually fired, so a fault placed beyond the last read leaves the read
        // whole.
        SCOPED_TRACE(fault.Name());
        LauncherState s = StateBeforeReading(kWindowsPathStyle);
        files_.contents[s.configFilePath] = Crlf({"[PARAMETRIECR]", "COM=4", "BAUDRATE=115200"});
        fault.Arm(files_);
        std::string error;
        const bool ok = ElaboraFileConfig(s, files_, clock_, kWindowsPathStyle, &error);
        EXPECT_EQ(ok, files_.injected == 0) << error;
        if (ok) {
          EXPECT_EQ(s.COM, 4);
          EXPECT_EQ(s.BAUDRATE, "115200");
          return;
        }
        // COM=4 is the second line, so it is applied only when fault.after is at least 2.
        // BAUDRATE, the last line, never arrives on a failed read.
        EXPECT_EQ(s.COM == 4, fault.after >= 2);
        EXPECT_EQ(s.BAUDRATE, "9600");
        EXPECT_NE(error.find("C:\\DATA\\NOLVACNF.INI"), std::string::npos) << error;
        EXPECT_NE(error.find("ERRORE DI LETTURA"), std::string::npos) << error;
        EXPECT_NE(error.find("I/O error"), std::string::npos) << error;
      },
      {platform::FileFault::kRead});
  // The sweep must report three faults met for this three-line file.
  EXPECT_EQ(met, 3);
}

// Whatever the bytes, every readable key line is still read and nothing breaks.
TEST_F(ConfigFileTest, HostileBytesAroundGoodLines) {
  // The explicit length keeps the embedded NUL bytes, which a plain literal would stop at.
  const std::string nul_line("COM=\0\x01\xFF", 7);
  // Binary bytes that include "=", "[", "'" and "/", so the line reaches the header, key-line and
  // comment code.
  const std::string binary("\x00\x80\x9F\xFF=\x00[\x01'\x02/", 12);
  const std::vector<std::pair<const char*, std::string>> noise = {
      {"binary bytes", binary},
      {"NUL characters", nul_line},
      {"a 1 MB line of text", std::string(1 << 20, 'x') + "=y"},
      {"a 1 MB line of =", std::string(1 << 20, '=')},
      {"a 1 MB line of [", std::string(1 << 20, '[')},
      {"a 1 MB line of '", std::string(1 << 20, '\'')},
      {"a 1 MB line of / after =", "COM=" + std::string(1 << 20, '/')},
      {"a 1 MB line of TABs in a comment", "COM=3" + std::string(1 << 20, '\t') + "'"},
      {"lines of =, [ and '", "=\r\n[\r\n'\r\n==\r\n[[\r\n''"},
      {"a section header of NULs", std::string("[\0\0]", 4)},
  };
  for (const auto& [name, junk] : noise) {
    SCOPED_TRACE(name);
    for (const PathStyle* style : {kWin, kPosix}) {
      // Junk sits inside [PARAMETRIECR] and again inside [IOFILES], and a known header follows
      // each copy, so any section change the junk causes is undone before the checked keys.
      const std::string text = "[PARAMETRIECR]\r\nBAUDRATE=2400\r\n" + junk + "\r\n[PARAMETRIECR]\r\nCOM=7\r\n" +
                               "[IOFILES]\r\nOUTFILE=Z\r\n" + junk + "\r\n[DOWNLOAD]\r\nTIPODATI=IVA";
      LauncherState s = Read(text, *style);
      EXPECT_EQ(s.COM, 7);
      EXPECT_EQ(s.BAUDRATE, "2400");
      // OUTFILE=Z has no separator, so it lands in the data folder joined by the style's
      // separator.
      EXPECT_EQ(s.OUTFILE, s.dataDir + style->separator + "Z");
      EXPECT_TRUE(s.downloads.IVA);
    }
  }
}

// The bytes of text (Windows-1252) in another encoding, with its byte-order mark.
std::string Encoded(const std::string& text, cp1252::UnicodeForm form) {
  // Goes through UTF-8 first. For UTF-16 it rebuilds each code point from the UTF-8 lead byte and
  // writes one two-byte unit after the mark.
  const std::string utf8 = cp1252::ToUtf8(text);
  if (form == cp1252::UnicodeForm::kUtf8) return "\xEF\xBB\xBF" + utf8;
  const bool be = form == cp1252::UnicodeForm::kUtf16Be;
  std::string out = be ? "\xFE\xFF" : "\xFF\xFE";
  std::size_t at = 0;
  while (at < utf8.size()) {
    // Every character of the code page lies in the BMP, two or three UTF-8 bytes at most.
    const auto c = static_cast<unsigned char>(utf8[at]);
    char32_t cp = c;
    std::size_t n = 1;
    // Lead bytes from 0xE0 start three-byte sequences, from 0xC0 two-byte ones, and lower bytes
    // stand alone. For example 0xC3 0xA8 gives (0x03 << 6) | 0x28 = 0xE8.
    if (c >= 0xE0) {
      cp = ((c & 0x0F) << 12) | ((utf8[at + 1] & 0x3F) << 6) | (utf8[at + 2] & 0x3F);
      n = 3;
    } else if (c >= 0xC0) {
      cp = ((c & 0x1F) << 6) | (utf8[at + 1] & 0x3F);
      n = 2;
    }
    at += n;
    const char hi = static_cast<char>(cp >> 8), lo = static_cast<char>(cp & 0xFF);
    // Little-endian writes the low byte first: code point 0x1234 becomes 0x34 0x12, and big-endian
    // becomes 0x12 0x34.
    out += be ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// Notepad saves "Unicode" (UTF-16 LE), "Unicode big endian" and "UTF-8" with a byte-order mark:
// each reads as the same Windows-1252 text would, on both systems.
TEST_F(ConfigFileTest, UnicodeFilesReadAsTheirWindows1252Text) {
  // Bytes above 0x7F in a path and in a value, together with every kind of line end, make the
  // comparison cover both conversion and line splitting.
  const std::string text = Crlf({"[DOWNLOAD]", "TIPODATI=IVA", "[IOFILES]", "OUTFILE=Caff\xE8\x80.txt", "[TIPOECR]",
                                 "MODEL=\x93Q\x94 \x8A", "[UPLOAD]", "TIPODATI=PLU"}) +
                           "[PARAMETRIECR]\nCOM=4\rBAUDRATE=2400";  // every kind of line end, the last without
  for (const PathStyle* style : {kWin, kPosix}) {
    // The plain Windows-1252 reading is the reference. Each encoded form must give identical
    // fields and no warnings.
    const auto want = Fields(Read(text, *style));
    ASSERT_EQ(want.at("IVA"), "1");
    ASSERT_EQ(want.at("BAUDRATE"), "2400");
    for (auto form : {cp1252::UnicodeForm::kUtf8, cp1252::UnicodeForm::kUtf16Le, cp1252::UnicodeForm::kUtf16Be}) {
      SCOPED_TRACE(static_cast<int>(form));
      LauncherState s = Read(Encoded(text, form), *style);
      EXPECT_EQ(Fields(s), want);
      EXPECT_TRUE(s.configWarnings.empty());
    }
  }
  // A UTF-8 mark right before the first section.
  LauncherState s = Read("\xEF\xBB\xBF[DOWNLOAD]\r\nTIPODATI=REPARTI\r\n", kWindowsPathStyle);
  EXPECT_TRUE(s.downloads.REPARTI);
}

TEST_F(ConfigFileTest, AUnicodeTextWithoutWindows1252FormIsRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* cause;
  };
  const std::string utf16_cjk = Encoded(Crlf({"[DOWNLOAD]", "TIPODATI=IVA"}), cp1252::UnicodeForm::kUtf16Le) +
                                std::string("\x2D\x4E", 2);  // U+4E2D on line 3
  // Each case must fail with the file's path, the conversion heading and a cause that names the
  // line or the problem.
  const Case cases[] = {
      {"UTF-8, a CJK character on line 2", "\xEF\xBB\xBF[DOWNLOAD]\r\nTIPODATI=IVA \xE4\xB8\xAD\r\n",
       "riga 2: carattere U+4E2D"},
      {"UTF-8 mark before Windows-1252 bytes", "\xEF\xBB\xBF[IOFILES]\r\nOUTFILE=Caff\xE8\r\n",
       "riga 2: sequenza UTF-8 non valida"},
      {"UTF-16, a CJK character on line 3", utf16_cjk, "riga 3: carattere U+4E2D"},
      {"UTF-16 cut in a character", Encoded("[DOWNLOAD]", cp1252::UnicodeForm::kUtf16Be) + "x",
       "numero dispari di byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherState s = StateBeforeReading(kWindowsPathStyle);
    files_.contents[s.configFilePath] = c.bytes;
    std::string error;
    EXPECT_FALSE(ElaboraFileConfig(s, files_, clock_, kWindowsPathStyle, &error));
    EXPECT_NE(error.find("C:\\DATA\\NOLVACNF.INI"), std::string::npos) << error;
    EXPECT_NE(error.find("TESTO NON CONVERTIBILE"), std::string::npos) << error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << error;
  }
  // A UTF-16 file that cannot be read whole, at any read, is a read error.
  const int met = platform::SweepFileFaults(
      files_,
      [&](const platform::FileFault& fault) {
        SCOPED_TRACE(fault.Name());
        LauncherState s = StateBeforeReading(kWindowsPathStyle);
        files_.contents[s.configFilePath] = Encoded(Crlf({"[DOWNLOAD]", "TIPODATI=IVA"}), cp1252::UnicodeForm::kUtf16Le);
        fault.Arm(files_);
        std::string error;
        const bool ok = ElaboraFileConfig(s, files_, clock_, kWindowsPathStyle, &error);
        // The UTF-16 path reads the first line and then the whole file, so a fault that fires in
        // either read must fail the reading as ERRORE DI LETTURA.
        EXPECT_EQ(ok, files_.injected == 0) << error;
        if (!ok) {
          EXPECT_NE(error.find("ERRORE DI LETTURA"), std::string::npos) << error;
        }
      },
      {platform::FileFault::kRead});
  EXPECT_GE(met, 1);
}

// The comment rule stays; a path it leaves unusable is named in a warning.
TEST_F(ConfigFileTest, PathValuesTheCommentRuleLeavesUnusableAreWarnedAbout) {
  struct Case {
    const PathStyle* style;
    const char* line;
    const char* field;
    std::string value;  // as read, warning or not
    bool warned;
  };
  // value is the field after reading, and warned says whether exactly one warning results.
  // "Z:/tmp/out1.txt" on Windows is cut at "/" to "Z:". Having no "\", it goes into the data
  // folder as C:\DATA\Z: and warns as a drive without folder. "Z:\OUT/X.TXT" is cut to "Z:\OUT",
  // which has a folder and a last name, so it draws no warning.
  const Case cases[] = {
      {kWin, "OUTFILE=Z:/tmp/out1.txt", "OUTFILE", "C:\\DATA\\Z:", true},
      {kWin, "ERRFILE=Z:", "ERRFILE", "C:\\DATA\\Z:", true},
      {kWin, "LOGFILE=D:LOG.TXT", "LOGFILE", "C:\\DATA\\D:LOG.TXT", true},
      {kWin, "INFILE=Z:/in.txt", "INFILE", "C:\\DATA\\Z:", true},
      {kWin, "FISCFILE=/var/fisc.txt", "FISCFILE", "C:\\DATA\\SRW_FISC.TXT", true},
      {kWin, "INFILE=/in.txt", "INFILE", "", true},
      {kWin, "OUTFILE=Z:\\OUT/X.TXT", "OUTFILE", "Z:\\OUT", false},
      {kWin, "LOGFILE=C:\\LOG\\/x.txt", "LOGFILE", "C:\\LOG\\", true},
      {kWin, "LOGFILE=C:\\LOG\\", "LOGFILE", "C:\\LOG\\", false},
      {kPosix, "LOGFILE=/var/log/ ' the folder", "LOGFILE", "/var/log/", true},
      {kWin, "OUTFILE=OUT.TXT / note", "OUTFILE", "C:\\DATA\\OUT.TXT", false},
      {kWin, "OUTFILE= ' the default", "OUTFILE", "C:\\DATA\\SRW_OUT.TXT", false},
      {kWin, "OUTFILE=", "OUTFILE", "C:\\DATA\\SRW_OUT.TXT", false},
      {kWin, "OUTFILE=/", "OUTFILE", "C:\\DATA\\SRW_OUT.TXT", false},
      {kPosix, "OUTFILE=/tmp/out1.txt", "OUTFILE", "/tmp/out1.txt", false},
      {kPosix, "OUTFILE=Z:", "OUTFILE", "/srv/Zuv/Z:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LauncherState s = Read(Crlf({"[IOFILES]", c.line}), *c.style);
    EXPECT_EQ(Fields(s).at(c.field), c.value);
    // The warning count is checked before the warning is read, so a missing warning cannot be
    // indexed.
    ASSERT_EQ(s.configWarnings.size(), c.warned ? 1u : 0u);
    if (!c.warned) continue;
    const std::string& warning = s.configWarnings[0];
    EXPECT_NE(warning.find(s.configFilePath), std::string::npos) << warning;
    EXPECT_NE(warning.find(c.line), std::string::npos) << warning;
    EXPECT_NE(warning.find("PERCORSO NON UTILIZZABILE"), std::string::npos) << warning;
    // --print-config shows it.
    EXPECT_NE(FormatLauncherState(s).find("\nconfigWarning=" + warning + "\n"), std::string::npos);
  }
  // Read again, the file's warnings replace the earlier ones.
  LauncherState s = Read(Crlf({"[IOFILES]", "OUTFILE=Z:/x", "ERRFILE=Y:/y"}), kWindowsPathStyle);
  EXPECT_EQ(s.configWarnings.size(), 2u);
  // The second read clears the two earlier warnings before reading, and its one good path adds
  // none.
  ReadInto(s, Crlf({"[IOFILES]", "OUTFILE=X.TXT"}), kWindowsPathStyle);
  EXPECT_TRUE(s.configWarnings.empty());
}

TEST_F(ConfigFileTest, AFileWithoutAnyLineEnd) {
  // A file that is only a header, a megabyte of "[" with no line end, and an empty file are all
  // read successfully and leave COM at its starting value.
  LauncherState s = Read("[PARAMETRIECR]", kWindowsPathStyle);
  EXPECT_EQ(s.COM, 1);
  s = Read(std::string(1 << 20, '['), kWindowsPathStyle);
  EXPECT_EQ(s.COM, 1);
  s = Read("", kWindowsPathStyle);
  EXPECT_EQ(s.COM, 1);
}

}  // namespace
}  // namespace zuv::launcher
