/*
 * Tests ExecuteConnection, the run that connects to the register through the driver and carries
 * out the downloads, uploads, functions and electronic-journal reads chosen in a LauncherState.
 * The fakes stand in for everything outside: a FakeDriver records every call and writes into
 * MemoryFiles, a FakeClock gives the date stamps, and a RecordingView records what the window
 * would show. RunTest fills in the settings for a data directory C:\DATI and wraps the call in
 * Execute, where waits are recorded instead of slept and error lines echoed are kept. Each test
 * then compares the driver's calls, the state's end-marker entries, the unstamped trace-log and
 * error-journal lines, and the view events. The journal handles in the state are reset before a
 * journal's bytes are read.
 */
#include "launcher/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/testing/fake_driver.h"
#include "launcher/journals.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fault_sweep.h"
#include "platform/fake/memory_files.h"

namespace zuv::launcher {
namespace {

using testing::FakeDriver;
using testing::RecordingView;
using Lines = std::vector<std::string>;

// The error journal and the trace log; the constructor points both LOGFILE and traceLogPath at
// kLog.
constexpr const char* kErr = "C:\\DATI\\SRW_ERR.TXT";
constexpr const char* kLog = "C:\\DATI\\SRW_LOG.TXT";

// The lines of a file without their stamps.
Lines Unstamped(const std::string& bytes) {
  // The lines are split on CRLF. A line longer than 18 characters whose characters 15 to 17 are "
  // : " loses those first 18: the 15-character stamp and its separator. Any other line is kept as
  // written, so "STATUS: X" behind a stamp comes out as "STATUS: X". An empty file gives no lines.
  Lines out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    // The length test guarantees that compare(15, 3, …) stays inside the line; a line that is only
    // a stamp and separator, 18 characters long, is kept whole.
    if (line.size() > 18 && line.compare(15, 3, " : ") == 0) line = line.substr(18);
    out.push_back(line);
    // The +2 steps over the CRLF. After a final CRLF pos equals size(), so no empty last line is
    // added. A last line without CRLF sets end to size(), so pos passes the end and the loop
    // stops.
    pos = end + 2;
  }
  return out;
}

// A fixture and also a base for the per-case fixtures built inside the table-driven tests. Each
// instance starts with empty memory files, a fresh fake driver and the default settings below.
class RunTest : public ::testing::Test {
 public:
  // COM 1 makes the run open the register with OpenDevice(1). deviceCode 3 is the "family 3" of
  // the case names. TRACELOG makes every run write the trace log at kLog, which TraceLines reads.
  RunTest() {
    s_.dataDir = "C:\\DATI";
    s_.OUTFILE = "C:\\DATI\\SRW_OUT.TXT";
    s_.ERRFILE = kErr;
    s_.LOGFILE = kLog;
    s_.traceLogPath = kLog;
    s_.FISCFILE = "C:\\DATI\\SRW_FISC.TXT";
    s_.COM = 1;
    s_.BAUDRATE = "9600";
    s_.PARITY = "N";
    s_.DATABIT = "8";
    s_.STOPBIT = "1";
    s_.deviceCode = 3;
    s_.options.TRACELOG = true;
  }

  // with_driver_ false hands the run a null driver, as when the driver's objects could not be
  // created. stopRequested reads stop_, so a test can raise a stop from a driver hook or a pause.
  bool Execute(bool testOnly = false) {
    RunEnvironment env{files_, clock_, platform::kWindowsPathStyle, view_, with_driver_ ? &driver_ : nullptr,
                       [this] { return stop_; }};
    env.echoError = [this](std::string_view text) { echoed_.emplace_back(text); };
    // No real sleep: each wait is recorded in ms, in order, and onPause_ runs if set. A test can
    // therefore sum the waits or raise a stop during one.
    env.pause = [this](std::uint32_t ms) {
      paused_.push_back(ms);
      if (onPause_) onPause_();
    };
    // Returns the run's own result: false when no connection was made or the run was interrupted,
    // true otherwise, even when functions read NOTOK.
    return ExecuteConnection(testOnly, s_, env);
  }
  // The calls of the functions, without the closing CloseDevice.
  Lines FunctionCalls() const {
    // The fake driver's calls after the connection was made. Only one trailing CloseDevice is
    // dropped, so a table case lists just the function calls.
    Lines calls = driver_.CallsAfterConnection();
    if (!calls.empty() && calls.back() == "CloseDevice()") calls.pop_back();
    return calls;
  }
  // An empty list when the error journal was never created; a run without errors leaves none.
  Lines ErrorLines() { return files_.FileExists(kErr) ? Unstamped(files_.contents[kErr]) : Lines{}; }
  // The run wrote one error line, which starts with prefix.
  void ExpectOnlyErrorStartingWith(const std::string& prefix) {
    // The handle is reset first so that the journal's lines are read only after the run's hold on
    // it is dropped. rfind(prefix, 0) == 0 is a starts-with test.
    s_.errorJournalHandle.reset();
    const Lines errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(prefix, 0), 0u) << errors[0];
  }
  Lines TraceLines() {
    // The trace log is read at kLog, the path the constructor sets. A run with DATAORASUNOMEFILE
    // moves traceLogPath elsewhere, so such a test reads its own path.
    s_.traceLogHandle.reset();
    return Unstamped(files_.contents[kLog]);
  }

  platform::MemoryFiles files_;
  platform::FakeClock clock_;
  RecordingView view_;
  // The driver writes its output files into files_, so downloads and conversions appear in the
  // same memory files the run manages.
  FakeDriver driver_{&files_};
  bool with_driver_ = true;
  bool stop_ = false;
  Lines echoed_;  // the error lines the run echoed
  std::vector<std::uint32_t> paused_;  // the waits of the run, in ms, in order (none is real)
  std::function<void()> onPause_;
  // Declared last, so it is destroyed before the other members, files_ and driver_ included.
  LauncherState s_;
};

// One row of a dispatch table. setup adjusts the fresh state and driver, calls is the expected
// list of function calls without the closing CloseDevice, and entries is the expected end-marker
// entries in order.
struct DispatchCase {
  const char* what;
  std::function<void(LauncherState&, FakeDriver&)> setup;
  Lines calls;
  Lines entries;
};

// Each case gets its own fixture. The local struct gives RunTest the TestBody it needs to be
// instantiated, so no state, file or driver record leaks from one case to the next. Every case
// must run with the connection made.
void RunDispatchCases(const std::vector<DispatchCase>& cases) {
  for (const DispatchCase& c : cases) {
    struct One : RunTest {
      void TestBody() override {}
    } t;
    c.setup(t.s_, t.driver_);
    EXPECT_TRUE(t.Execute()) << c.what;
    EXPECT_EQ(t.FunctionCalls(), c.calls) << c.what;
    EXPECT_EQ(t.s_.endMarkerEntries, c.entries) << c.what;
  }
}

// Download rows. Entries read code|REPORT_DOWN|label|OK or NOTOK|file. GetDeviceAllData takes
// (dynamic, static, append), and a download call's last argument is the append flag.
TEST(RunDispatchTest, DownloadRows) {
  // In the first row DINAMICI and STATICI both set merge into a single all-data call and one entry
  // coded 99 with label TUTTI, written to the data directory. IVA still follows as its own row.
  RunDispatchCases({
      {"TUTTI and IVA, family 3",
       [](LauncherState& s, FakeDriver&) { s.downloads.DINAMICI = s.downloads.STATICI = s.downloads.IVA = true; },
       {"SetFiscalDataFilePath(C:\\DATI\\)", "GetDeviceAllData(1,1,0)",
        "SetVatsFilePath(C:\\DATI\\SRW_TOTIVA.TXT)", "GetDeviceVATFile(0)"},
       {"99|REPORT_DOWN|TUTTI|OK|C:\\DATI\\", "2|REPORT_DOWN|IVA|OK|C:\\DATI\\SRW_TOTIVA.TXT"}},
      {"DINAMICI alone", [](LauncherState& s, FakeDriver&) { s.downloads.DINAMICI = true; },
       {"SetFiscalDataFilePath(C:\\DATI\\)", "GetDeviceAllData(1,0,0)"},
       {"97|REPORT_DOWN|DINAMICI|OK|C:\\DATI\\"}},
      {"STATICI alone", [](LauncherState& s, FakeDriver&) { s.downloads.STATICI = true; },
       {"SetFiscalDataFilePath(C:\\DATI\\)", "GetDeviceAllData(0,1,0)"},
       {"98|REPORT_DOWN|STATICI|OK|C:\\DATI\\"}},
      {"every other download, in the fixed order whatever the file order",
       [](LauncherState& s, FakeDriver&) {
         // With every other download set, the calls follow the fixed order totals, VAT,
         // departments, PLU, payments, operators, articles, period articles. NUMECR "2" becomes
         // the first argument of both article calls; without NUMECR that argument is empty, as
         // "(,0)" in later rows.
         auto& d = s.downloads;
         d.ARTICOLI_PER = d.ARTICOLI = d.OPERATORI = d.PAGAMENTI = d.PLU = d.REPARTI = d.IVA = d.TOTALIFISCALI = true;
         s.NUMECR = "2";
       },
       {"SetFiscalDataFilePath(C:\\DATI\\SRW_TOTFISCALI.TXT)", "GetDeviceFiscalData(0)",
        "SetVatsFilePath(C:\\DATI\\SRW_TOTIVA.TXT)", "GetDeviceVATFile(0)",
        "SetDepartmentsFilePath(C:\\DATI\\SRW_TOTREPARTI.TXT)", "GetDeviceDepartmentFile(0)",
        "SetPluFilePath(C:\\DATI\\SRW_TOTPLU.TXT)", "GetDevicePluFile(0)",
        "SetPaymentsFilePath(C:\\DATI\\SRW_TOTPAGAMENTI.TXT)", "GetDevicePaymentsFile(0)",
        "SetOperatorsFilePath(C:\\DATI\\SRW_TOTOPERATORI.TXT)", "GetDeviceOperatorsFile(0)",
        "SetArticlesDataFilePath(C:\\DATI\\SRW_ARTICOLI.TXT)", "DownloadArticlesFileFromEcr(2,0)",
        "SetArticlesDataFilePath(C:\\DATI\\SRW_ARTICOLI_PER.TXT)", "DownloadPeriodicArticlesFileFromEcr(2,0)"},
       {"0|REPORT_DOWN|TOTALI_FISCALI|OK|C:\\DATI\\SRW_TOTFISCALI.TXT", "2|REPORT_DOWN|IVA|OK|C:\\DATI\\SRW_TOTIVA.TXT",
        "1|REPORT_DOWN|REPARTI|OK|C:\\DATI\\SRW_TOTREPARTI.TXT", "6|REPORT_DOWN|PLU|OK|C:\\DATI\\SRW_TOTPLU.TXT",
        "3|REPORT_DOWN|PAGAMENTI|OK|C:\\DATI\\SRW_TOTPAGAMENTI.TXT",
        "4|REPORT_DOWN|OPERATORI|OK|C:\\DATI\\SRW_TOTOPERATORI.TXT",
        "6|REPORT_DOWN|ARTICOLI|OK|C:\\DATI\\SRW_ARTICOLI.TXT",
        "6|REPORT_DOWN|ARTICOLI|OK|C:\\DATI\\SRW_ARTICOLI_PER.TXT"}},
      {"APPENDOUTFILES: OUTFILE itself and append, except the dynamic/static row",
       [](LauncherState& s, FakeDriver&) {
         // APPENDOUTFILES sends every download except the all-data one to OUTFILE with append flag
         // 1. The all-data call keeps the data directory and gets 1 as its third argument.
         s.options.APPENDOUTFILES = true;
         s.downloads.DINAMICI = s.downloads.IVA = s.downloads.ARTICOLI = true;
       },
       {"SetFiscalDataFilePath(C:\\DATI\\)", "GetDeviceAllData(1,0,1)", "SetVatsFilePath(C:\\DATI\\SRW_OUT.TXT)",
        "GetDeviceVATFile(1)", "SetArticlesDataFilePath(C:\\DATI\\SRW_OUT.TXT)", "DownloadArticlesFileFromEcr(,1)"},
       {"97|REPORT_DOWN|DINAMICI|OK|C:\\DATI\\", "2|REPORT_DOWN|IVA|OK|C:\\DATI\\SRW_OUT.TXT",
        "6|REPORT_DOWN|ARTICOLI|OK|C:\\DATI\\SRW_OUT.TXT"}},
      {"departments converted to SL, family 3",
       [](LauncherState& s, FakeDriver&) {
         // A conversion downloads into TMPDUMPSL.TXT and then converts that into the usual
         // destination. The trailing 0 of the conversion is the append flag.
         s.downloads.REPARTI = true;
         s.options.CONVERSIONEOUTPUTINSL = true;
       },
       {"SetDepartmentsFilePath(C:\\DATI\\TMPDUMPSL.TXT)", "GetDeviceDepartmentFile(0)",
        "Do_SL_DumpDepartments_Conversion(C:\\DATI\\TMPDUMPSL.TXT,C:\\DATI\\SRW_TOTREPARTI.TXT,0)"},
       {"1|REPORT_DOWN|REPARTI|OK|C:\\DATI\\SRW_TOTREPARTI.TXT"}},
      {"departments download failing: no conversion",
       [](LauncherState& s, FakeDriver& d) {
         // A download that returns false reads NOTOK, and the conversion is not run. The
         // IsPortOpen call is the check for a lost line: here the driver still holds the port, so
         // there is no repeat.
         s.downloads.REPARTI = true;
         s.options.CONVERSIONEOUTPUTINSL = true;
         d.results["GetDeviceDepartmentFile"] = false;
       },
       {"SetDepartmentsFilePath(C:\\DATI\\TMPDUMPSL.TXT)", "GetDeviceDepartmentFile(0)", "IsPortOpen()"},
       {"1|REPORT_DOWN|REPARTI|NOTOK|C:\\DATI\\SRW_TOTREPARTI.TXT"}},
      {"PLU conversion failing",
       [](LauncherState& s, FakeDriver& d) {
         // Device code 0 still converts PLU to SL. A failed conversion makes the entry NOTOK even
         // though the download call succeeded.
         s.downloads.PLU = true;
         s.options.CONVERSIONEOUTPUTINSL = true;
         s.deviceCode = 0;
         d.results["Do_SL_InternalPlu_Conversion"] = false;
       },
       {"SetPluFilePath(C:\\DATI\\TMPDUMPSL.TXT)", "GetDevicePluFile(0)",
        "Do_SL_InternalPlu_Conversion(C:\\DATI\\TMPDUMPSL.TXT,C:\\DATI\\SRW_TOTPLU.TXT,0)"},
       {"6|REPORT_DOWN|PLU|NOTOK|C:\\DATI\\SRW_TOTPLU.TXT"}},
      {"family 2: articles converted, period articles written directly",
       [](LauncherState& s, FakeDriver&) {
         // Family 2 converts only the articles file; the period articles go straight to their own
         // file.
         s.downloads.ARTICOLI = s.downloads.ARTICOLI_PER = true;
         s.options.CONVERSIONEOUTPUTINSL = true;
         s.deviceCode = 2;
       },
       {"SetArticlesDataFilePath(C:\\DATI\\TMPDUMPSL.TXT)", "DownloadArticlesFileFromEcr(,0)",
        "Do_SL_DumpArticles_Conversion(C:\\DATI\\TMPDUMPSL.TXT,C:\\DATI\\SRW_ARTICOLI.TXT,0)",
        "SetArticlesDataFilePath(C:\\DATI\\SRW_ARTICOLI_PER.TXT)", "DownloadPeriodicArticlesFileFromEcr(,0)"},
       {"6|REPORT_DOWN|ARTICOLI|OK|C:\\DATI\\SRW_ARTICOLI.TXT",
        "6|REPORT_DOWN|ARTICOLI|OK|C:\\DATI\\SRW_ARTICOLI_PER.TXT"}},
      {"family 4: VOLA conversion of period articles; SL asked for has no effect",
       [](LauncherState& s, FakeDriver&) {
         // Family 4 converts only period articles, through VOLA. The SL option asked for alongside
         // leaves the departments download unconverted.
         s.downloads.ARTICOLI_PER = s.downloads.REPARTI = true;
         s.options.CONVERSIONEOUTPUTINVOLA = s.options.CONVERSIONEOUTPUTINSL = true;
         s.deviceCode = 4;
       },
       {"SetDepartmentsFilePath(C:\\DATI\\SRW_TOTREPARTI.TXT)", "GetDeviceDepartmentFile(0)",
        "SetArticlesDataFilePath(C:\\DATI\\TMPDUMPVOLA.TXT)", "DownloadPeriodicArticlesFileFromEcr(,0)",
        "Do_VOLA_DumpPeriodArticles_Conversion(C:\\DATI\\TMPDUMPVOLA.TXT,C:\\DATI\\SRW_ARTICOLI_PER.TXT,0)"},
       {"1|REPORT_DOWN|REPARTI|OK|C:\\DATI\\SRW_TOTREPARTI.TXT",
        "6|REPORT_DOWN|ARTICOLI|OK|C:\\DATI\\SRW_ARTICOLI_PER.TXT"}},
      {"family 7: no conversion at all",
       [](LauncherState& s, FakeDriver&) {
         // Family 7 never converts: departments go straight to their file even with SL conversion
         // asked for.
         s.downloads.REPARTI = true;
         s.options.CONVERSIONEOUTPUTINSL = true;
         s.deviceCode = 7;
       },
       {"SetDepartmentsFilePath(C:\\DATI\\SRW_TOTREPARTI.TXT)", "GetDeviceDepartmentFile(0)"},
       {"1|REPORT_DOWN|REPARTI|OK|C:\\DATI\\SRW_TOTREPARTI.TXT"}},
      {"-O[ file used once, by the first article download",
       [](LauncherState& s, FakeDriver&) {
         // The -O[ file replaces OUTFILE for the first article download only; the period download
         // that follows goes back to OUTFILE.
         s.downloads.ARTICOLI = s.downloads.ARTICOLI_PER = true;
         s.cmdOutFile = "C:\\DATI\\X.TXT";
         s.options.APPENDOUTFILES = true;
       },
       {"SetArticlesDataFilePath(C:\\DATI\\X.TXT)", "DownloadArticlesFileFromEcr(,1)",
        "SetArticlesDataFilePath(C:\\DATI\\SRW_OUT.TXT)", "DownloadPeriodicArticlesFileFromEcr(,1)"},
       {"6|REPORT_DOWN|ARTICOLI|OK|C:\\DATI\\X.TXT", "6|REPORT_DOWN|ARTICOLI|OK|C:\\DATI\\SRW_OUT.TXT"}},
  });
}

// Upload rows. Codes seen here: 101 REPARTI, 102 IVA, 106 PLU and ARTICOLI, 190 GENERICO, and 100
// with an empty label for an upload that failed before sending.
TEST(RunDispatchTest, UploadRows) {
  RunDispatchCases({
      {"list REPARTI, IVA without INFILE: only the first, from its default file",
       [](LauncherState& s, FakeDriver&) {
         // Without INFILE only the first list word is sent, from the default file LOAD_<word>.TXT
         // in the data directory.
         s.uploadList = {"REPARTI", "IVA"};
         s.uploadListFilled = true;
       },
       {"TransmitGenericFileToEcr(REPARTI,C:\\DATI\\LOAD_REPARTI.TXT)"},
       {"101|REPORT_UP|REPARTI|OK|C:\\DATI\\LOAD_REPARTI.TXT"}},
      {"the same list with INFILE: both, from INFILE",
       [](LauncherState& s, FakeDriver& d) {
         // With INFILE every word is sent, each from INFILE. Each failed transmit is followed by
         // an IsPortOpen check, and the run moves on to the next word.
         s.uploadList = {"REPARTI", "IVA"};
         s.uploadListFilled = true;
         s.INFILE = "D:\\IN\\CARICO.TXT";
         d.results["TransmitGenericFileToEcr"] = false;
       },
       {"TransmitGenericFileToEcr(REPARTI,D:\\IN\\CARICO.TXT)", "IsPortOpen()",
        "TransmitGenericFileToEcr(IVA,D:\\IN\\CARICO.TXT)", "IsPortOpen()"},
       {"101|REPORT_UP|REPARTI|NOTOK|D:\\IN\\CARICO.TXT", "102|REPORT_UP|IVA|NOTOK|D:\\IN\\CARICO.TXT"}},
      {"-I[ file becomes INFILE; GENERICO is 190; unknown words are skipped but keep their place",
       [](LauncherState& s, FakeDriver&) {
         // The -I[ file takes INFILE's place. XYZ is skipped but keeps index 0, so GENERICO
         // converts into TMPLOADCONV1 and plu into TMPLOADCONV2. The word plu reaches the driver
         // upper-cased as PLU.
         s.uploadList = {"XYZ", "GENERICO", "plu"};
         s.uploadListFilled = true;
         s.cmdInFile = "C:\\DATI\\G.TXT";
         s.options.CONVERSIONEINPUTDASL = true;
       },
       {"Do_SL_LoadGeneric_Conversion(GENERICO,C:\\DATI\\G.TXT,C:\\DATI\\TMPLOADCONV1.TXT,0)",
        "TransmitGenericFileToEcr(GENERICO,C:\\DATI\\TMPLOADCONV1.TXT)",
        "Do_SL_LoadGeneric_Conversion(PLU,C:\\DATI\\G.TXT,C:\\DATI\\TMPLOADCONV2.TXT,0)",
        "TransmitGenericFileToEcr(PLU,C:\\DATI\\TMPLOADCONV2.TXT)"},
       {"190|REPORT_UP|GENERICO|OK|C:\\DATI\\TMPLOADCONV1.TXT", "106|REPORT_UP|PLU|OK|C:\\DATI\\TMPLOADCONV2.TXT"}},
      {"articles from SL with pre-cancel",
       [](LauncherState& s, FakeDriver&) {
         // Articles take their own driver call: (file, NUMECR, pre-cancel flag), here (…, 1, 1).
         // Their SL conversion writes TMPLOADCONV0 from the default LOAD_ARTICOLI.TXT.
         s.uploadList = {"ARTICOLI"};
         s.uploadListFilled = true;
         s.NUMECR = "1";
         s.options.CONVERSIONEINPUTDASL = s.options.PRECANCELLAFILEARTICOLI = true;
       },
       {"Do_SL_LoadArticles_Conversion(C:\\DATI\\LOAD_ARTICOLI.TXT,C:\\DATI\\TMPLOADCONV0.TXT,0)",
        "TransmitArticlesFileToEcr(C:\\DATI\\TMPLOADCONV0.TXT,1,1)"},
       {"106|REPORT_UP|ARTICOLI|OK|C:\\DATI\\TMPLOADCONV0.TXT"}},
      {"failed conversion: code 100, no label, the temporary file, nothing sent",
       [](LauncherState& s, FakeDriver& d) {
         // When the input conversion returns false, nothing is sent. The entry is coded 100 with
         // an empty label and names the temporary file.
         s.uploadList = {"REPARTI"};
         s.uploadListFilled = true;
         s.options.CONVERSIONEINPUTDASL = true;
         d.results["Do_SL_LoadGeneric_Conversion"] = false;
       },
       {"Do_SL_LoadGeneric_Conversion(REPARTI,C:\\DATI\\LOAD_REPARTI.TXT,C:\\DATI\\TMPLOADCONV0.TXT,0)"},
       {"100|REPORT_UP||NOTOK|C:\\DATI\\TMPLOADCONV0.TXT"}},
      {"family 4 from VOLA",
       [](LauncherState& s, FakeDriver&) {
         // With both input conversions asked for on family 4, VOLA is used, through the same
         // conversion call as the period-article download, even for departments.
         s.uploadList = {"REPARTI"};
         s.uploadListFilled = true;
         s.deviceCode = 4;
         s.options.CONVERSIONEINPUTDAVOLA = s.options.CONVERSIONEINPUTDASL = true;
       },
       {"Do_VOLA_DumpPeriodArticles_Conversion(C:\\DATI\\LOAD_REPARTI.TXT,C:\\DATI\\TMPLOADCONV0.TXT,0)",
        "TransmitGenericFileToEcr(REPARTI,C:\\DATI\\TMPLOADCONV0.TXT)"},
       {"101|REPORT_UP|REPARTI|OK|C:\\DATI\\TMPLOADCONV0.TXT"}},
      {"a list left unfilled sends nothing", [](LauncherState& s, FakeDriver&) { s.uploadList = {"REPARTI"}; }, {}, {}},
      {"-E[UPLOAD] -I[ file without any [UPLOAD] word: NOTOK, nothing sent",
       [](LauncherState& s, FakeDriver&) {
         // A forced upload with a -I[ file but no list words still writes a 100 NOTOK entry naming
         // the -I[ file, and sends nothing.
         s.forcedMode = s.forceUpload = true;
         s.cmdInFile = "C:\\DATI\\IN.TXT";
       },
       {}, {"100|REPORT_UP||NOTOK|C:\\DATI\\IN.TXT"}},
  });
}

// Functions and electronic-journal reads. Journal dates arrive as ddmmyyyy and appear in the file
// name as yyyymmdd: 01032024 and 05032024 give DFGE_20240301_20240305.txt.
TEST(RunDispatchTest, FunctionsAndElectronicJournal) {
  RunDispatchCases({
      {"clearing, report read, closure in this order",
       [](LauncherState& s, FakeDriver& d) {
         // The three functions run in the order clearing (302), fiscal report read (301), Z report
         // (300), whatever flags select them. forceFiscalClosure alone is enough to run the Z
         // report. Its failure reads NOTOK and is followed by the IsPortOpen check.
         s.forceFiscalClosure = true;
         s.LETTURACHIUSURAFISCALE = s.AZZERAFILEREPARTI = true;
         d.results["DoDeviceFiscalReport"] = false;
       },
       {"DoDeviceClearFileReparti(0)", "SetAzzFiscFilePath(C:\\DATI\\SRW_FISC.TXT)", "DoDeviceReadFiscalReport(0)",
        "DoDeviceFiscalReport()", "IsPortOpen()"},
       {"302|FUNZIONE|AZZERAMENTO FILE REPARTI|OK", "301|FUNZIONE|LETTURA CHIUSURA FISCALE|OK|C:\\DATI\\SRW_FISC.TXT",
        "300|FUNZIONE|LETTURA CHIUSURA FISCALE|NOTOK"}},
      {"journal by dates",
       [](LauncherState& s, FakeDriver&) {
         // A start receipt number without an end number leaves the read by dates only, coded 200.
         s.DFGEDATAINIZ = "01032024";
         s.DFGEDATAFINE = "05032024";
         s.DFGENUMSCOINIZ = "12";
       },
       {"GetDeviceDGFE_forDates(01032024,05032024)"},
       {"200|REPORT_DGFE|DGFE_X_DATE|OK|C:\\DATI\\DFGE_20240301_20240305.txt"}},
      {"journal by dates and receipt numbers",
       [](LauncherState& s, FakeDriver&) {
         // With both numbers the read is coded 201 and the numbers are padded to four digits in
         // the file name: 12 becomes 0012, 345 becomes 0345.
         s.DFGEDATAINIZ = "01032024";
         s.DFGEDATAFINE = "05032024";
         s.DFGENUMSCOINIZ = "12";
         s.DFGENUMSCOFINE = "345";
       },
       {"GetDeviceDGFE_forDatesNumSco(01032024,05032024,12,345)"},
       {"201|REPORT_DGFE|DGFE_DATE_NUMSCONTR|OK|C:\\DATI\\DFGE_20240301_20240305_0012_0345.txt"}},
      {"receipt numbers that are no numbers: NOTOK, nothing asked, the run goes on",
       [](LauncherState& s, FakeDriver&) {
         // A receipt number that does not parse yields NOTOK with no file, and no driver call; the
         // later functions still run.
         s.DFGEDATAINIZ = "01032024";
         s.DFGEDATAFINE = "05032024";
         s.DFGENUMSCOINIZ = "ABC";
         s.DFGENUMSCOFINE = "345";
       },
       {}, {"201|REPORT_DGFE|DGFE_DATE_NUMSCONTR|NOTOK"}},
      {"no first date: no journal",
       [](LauncherState& s, FakeDriver&) { s.DFGEDATAFINE = "05032024"; }, {}, {}},
  });
}

// One way of not getting a usable connection. open is OpenDevice's result, status is what
// GetDeviceStatus returns, and matr is the serial number read. The lines expected in the trace
// log, the error journal and the view follow.
struct ConnectionCase {
  const char* what;
  bool open;
  std::int16_t status;
  const char* matr;
  Lines trace;
  Lines errors;
  Lines view;
};

// Every case returns false, leaves no entry, and calls no function even with a download selected.
// CloseDevice is called only if OpenDevice succeeded. ATTESAOKMANUALE makes the view show the
// status texts, which automatic mode does not.
TEST_F(RunTest, ConnectionThatIsNotMadeRunsNoFunction) {
  const ConnectionCase cases[] = {
      {"not opened", false, 0, "X", {"STATUS: CONNECTION FAILURE", "STATUS: END CONNECTION"},
       {"ERR 02: CONNESSIONE NON AVVENUTA"},
       {"execute:0", "matr:Status = 0", "status:Device non connesso", "refresh", "refresh",
        "status:Connessione Terminata", "refresh", "execute:1"}},
      {"status 6", true, 6, "X", {"STATUS: CHIAVE ECR IN POSIZIONE ERRATA", "STATUS: END CONNECTION"},
       {"ERR 01: CHIAVE ECR IN POSIZIONE ERRATA"},
       {"execute:0", "refresh", "matr:Status = 6", "status:Chiave Ecr in posizione errata", "refresh", "refresh",
        "status:Connessione Terminata", "refresh", "execute:1"}},
      {"status 5", true, 5, "X", {"STATUS: CONNECTION FAILURE", "STATUS: END CONNECTION"},
       {"ERR 02: CONNESSIONE NON AVVENUTA"},
       {"execute:0", "refresh", "matr:Status = 5", "status:Device non connesso", "refresh", "refresh",
        "status:Connessione Terminata", "refresh", "execute:1"}},
      {"empty serial number", true, 0, "", {"STATUS: END CONNECTION"}, {},
       {"execute:0", "refresh", "matr:", "refresh", "status:Connessione Terminata", "refresh", "execute:1"}},
  };
  for (const ConnectionCase& c : cases) {
    // The journal handles are dropped before the memory files they were opened on are replaced,
    // and the driver is rebuilt on the new files.
    s_.errorJournalHandle.reset();
    s_.traceLogHandle.reset();
    files_ = {};
    view_.events.clear();
    driver_ = FakeDriver(&files_);
    s_.errorJournalHandle.reset();
    s_.traceLogHandle.reset();
    // Status 6 gives ERR 01, the key in the wrong position. A failed open and status 5 both give
    // ERR 02. An empty serial number ends the run with no error line at all.
    s_.options.ATTESAOKMANUALE = true;
    s_.downloads.IVA = true;
    driver_.results["OpenDevice"] = c.open;
    driver_.status = c.status;
    driver_.matr = c.matr;
    EXPECT_FALSE(Execute()) << c.what;
    EXPECT_EQ(TraceLines(), c.trace) << c.what;
    s_.errorJournalHandle.reset();
    EXPECT_EQ(ErrorLines(), c.errors) << c.what;
    EXPECT_EQ(view_.events, c.view) << c.what;
    EXPECT_TRUE(s_.endMarkerEntries.empty()) << c.what;
    EXPECT_EQ(driver_.calls.back(), c.open ? "CloseDevice()" : "OpenDevice(1)") << c.what;
  }
}

TEST_F(RunTest, ConnectedRunTransfersTheSettingsAndWritesItsLines) {
  // cmdPort 4 overrides COM, hence OpenDevice(4). USB sends SetClientUSBActive(1).
  // DATAORASUNOMEFILE adds the fake clock's _20240305_1407 to the output, error and log paths: the
  // driver first gets the plain paths, then the stamped ones.
  s_.cmdPort = 4;
  s_.USB = true;
  s_.MODEL = "QX 20";
  s_.ECR = "QUENTRA";
  s_.INFILE = "C:\\DATI\\IN.TXT";
  s_.BAUDRATE = "115200";
  s_.options.DATAORASUNOMEFILE = true;
  s_.downloads.IVA = true;
  // A leftover conversion dump must be gone after the run even though no conversion was asked for.
  files_.contents["C:\\DATI\\TMPDUMPSL.TXT"] = "left over";
  EXPECT_TRUE(Execute());
  const std::string log = "C:\\DATI\\SRW_LOG_20240305_1407.TXT";
  EXPECT_EQ(driver_.calls,
            (Lines{"SetComBaudRate(115200)", "SetComDataBit(8)", "SetComParity(N)", "SetComStopBit(1)",
                   "SetClientUSBActive(1)", "SetEcrModel(QX 20)", "SetEcrType(QUENTRA)", "SetShowDataInEuroCent(0)",
                   "SetEliminaCheckDigit(0)", "SetInputFilePath(C:\\DATI\\IN.TXT)", "SetLogFilePath(" + std::string(kLog) + ")",
                   "SetErrorFilePath(" + std::string(kErr) + ")",
                   "SetOutputFilePath(C:\\DATI\\SRW_OUT_20240305_1407.TXT)",
                   "SetErrorFilePath(C:\\DATI\\SRW_ERR_20240305_1407.TXT)", "SetLogFilePath(" + log + ")",
                   "OpenDevice(4)", "GetDeviceStatus()", "ReadDeviceMatr()",
                   "SetVatsFilePath(C:\\DATI\\SRW_TOTIVA.TXT)", "GetDeviceVATFile(0)", "CloseDevice()"}));
  EXPECT_FALSE(files_.FileExists("C:\\DATI\\TMPDUMPSL.TXT"));
  // The run moves traceLogPath to the stamped name, so the trace is read there and not at kLog.
  EXPECT_EQ(s_.traceLogPath, log);
  s_.traceLogHandle.reset();
  EXPECT_EQ(Unstamped(files_.contents[log]),
            (Lines{"STATUS: START CONNECTION", "REPORT_DOWN : IVA = OK  --> File: C:\\DATI\\SRW_TOTIVA.TXT",
                   "STATUS: END CONNECTION"}));
  EXPECT_FALSE(files_.FileExists(kErr)) << "a run without errors leaves no error journal";
  EXPECT_EQ(view_.events, (Lines{"execute:0", "refresh", "matr:99MEY012345", "refresh", "execute:1"}))
      << "automatic mode shows no status text";
}

TEST_F(RunTest, ConnectionTestStopsAfterTheSerialNumber) {
  // testOnly stops after the serial number: only CloseDevice follows, no entries are written, and
  // the result is true. With ATTESAOKMANUALE the view shows "Connessione avvenuta".
  s_.options.ATTESAOKMANUALE = true;
  s_.downloads.IVA = true;
  EXPECT_TRUE(Execute(true));
  EXPECT_EQ(driver_.CallsAfterConnection(), (Lines{"CloseDevice()"}));
  EXPECT_EQ(view_.events, (Lines{"execute:0", "refresh", "matr:99MEY012345", "status:Connessione avvenuta", "refresh",
                                 "execute:1"}));
  EXPECT_EQ(TraceLines(), (Lines{"STATUS: START CONNECTION"}));
  EXPECT_TRUE(s_.endMarkerEntries.empty());
}

TEST_F(RunTest, FailingCallInterruptsKeepingTheEntriesBefore) {
  // A call named in failing, unlike a false result, interrupts the run. It returns false, no
  // IsPortOpen check or repeat follows, the entry of the function already done stays, and the
  // error is ERR 03.
  s_.downloads.TOTALIFISCALI = s_.downloads.IVA = s_.downloads.PLU = true;
  driver_.failing = {"GetDeviceVATFile"};
  EXPECT_FALSE(Execute());
  EXPECT_EQ(FunctionCalls(), (Lines{"SetFiscalDataFilePath(C:\\DATI\\SRW_TOTFISCALI.TXT)", "GetDeviceFiscalData(0)",
                                    "SetVatsFilePath(C:\\DATI\\SRW_TOTIVA.TXT)", "GetDeviceVATFile(0)"}));
  EXPECT_EQ(driver_.calls.back(), "CloseDevice()");
  EXPECT_EQ(s_.endMarkerEntries, (Lines{"0|REPORT_DOWN|TOTALI_FISCALI|OK|C:\\DATI\\SRW_TOTFISCALI.TXT"}));
  EXPECT_EQ(TraceLines(), (Lines{"STATUS: START CONNECTION",
                                 "REPORT_DOWN : TOTALI_FISCALI = OK  --> File: C:\\DATI\\SRW_TOTFISCALI.TXT",
                                 "STATUS: CONNECTION INTERRUPTED"}));
  s_.errorJournalHandle.reset();
  EXPECT_EQ(ErrorLines(), (Lines{"ERR 03: CONNESSIONE INTERROTTA"}));
}

TEST_F(RunTest, StopRequestInterruptsWithTheRegisterClosed) {
  // The stop is raised just before GetDeviceVATFile runs. That call still ends and writes its OK
  // entry, and PLU never starts.
  s_.downloads.IVA = s_.downloads.PLU = true;
  driver_.before = [this](const std::string& name) {
    if (name == "GetDeviceVATFile") stop_ = true;
  };
  EXPECT_FALSE(Execute());
  EXPECT_EQ(FunctionCalls(), (Lines{"SetVatsFilePath(C:\\DATI\\SRW_TOTIVA.TXT)", "GetDeviceVATFile(0)"}));
  EXPECT_EQ(driver_.calls.back(), "CloseDevice()");
  EXPECT_EQ(s_.endMarkerEntries, (Lines{"2|REPORT_DOWN|IVA|OK|C:\\DATI\\SRW_TOTIVA.TXT"}))
      << "the function under way when the stop came ends; the next one does not start";
  s_.errorJournalHandle.reset();
  EXPECT_EQ(ErrorLines(), (Lines{"ERR 03: CONNESSIONE INTERROTTA"}));
}

// A program that keeps a run's results as it goes learns of each function's entry before the
// next function asks anything of the register, and of none of a function that did not end.
TEST_F(RunTest, EachEntryIsToldAsItsFunctionEnds) {
  // The callback given as ExecuteConnection's fourth argument receives each entry. Interleaving it
  // with the hook's call names shows each entry comes right after its function, before the next
  // function's call. The stop raised in DoDeviceFiscalReport still lets that function's entry
  // through.
  s_.downloads.IVA = s_.downloads.PLU = true;
  s_.CHIUSURAFISCALE = true;
  Lines told;  // the entries told, and the driver's function calls between them
  driver_.before = [&](const std::string& name) {
    if (name == "GetDeviceVATFile" || name == "GetDevicePluFile" || name == "DoDeviceFiscalReport") told.push_back(name);
    if (name == "DoDeviceFiscalReport") stop_ = true;
  };
  // No pause is set here; no line is lost, so the run never waits.
  RunEnvironment env{files_, clock_, platform::kWindowsPathStyle, view_, &driver_, [this] { return stop_; }};
  EXPECT_FALSE(ExecuteConnection(false, s_, env, [&](const std::string& entry) { told.push_back(entry); }));
  EXPECT_EQ(told, (Lines{"GetDeviceVATFile", "2|REPORT_DOWN|IVA|OK|C:\\DATI\\SRW_TOTIVA.TXT", "GetDevicePluFile",
                         "6|REPORT_DOWN|PLU|OK|C:\\DATI\\SRW_TOTPLU.TXT", "DoDeviceFiscalReport",
                         "300|FUNZIONE|LETTURA CHIUSURA FISCALE|OK"}));
  EXPECT_EQ(told.back(), s_.endMarkerEntries.back());
}

// A function that failed because the line was lost (the driver no longer holds it open) is
// made again once the line is back, at most twice; its files read as if it ran once (an
// appended download file and the error file lose what the failed attempts added), the end
// marker keeps one entry with the final result, and the trace log tells each repeat.
TEST_F(RunTest, AFunctionThatLostTheLineIsRepeatedOnceTheLineIsBack) {
  // losses is how many times in a row the named call loses the line. The fake then reports the
  // port closed; OpenDevice(1) succeeds at once and the call is made again.
  struct Case {
    const char* what;
    std::function<void(LauncherState&)> select;
    const char* call;  // the driver call that loses the line
    int losses;
    Lines calls;  // from the function's call on
    Lines entries;
    Lines trace;  // after "STATUS: START CONNECTION", before "STATUS: END CONNECTION"
    Lines errors;
  };
  // With three losses the third attempt still fails: NOTOK after two repeats. The error file keeps
  // only the last attempt's line, -1002.
  const Case cases[] = {
      {"department download appending to OUTFILE, lost once",
       [](LauncherState& s) {
         s.downloads.REPARTI = true;
         s.options.APPENDOUTFILES = true;
       },
       "GetDeviceDepartmentFile", 1,
       {"GetDeviceDepartmentFile(1)", "IsPortOpen()", "OpenDevice(1)", "GetDeviceDepartmentFile(1)"},
       {"1|REPORT_DOWN|REPARTI|OK|C:\\DATI\\SRW_OUT.TXT"},
       {"STATUS: LINE LOST, RETRY 1", "REPORT_DOWN : REPARTI = OK  --> File: C:\\DATI\\SRW_OUT.TXT"},
       {}},
      {"upload lost twice",
       [](LauncherState& s) {
         s.uploadList = {"REPARTI"};
         s.uploadListFilled = true;
       },
       "TransmitGenericFileToEcr", 2,
       {"TransmitGenericFileToEcr(REPARTI,C:\\DATI\\LOAD_REPARTI.TXT)", "IsPortOpen()", "OpenDevice(1)",
        "TransmitGenericFileToEcr(REPARTI,C:\\DATI\\LOAD_REPARTI.TXT)", "IsPortOpen()", "OpenDevice(1)",
        "TransmitGenericFileToEcr(REPARTI,C:\\DATI\\LOAD_REPARTI.TXT)"},
       {"101|REPORT_UP|REPARTI|OK|C:\\DATI\\LOAD_REPARTI.TXT"},
       {"STATUS: LINE LOST, RETRY 1", "STATUS: LINE LOST, RETRY 2",
        "REPORT_UP : REPARTI = OK  --> File: C:\\DATI\\LOAD_REPARTI.TXT"},
       {}},
      {"Z report lost three times: NOTOK after two repeats, the last attempt's error lines kept",
       [](LauncherState& s) { s.CHIUSURAFISCALE = true; }, "DoDeviceFiscalReport", 3,
       {"DoDeviceFiscalReport()", "IsPortOpen()", "OpenDevice(1)", "DoDeviceFiscalReport()", "IsPortOpen()",
        "OpenDevice(1)", "DoDeviceFiscalReport()"},
       {"300|FUNZIONE|LETTURA CHIUSURA FISCALE|NOTOK"},
       {"STATUS: LINE LOST, RETRY 1", "STATUS: LINE LOST, RETRY 2", "FUNZIONE : LETTURA CHIUSURA FISCALE = NOT OK "},
       {"DoDeviceFiscalReport --> Error n.-1002"}},
      {"electronic journal lost once",
       [](LauncherState& s) {
         s.DFGEDATAINIZ = "01032024";
         s.DFGEDATAFINE = "05032024";
       },
       "GetDeviceDGFE_forDates", 1,
       {"GetDeviceDGFE_forDates(01032024,05032024)", "IsPortOpen()", "OpenDevice(1)",
        "GetDeviceDGFE_forDates(01032024,05032024)"},
       {"200|REPORT_DGFE|DGFE_X_DATE|OK|C:\\DATI\\DFGE_20240301_20240305.txt"},
       {"STATUS: LINE LOST, RETRY 1", "REPORT_DGFE : DGFE_X_DATE = OK  --> File: C:\\DATI\\DFGE_20240301_20240305.txt"},
       {}},
  };
  for (const Case& c : cases) {
    struct One : RunTest {
      void TestBody() override {}
    } t;
    SCOPED_TRACE(c.what);
    c.select(t.s_);
    // SRW_OUT.TXT starts with one earlier line. In the appending case it must end with that line
    // plus one download line, which shows the failed attempt's output was removed.
    t.files_.contents["C:\\DATI\\SRW_OUT.TXT"] = "EARLIER\r\n";
    t.driver_.losesLine[c.call] = c.losses;
    EXPECT_TRUE(t.Execute());
    Lines calls = t.FunctionCalls();
    const auto first = std::find_if(calls.begin(), calls.end(),
                                    [&](const std::string& call) { return call.rfind(c.call, 0) == 0; });
    // Calls are compared from the first one that starts with the lost call, so the settings and
    // any Set…Path calls before it are left out.
    EXPECT_EQ(Lines(first, calls.end()), c.calls);
    EXPECT_EQ(t.s_.endMarkerEntries, c.entries);
    Lines trace = t.TraceLines();
    ASSERT_GE(trace.size(), 2u);
    // The first and last trace lines are START and END CONNECTION; only what lies between depends
    // on the case.
    EXPECT_EQ(Lines(trace.begin() + 1, trace.end() - 1), c.trace);
    t.s_.errorJournalHandle.reset();
    EXPECT_EQ(t.ErrorLines(), c.errors);
    if (t.s_.options.APPENDOUTFILES) {
      EXPECT_EQ(t.files_.contents["C:\\DATI\\SRW_OUT.TXT"], "EARLIER\r\nGetDeviceDepartmentFile\r\n");
    }
    EXPECT_TRUE(t.paused_.empty()) << "the line was back at once";
  }
}

// A register that refuses (the driver still holds the line open) is not asked again.
TEST_F(RunTest, ARefusalIsNotRepeated) {
  // Both calls return false while the port stays open: each is checked once with IsPortOpen, never
  // repeated, and no RETRY line is traced.
  s_.downloads.IVA = true;
  s_.CHIUSURAFISCALE = true;
  driver_.results["GetDeviceVATFile"] = false;
  driver_.results["DoDeviceFiscalReport"] = false;
  EXPECT_TRUE(Execute());
  EXPECT_EQ(FunctionCalls(), (Lines{"SetVatsFilePath(C:\\DATI\\SRW_TOTIVA.TXT)", "GetDeviceVATFile(0)", "IsPortOpen()",
                                    "DoDeviceFiscalReport()", "IsPortOpen()"}));
  for (const std::string& line : TraceLines()) EXPECT_EQ(line.find("RETRY"), std::string::npos) << line;
}

// A line that does not come back: the first function that lost it waits for it within the
// documented limits (OpenDevice at once, then after 2, 4, 8 and 16 s), then reads NOTOK; the
// later ones try once more without waiting. The run ends as usual.
TEST_F(RunTest, ALineThatNeverComesBackFailsEachFunctionWithinTheLimits) {
  // reopenFailures -1 makes every OpenDevice fail. The first function tries at once and after
  // waits of 2, 4, 8 and 16 s, which is 5 opens and 30000 ms in all. PLU and the Z report each try
  // one open without waiting, for 7 opens. The run still returns true.
  s_.downloads.IVA = s_.downloads.PLU = true;
  s_.CHIUSURAFISCALE = true;
  driver_.losesLine = {{"GetDeviceVATFile", 1}, {"GetDevicePluFile", 1}, {"DoDeviceFiscalReport", 1}};
  driver_.reopenFailures = -1;
  EXPECT_TRUE(Execute());
  EXPECT_EQ(s_.endMarkerEntries, (Lines{"2|REPORT_DOWN|IVA|NOTOK|C:\\DATI\\SRW_TOTIVA.TXT",
                                        "6|REPORT_DOWN|PLU|NOTOK|C:\\DATI\\SRW_TOTPLU.TXT",
                                        "300|FUNZIONE|LETTURA CHIUSURA FISCALE|NOTOK"}));
  std::uint32_t waited = 0;
  for (std::uint32_t ms : paused_) waited += ms;
  EXPECT_EQ(waited, 30000u);
  int opens = 0;
  for (const std::string& call : FunctionCalls()) opens += call == "OpenDevice(1)";
  EXPECT_EQ(opens, 5 + 1 + 1);
  // No function was repeated, since no reopen succeeded, so no RETRY line appears.
  for (const std::string& line : TraceLines()) EXPECT_EQ(line.find("RETRY"), std::string::npos) << line;
}

// A stop request while the run waits for a lost line ends the run at the next slice of the
// wait, through the interruption path.
TEST_F(RunTest, AStopDuringTheWaitForALostLineEndsTheRunAtOnce) {
  // The first pause raises the stop. The wait is cut into slices of at most 100 ms, so only one
  // slice is taken. The function waiting on the line writes no entry, and the trace ends with the
  // interruption.
  s_.downloads.IVA = s_.downloads.PLU = true;
  driver_.losesLine = {{"GetDeviceVATFile", 1}};
  driver_.reopenFailures = -1;
  onPause_ = [this] { stop_ = true; };
  EXPECT_FALSE(Execute());
  ASSERT_EQ(paused_.size(), 1u);
  EXPECT_LE(paused_[0], 100u);
  EXPECT_TRUE(s_.endMarkerEntries.empty());
  const Lines trace = TraceLines();
  EXPECT_EQ(trace.back(), "STATUS: CONNECTION INTERRUPTED");
}

// A stop request that comes while a function loses its line lets its NOTOK stand: no repeat,
// no wait, the entry written, then the interruption.
TEST_F(RunTest, AStopWhileAFunctionLosesItsLineKeepsItsEntry) {
  // The stop is raised before the call that loses the line: its NOTOK entry is written, no
  // IsPortOpen, reopen or pause follows, and the run is interrupted before PLU.
  s_.downloads.IVA = s_.downloads.PLU = true;
  driver_.losesLine = {{"GetDeviceVATFile", 1}};
  driver_.before = [this](const std::string& name) {
    if (name == "GetDeviceVATFile") stop_ = true;
  };
  EXPECT_FALSE(Execute());
  EXPECT_EQ(FunctionCalls(), (Lines{"SetVatsFilePath(C:\\DATI\\SRW_TOTIVA.TXT)", "GetDeviceVATFile(0)"}));
  EXPECT_EQ(s_.endMarkerEntries, (Lines{"2|REPORT_DOWN|IVA|NOTOK|C:\\DATI\\SRW_TOTIVA.TXT"}));
  EXPECT_TRUE(paused_.empty());
}

TEST_F(RunTest, NoDriverOrFailedSettingsTransferIsAnErrorNotASilentEnd) {
  // Variant 0 has no driver, variant 1 fails SetComParity during the settings transfer, and
  // variant 2 has an empty BAUDRATE. Each must write ERR 02 and never open the port.
  for (int variant = 0; variant < 3; ++variant) {
    s_.errorJournalHandle.reset();
    s_.traceLogHandle.reset();
    files_ = {};
    driver_ = FakeDriver(&files_);
    s_.errorJournalHandle.reset();
    s_.traceLogHandle.reset();
    s_.BAUDRATE = "9600";
    with_driver_ = variant != 0;
    if (variant == 1) driver_.failing = {"SetComParity"};
    if (variant == 2) s_.BAUDRATE = "";
    EXPECT_FALSE(Execute()) << variant;
    s_.errorJournalHandle.reset();
    EXPECT_EQ(ErrorLines(), (Lines{"ERR 02: CONNESSIONE NON AVVENUTA"})) << variant;
    for (const std::string& c : driver_.calls) EXPECT_NE(c, "OpenDevice(1)") << variant;
  }
}

// Work the host asked for and that cannot be done says why in the error journal.
TEST_F(RunTest, RequestsThatCannotBeServedAreExplained) {
  // Each case is work the connection was made for but that cannot be done. The run returns true,
  // AllEntriesOk reports false, and exactly one error line contains the given words.
  struct Case {
    const char* what;
    std::function<void(LauncherState&)> setup;
    const char* words;  // in the one error line
  };
  const Case cases[] = {
      {"-E[UPLOAD] without [UPLOAD] words",
       [](LauncherState& s) { s.forcedMode = s.forceUpload = true; }, "[UPLOAD]"},
      {"DFGENUMSCOINIZ=ABC",
       [](LauncherState& s) {
         s.DFGEDATAINIZ = s.DFGEDATAFINE = "01032024";
         s.DFGENUMSCOINIZ = "ABC";
         s.DFGENUMSCOFINE = "3";
       },
       "DFGENUMSCOINIZ=ABC"},
      {"DFGENUMSCOFINE beyond 16 bits",
       [](LauncherState& s) {
         s.DFGEDATAINIZ = s.DFGEDATAFINE = "01032024";
         s.DFGENUMSCOINIZ = "1";
         s.DFGENUMSCOFINE = "40000";
       },
       "DFGENUMSCOFINE=40000"},
  };
  // The fields the cases set are cleared before each case, since all of them share one fixture.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_.errorJournalHandle.reset();
    s_.traceLogHandle.reset();
    files_ = {};
    s_.forcedMode = s_.forceUpload = false;
    s_.DFGEDATAINIZ = s_.DFGEDATAFINE = s_.DFGENUMSCOINIZ = s_.DFGENUMSCOFINE = "";
    s_.endMarkerEntries.clear();
    c.setup(s_);
    EXPECT_TRUE(Execute()) << "the connection itself was made";
    EXPECT_FALSE(AllEntriesOk(s_));
    s_.errorJournalHandle.reset();
    const Lines errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.words), std::string::npos) << errors[0];
  }
}

TEST_F(RunTest, PrecancellaLogFileEmptiesTheOpenTraceLogWhichKeepsReceivingLines) {
  // PRECANCELLALOGFILE empties the trace log already open. The START CONNECTION line is gone, yet
  // the lines after it still arrive. PRECANCELLAOUTFILE deletes the output file.
  files_.contents[kLog] = "earlier runs\r\n";
  files_.contents["C:\\DATI\\SRW_OUT.TXT"] = "old output";
  s_.options.PRECANCELLALOGFILE = s_.options.PRECANCELLAOUTFILE = true;
  s_.downloads.IVA = true;
  EXPECT_TRUE(Execute());
  EXPECT_FALSE(files_.FileExists("C:\\DATI\\SRW_OUT.TXT"));
  EXPECT_EQ(TraceLines(),
            (Lines{"REPORT_DOWN : IVA = OK  --> File: C:\\DATI\\SRW_TOTIVA.TXT", "STATUS: END CONNECTION"}));

  // Without a trace log the file is simply deleted.
  files_.contents[kLog] = "earlier runs\r\n";
  // Without a trace log, PRECANCELLALOGFILE deletes the log file instead of emptying it.
  s_.options.TRACELOG = false;
  EXPECT_TRUE(Execute());
  EXPECT_FALSE(files_.FileExists(kLog));
}

// The files of downloads whose totals the driver clears are the only place those totals live
// once the register has cleared them: the next run must not destroy them.
TEST_F(RunTest, DownloadsThatClearTotalsKeepTheFilesTheyReplace) {
  // Each of seven runs rewrites the departments file, after the test has put "run N" in it. The
  // earlier file is kept as .1 to .5, the newest first: after run 7, .1 holds "run 6" and .5 holds
  // "run 2", and there is no .6. VAT, which clears nothing, keeps no copies.
  const std::string dep = "C:\\DATI\\SRW_TOTREPARTI.TXT", iva = "C:\\DATI\\SRW_TOTIVA.TXT";
  s_.downloads.REPARTI = s_.downloads.IVA = true;
  files_.contents[dep] = "run 0\r\n";
  files_.contents[iva] = "iva 0\r\n";
  for (int run = 1; run <= 7; ++run) {
    EXPECT_TRUE(Execute()) << run;
    EXPECT_EQ(files_.contents[dep], "GetDeviceDepartmentFile\r\n") << run;
    files_.contents[dep] = "run " + std::to_string(run) + "\r\n";
  }
  // The five latest earlier files, the newest first.
  for (int n = 1; n <= 5; ++n)
    EXPECT_EQ(files_.contents[dep + "." + std::to_string(n)], "run " + std::to_string(7 - n) + "\r\n") << n;
  EXPECT_FALSE(files_.FileExists(dep + ".6"));
  EXPECT_FALSE(files_.FileExists(iva + ".1")) << "a read that clears nothing keeps no copies";

  // An earlier file that cannot be kept: nothing is downloaded, nothing cleared.
  s_.endMarkerEntries.clear();
  s_.downloads.IVA = false;
  // The earlier departments file cannot be renamed. The download is then not made at all and reads
  // NOTOK, with one error line naming the reason.
  files_.unrenamable = {dep};
  driver_.calls.clear();
  EXPECT_TRUE(Execute());
  EXPECT_EQ(FunctionCalls(), Lines{});
  EXPECT_EQ(s_.endMarkerEntries, (Lines{"1|REPORT_DOWN|REPARTI|NOTOK|C:\\DATI\\SRW_TOTREPARTI.TXT"}));
  ExpectOnlyErrorStartingWith("REPARTI: NON ESEGUITO, IL FILE PRECEDENTE NON PUO' ESSERE CONSERVATO: ");
}

// With a conversion the driver clears the totals once its own file is written, before the
// conversion runs: the converted file must be writable before the download starts, and a
// conversion that fails leaves the download's file kept where no later run deletes it.
TEST_F(RunTest, ConvertedDownloadsNeverLoseTheirTotals) {
  const std::string dep = "C:\\DATI\\SRW_TOTREPARTI.TXT", dump = "C:\\DATI\\TMPDUMPSL.TXT";
  s_.downloads.REPARTI = true;
  s_.options.CONVERSIONEOUTPUTINSL = true;

  // The converted destination cannot be written, so the download is refused before any call, since
  // its totals would be cleared by it.
  files_.unwritable = {dep};
  EXPECT_TRUE(Execute());
  EXPECT_EQ(FunctionCalls(), Lines{}) << "no download: its totals would be cleared";
  EXPECT_EQ(s_.endMarkerEntries, (Lines{"1|REPORT_DOWN|REPARTI|NOTOK|C:\\DATI\\SRW_TOTREPARTI.TXT"}));
  ExpectOnlyErrorStartingWith("REPARTI: NON ESEGUITO, FILE NON SCRIVIBILE: C:\\DATI\\SRW_TOTREPARTI.TXT");

  s_.errorJournalHandle.reset();
  s_.traceLogHandle.reset();
  files_ = {};
  s_.endMarkerEntries.clear();
  // The conversion fails on two runs. Each run's dump is kept as a .DUMP.n copy of the
  // destination, the newest as .1, and the error line names where the data went.
  driver_.results["Do_SL_DumpDepartments_Conversion"] = false;
  for (int run = 1; run <= 2; ++run) {
    // run is copied into the hook, so each run writes a different dump and the order of the kept
    // copies can be checked.
    driver_.before = [&, run](const std::string& name) {
      if (name == "Do_SL_DumpDepartments_Conversion") files_.contents[dump] = "dump " + std::to_string(run) + "\r\n";
    };
    EXPECT_TRUE(Execute());
  }
  EXPECT_EQ(s_.endMarkerEntries.back(), "1|REPORT_DOWN|REPARTI|NOTOK|C:\\DATI\\SRW_TOTREPARTI.TXT");
  EXPECT_EQ(files_.contents[dep + ".DUMP.1"], "dump 2\r\n");
  EXPECT_EQ(files_.contents[dep + ".DUMP.2"], "dump 1\r\n");
  s_.errorJournalHandle.reset();
  EXPECT_EQ(ErrorLines().back(), "REPARTI: CONVERSIONE NON RIUSCITA (C:\\DATI\\SRW_TOTREPARTI.TXT), DATI SCARICATI "
                                 "CONSERVATI IN C:\\DATI\\SRW_TOTREPARTI.TXT.DUMP.1");
}

// The department clearing after a department download of the same run failed would clear
// totals that exist nowhere else; the Z report still runs (the register records its closure).
TEST_F(RunTest, ClearingDoesNotFollowAFailedDepartmentDownload) {
  // The failed department download makes the later clearing read NOTOK without calling the driver.
  // The Z report still runs and reads OK.
  s_.downloads.REPARTI = true;
  s_.AZZERAFILEREPARTI = s_.CHIUSURAFISCALE = true;
  driver_.results["GetDeviceDepartmentFile"] = false;
  EXPECT_TRUE(Execute());
  EXPECT_EQ(FunctionCalls(), (Lines{"SetDepartmentsFilePath(C:\\DATI\\SRW_TOTREPARTI.TXT)",
                                    "GetDeviceDepartmentFile(0)", "IsPortOpen()", "DoDeviceFiscalReport()"}));
  EXPECT_EQ(s_.endMarkerEntries, (Lines{"1|REPORT_DOWN|REPARTI|NOTOK|C:\\DATI\\SRW_TOTREPARTI.TXT",
                                        "302|FUNZIONE|AZZERAMENTO FILE REPARTI|NOTOK",
                                        "300|FUNZIONE|LETTURA CHIUSURA FISCALE|OK"}));
  s_.errorJournalHandle.reset();
  EXPECT_EQ(ErrorLines(), (Lines{"AZZERAMENTO FILE REPARTI NON ESEGUITO: SCARICO REPARTI NON RIUSCITO"}));
  // echoError gets every error-journal line, unstamped, so the echoed list equals the journal's
  // lines.
  EXPECT_EQ(echoed_, ErrorLines()) << "every error line reaches standard error too";
}

TEST_F(RunTest, AnUploadThatCannotReadItsFileSaysWhy) {
  // INFILE does not exist in the memory files; the failed transmit is explained with the file that
  // could not be read.
  s_.uploadList = {"ARTICOLI"};
  s_.uploadListFilled = true;
  s_.INFILE = "C:\\DATI\\MANCA.TXT";
  driver_.results["TransmitArticlesFileToEcr"] = false;
  EXPECT_TRUE(Execute());
  EXPECT_EQ(s_.endMarkerEntries, (Lines{"106|REPORT_UP|ARTICOLI|NOTOK|C:\\DATI\\MANCA.TXT"}));
  ExpectOnlyErrorStartingWith("ARTICOLI: FILE DI CARICO NON LEGGIBILE: C:\\DATI\\MANCA.TXT");
}

// Downloads appended to an output file that was to be deleted first would follow the last run's
// records: an output file that cannot be deleted fails the run before any download.
TEST_F(RunTest, AnOutputFileThatCannotBeDeletedFailsTheRunBeforeAnyDownload) {
  // With PRECANCELLAOUTFILE and APPENDOUTFILES, an output file that cannot be deleted stops the
  // run before any download. The run returns false, the file is left unchanged, no entries are
  // written, and the error is ERR 03.
  const std::string out = "C:\\DATI\\SRW_OUT.TXT";
  files_.contents[out] = "2|TOT. IVA|last run\r\n";
  files_.undeletable = {out};
  s_.options.PRECANCELLAOUTFILE = s_.options.APPENDOUTFILES = true;
  s_.downloads.IVA = true;
  EXPECT_FALSE(Execute());
  EXPECT_EQ(files_.contents[out], "2|TOT. IVA|last run\r\n");
  for (const std::string& c : driver_.calls) EXPECT_EQ(c.rfind("GetDeviceVATFile", 0), std::string::npos) << c;
  EXPECT_TRUE(s_.endMarkerEntries.empty());
  s_.errorJournalHandle.reset();
  EXPECT_EQ(ErrorLines(), (Lines{"ERR 03: CONNESSIONE INTERROTTA"}));
}

// A full disk or a failing close at any write loses journal lines but not the run; the end
// marker appears whole or not at all, and no file of it is left behind.
TEST_F(RunTest, DiskFullLosesJournalLinesButNotTheRun) {
  // The sweep arms write and close faults at successive points on a fresh fixture each time. The
  // run must still succeed with its entry intact. EndProgram must either write ENDNOLVA.TXT whole,
  // as the entries followed by ENDNOLVA, or not at all, and leave no other file whose name starts
  // with ENDNOLVA.
  const Lines entries{"2|REPORT_DOWN|IVA|OK|C:\\DATI\\SRW_TOTIVA.TXT"};
  const int met = platform::SweepFileFaults(
      [&](const platform::FileFault& fault) {
        SCOPED_TRACE(fault.Name());
        struct One : RunTest {
          void TestBody() override {}
        } t;
        t.s_.downloads.IVA = true;
        fault.Arm(t.files_);
        EXPECT_TRUE(t.Execute());
        EXPECT_EQ(t.s_.endMarkerEntries, entries);
        RunEnvironment env{t.files_, t.clock_, platform::kWindowsPathStyle, t.view_, &t.driver_};
        // The end program's waits between attempts are skipped rather than slept.
        env.pause = [](std::uint32_t) {};
        const bool ended = EndProgram(t.s_, env);
        EXPECT_EQ(ended, t.files_.FileExists("C:\\DATI\\ENDNOLVA.TXT"));
        if (ended) {
          EXPECT_EQ(t.files_.contents["C:\\DATI\\ENDNOLVA.TXT"], entries[0] + "\r\nENDNOLVA\r\n");
        }
        for (const auto& [path, text] : t.files_.contents) {
          if (path == "C:\\DATI\\ENDNOLVA.TXT") continue;
          EXPECT_EQ(path.rfind("C:\\DATI\\ENDNOLVA", 0), std::string::npos) << "left behind: " << path;
        }
        // A write fault armed at the very first write makes every writer fail, so no end marker
        // can appear.
        if (fault.kind == platform::FileFault::kWrite && fault.after == 0) {
          EXPECT_FALSE(ended) << "every writer fails at once";
        }
        // The lambda returns t.files_.injected, and the count SweepFileFaults returns must exceed
        // two.
        return t.files_.injected;
      },
      {platform::FileFault::kWrite, platform::FileFault::kClose});
  EXPECT_GT(met, 2);
}

}  // namespace
}  // namespace zuv::launcher
