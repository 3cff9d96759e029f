#include "launcher/run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/input_bounds.h"
#include "launcher/config_file.h"
#include "launcher/journals.h"

namespace zuv::launcher {
namespace {

using Ops = DriverOperations;

// A step of the run failed: the run goes to its interruption path.
struct RunInterrupted {};

// Earlier versions of a download file kept beside it (path.1 the newest).
constexpr int kKeptCopies = 5;

// A function that failed because the line was lost is repeated at most this many times, each
// once the line is back.
constexpr int kLineLostRepeats = 2;
// Getting a lost line back: OpenDevice at once, then after each of these waits (30 s in all).
// A line that is not back by then is given up for the rest of the run: the later functions
// that lose it try once more, without waiting.
constexpr std::uint32_t kReopenWaitsMs[] = {2000, 4000, 8000, 16000};
// The waits are cut into slices of this length, between which a stop request ends the run and
// the window repaints.
constexpr std::uint32_t kWaitSliceMs = 100;
// The most of a file that a repeat rolls back (an appended download or error file).
constexpr std::size_t kRollBackLimit = std::size_t{256} << 20;

// Register family codes as bit sets: the SL family is 0, 2 and 3, VOLA is 4.
constexpr unsigned Family(int code) { return 1u << code; }
constexpr unsigned kSlFamily = Family(0) | Family(2) | Family(3);
// The SL conversion of a periodic articles download applies to family codes 0 and 3 only.
constexpr unsigned kSlFamilyForPeriodicArticles = Family(0) | Family(3);
constexpr unsigned kVolaFamily = Family(4);

bool InFamily(unsigned set, std::int16_t code) { return code >= 0 && code < 16 && ((set >> code) & 1u); }

using FileConversion = bool (*)(Ops&, const std::string& in, const std::string& out, bool append);

struct Conversion {
  FileConversion convert = nullptr;
  unsigned families = 0;
};

// One download: the rows run in table order, each when its selection is set.
struct DownloadRow {
  bool (*selected)(const DownloadSelections&);
  const char* fileName;  // beside OUTFILE; null: the folder of OUTFILE, also when appending
  PathSetter setter;
  const char* label;     // null: the dynamic/static row, whose label and code follow the selection
  int code;
  bool (*call)(Ops&, const LauncherState&);
  Conversion sl;         // after a successful download, with CONVERSIONEOUTPUTINSL
  Conversion vola;       // after a successful download, with CONVERSIONEOUTPUTINVOLA
  bool takesCmdOutFile;  // the -O[ file, used by the first such row of a run
  bool clearsTotals;     // the driver clears the table's totals on the register once its file is written
};

bool Append(const LauncherState& s) { return s.options.APPENDOUTFILES; }

bool SlDumpDepartments(Ops& d, const std::string& in, const std::string& out, bool a) {
  return d.Do_SL_DumpDepartments_Conversion(in, out, a);
}
bool SlInternalPlu(Ops& d, const std::string& in, const std::string& out, bool a) {
  return d.Do_SL_InternalPlu_Conversion(in, out, a);
}
bool SlDumpArticles(Ops& d, const std::string& in, const std::string& out, bool a) {
  return d.Do_SL_DumpArticles_Conversion(in, out, a);
}
bool VolaDumpPeriodArticles(Ops& d, const std::string& in, const std::string& out, bool a) {
  return d.Do_VOLA_DumpPeriodArticles_Conversion(in, out, a);
}

constexpr DownloadRow kDownloads[] = {
    {[](const DownloadSelections& s) { return s.DINAMICI || s.STATICI; }, nullptr,
     &Ops::SetFiscalDataFilePath, nullptr, 0,
     [](Ops& d, const LauncherState& s) {
       return d.GetDeviceAllData(s.downloads.DINAMICI, s.downloads.STATICI, Append(s));
     },
     {}, {}, false, false},
    {[](const DownloadSelections& s) { return s.TOTALIFISCALI; }, "SRW_TOTFISCALI.TXT",
     &Ops::SetFiscalDataFilePath, "TOTALI_FISCALI", 0,
     [](Ops& d, const LauncherState& s) { return d.GetDeviceFiscalData(Append(s)); }, {}, {}, false, false},
    {[](const DownloadSelections& s) { return s.IVA; }, "SRW_TOTIVA.TXT", &Ops::SetVatsFilePath, "IVA", 2,
     [](Ops& d, const LauncherState& s) { return d.GetDeviceVATFile(Append(s)); }, {}, {}, false, false},
    {[](const DownloadSelections& s) { return s.REPARTI; }, "SRW_TOTREPARTI.TXT",
     &Ops::SetDepartmentsFilePath, "REPARTI", 1,
     [](Ops& d, const LauncherState& s) { return d.GetDeviceDepartmentFile(Append(s)); },
     {SlDumpDepartments, kSlFamily}, {}, false, true},
    {[](const DownloadSelections& s) { return s.PLU; }, "SRW_TOTPLU.TXT", &Ops::SetPluFilePath, "PLU", 6,
     [](Ops& d, const LauncherState& s) { return d.GetDevicePluFile(Append(s)); },
     {SlInternalPlu, kSlFamily}, {}, false, true},
    {[](const DownloadSelections& s) { return s.PAGAMENTI; }, "SRW_TOTPAGAMENTI.TXT",
     &Ops::SetPaymentsFilePath, "PAGAMENTI", 3,
     [](Ops& d, const LauncherState& s) { return d.GetDevicePaymentsFile(Append(s)); }, {}, {}, false, false},
    {[](const DownloadSelections& s) { return s.OPERATORI; }, "SRW_TOTOPERATORI.TXT",
     &Ops::SetOperatorsFilePath, "OPERATORI", 4,
     [](Ops& d, const LauncherState& s) { return d.GetDeviceOperatorsFile(Append(s)); }, {}, {}, false, false},
    {[](const DownloadSelections& s) { return s.ARTICOLI; }, "SRW_ARTICOLI.TXT",
     &Ops::SetArticlesDataFilePath, "ARTICOLI", 6,
     [](Ops& d, const LauncherState& s) { return d.DownloadArticlesFileFromEcr(s.NUMECR, Append(s)); },
     {SlDumpArticles, kSlFamily}, {VolaDumpPeriodArticles, kVolaFamily}, true, true},
    {[](const DownloadSelections& s) { return s.ARTICOLI_PER; }, "SRW_ARTICOLI_PER.TXT",
     &Ops::SetArticlesDataFilePath, "ARTICOLI", 6,
     [](Ops& d, const LauncherState& s) { return d.DownloadPeriodicArticlesFileFromEcr(s.NUMECR, Append(s)); },
     {SlDumpArticles, kSlFamilyForPeriodicArticles}, {VolaDumpPeriodArticles, kVolaFamily}, true, true},
};

using UploadConversion = bool (*)(Ops&, const std::string& word, const std::string& in, const std::string& out);

// One data-type word of the upload list.
struct UploadRow {
  const char* word;
  const char* defaultFile;  // in the data folder, when INFILE is empty
  int code;                 // the end-marker code is 100 + this
  bool (*send)(Ops&, const LauncherState&, const std::string& file);
  UploadConversion sl;      // family codes 0, 2, 3 with CONVERSIONEINPUTDASL
  UploadConversion vola;    // family code 4 with CONVERSIONEINPUTDAVOLA
};

bool SlLoadArticles(Ops& d, const std::string&, const std::string& in, const std::string& out) {
  return d.Do_SL_LoadArticles_Conversion(in, out, false);
}
bool SlLoadGeneric(Ops& d, const std::string& word, const std::string& in, const std::string& out) {
  return d.Do_SL_LoadGeneric_Conversion(word, in, out, false);
}
bool VolaLoadArticles(Ops& d, const std::string&, const std::string& in, const std::string& out) {
  return d.Do_VOLA_LoadArticles_Conversion(in, out, false);
}
// VOLA has no load conversion for these words: their upload file goes through the periodic
// articles dump conversion.
bool VolaDumpConversionForUpload(Ops& d, const std::string&, const std::string& in, const std::string& out) {
  return d.Do_VOLA_DumpPeriodArticles_Conversion(in, out, false);
}

template <const char* kType>
bool SendGeneric(Ops& d, const LauncherState&, const std::string& file) {
  return d.TransmitGenericFileToEcr(kType, file);
}
constexpr char kReparti[] = "REPARTI";
constexpr char kPlu[] = "PLU";
constexpr char kIva[] = "IVA";
constexpr char kGenerico[] = "GENERICO";

constexpr UploadRow kUploads[] = {
    {"ARTICOLI", "LOAD_ARTICOLI.TXT", 6,
     [](Ops& d, const LauncherState& s, const std::string& file) {
       return d.TransmitArticlesFileToEcr(file, s.NUMECR, s.options.PRECANCELLAFILEARTICOLI);
     },
     SlLoadArticles, VolaLoadArticles},
    {"REPARTI", "LOAD_REPARTI.TXT", 1, SendGeneric<kReparti>, SlLoadGeneric, VolaDumpConversionForUpload},
    {"IVA", "LOAD_IVA.TXT", 2, SendGeneric<kIva>, SlLoadGeneric, VolaDumpConversionForUpload},
    {"PLU", "LOAD_PLU.TXT", 6, SendGeneric<kPlu>, SlLoadGeneric, VolaDumpConversionForUpload},
    {"GENERICO", "LOAD_GENERICO.TXT", 90, SendGeneric<kGenerico>, SlLoadGeneric, VolaDumpConversionForUpload},
};

// Characters start..start+count-1 (1-based) of text, as far as it reaches.
std::string Mid(const std::string& text, std::size_t start, std::size_t count) {
  if (start - 1 >= text.size()) return {};
  return text.substr(start - 1, count);
}

// DDMMYYYY -> YYYYMMDD.
std::string YearMonthDay(const std::string& ddmmyyyy) {
  return Mid(ddmmyyyy, 5, 4) + Mid(ddmmyyyy, 3, 2) + Mid(ddmmyyyy, 1, 2);
}

// At least four digits, as "0000" formats a number.
std::string FourDigits(std::int16_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%04d", value < 0 ? "-" : "", value < 0 ? -value : value);
  return buf;
}

// A receipt number as the driver takes it, a 16-bit integer; nothing for any other text.
std::optional<std::int16_t> ReceiptNumber(const std::string& text) {
  const std::optional<double> value = NumericValue(text);
  if (!value) return std::nullopt;
  return ToInt16(*value);
}

class Run {
 public:
  Run(LauncherState& state, RunEnvironment& env, const FunctionEnded& functionEnded)
      : s_(state), env_(env), functionEnded_(functionEnded) {}

  bool Execute(bool testOnlyConnection) {
    if (!TransferSettings()) {
      // Without this the host would find only "ENDNOLVA" and take the run for a success.
      ShowStatus(s_, env_, "Device non connesso");
      WriteTraceLine(s_, env_, "STATUS: CONNECTION FAILURE");
      WriteErrorLine(s_, env_, "ERR 02: CONNESSIONE NON AVVENUTA");
      return false;
    }
    try {
      return Connect(testOnlyConnection);
    } catch (const RunInterrupted&) {
    } catch (const DriverCallFailed&) {
    }
    if (opened_) {
      try {
        env_.driver->CloseDevice();
      } catch (const DriverCallFailed&) {
      }
    }
    env_.view.EnableExecute(true);
    ShowStatus(s_, env_, "Connessione Interrotta");
    WriteTraceLine(s_, env_, "STATUS: CONNECTION INTERRUPTED");
    WriteErrorLine(s_, env_, "ERR 03: CONNESSIONE INTERROTTA");
    return false;
  }

 private:
  // The driver, for one more call; a stop request ends the run here (throws RunInterrupted).
  Ops& DriverUnlessStopped() {
    if (env_.stopRequested()) throw RunInterrupted{};
    return *env_.driver;
  }

  std::string InDataDir(const std::string& name) const { return s_.dataDir + env_.style.separator + name; }

  // A link goes as a link, also one that leads nowhere.
  void DeleteIfExists(const std::string& path) {
    std::string error;
    if (!platform::OkOrError(env_.files.DeleteIfPresent(path), &error)) throw RunInterrupted{};
  }

  bool TransferSettings() {
    if (!env_.driver) return false;
    const std::optional<double> baud = NumericValue(s_.BAUDRATE);
    const std::optional<double> data_bits = NumericValue(s_.DATABIT);
    const std::optional<double> stop_bits = NumericValue(s_.STOPBIT);
    if (!baud || !data_bits || !stop_bits) return false;
    const double baud_rounded = std::nearbyint(*baud);
    if (!(baud_rounded >= std::numeric_limits<std::int32_t>::min() &&
          baud_rounded <= std::numeric_limits<std::int32_t>::max()))
      return false;
    const std::optional<std::int16_t> data16 = ToInt16(*data_bits), stop16 = ToInt16(*stop_bits);
    if (!data16 || !stop16) return false;
    try {
      Ops& d = *env_.driver;
      d.SetComBaudRate(static_cast<std::int32_t>(baud_rounded));
      d.SetComDataBit(*data16);
      d.SetComParity(s_.PARITY);
      d.SetComStopBit(*stop16);
      d.SetClientUSBActive(s_.USB);
      d.SetEcrModel(s_.MODEL);
      d.SetEcrType(s_.ECR);
      d.SetShowDataInEuroCent(s_.options.MOSTRADATIINEUROCENT);
      d.SetEliminaCheckDigit(s_.options.ELIMINACHECKDIGITEAN);
      const bool stamped = s_.options.DATAORASUNOMEFILE;
      if (!s_.INFILE.empty()) d.SetInputFilePath(s_.INFILE);
      if (!s_.LOGFILE.empty()) d.SetLogFilePath(s_.LOGFILE);
      if (!s_.ERRFILE.empty()) d.SetErrorFilePath(s_.ERRFILE);
      if (!s_.OUTFILE.empty())
        d.SetOutputFilePath(stamped ? StampedFileName(s_.OUTFILE, env_.clock) : s_.OUTFILE);
      driverErrorFile_ = s_.ERRFILE;
      if (!s_.ERRFILE.empty() && stamped) {
        driverErrorFile_ = StampedFileName(s_.ERRFILE, env_.clock);
        d.SetErrorFilePath(driverErrorFile_);
      }
      const std::string log =
          !s_.LOGFILE.empty() && stamped ? StampedFileName(s_.LOGFILE, env_.clock) : s_.LOGFILE;
      d.SetLogFilePath(log);
      s_.traceLogPath = log;
    } catch (const DriverCallFailed&) {
      return false;
    }
    return true;
  }

  bool Connect(bool testOnlyConnection) {
    // Preparation.
    bool connected = false;
    if (s_.forcedMode) ResetSelections(s_);
    DeleteIfExists(InDataDir("TMPDUMPSL.TXT"));
    DeleteIfExists(InDataDir("TMPDUMPVOLA.TXT"));
    DeleteIfExists(InDataDir("TMPLOADCONV.TXT"));
    if (s_.options.TRACELOG && !s_.traceLogHandle) {
      std::string error;
      s_.traceLogHandle = platform::ValueOrError(env_.files.OpenWrite(s_.traceLogPath, platform::WriteMode::kAppend), &error);
    }
    env_.view.EnableExecute(false);
    if (s_.cmdPort > 0) s_.COM = s_.cmdPort;

    // Connection.
    opened_ = DriverUnlessStopped().OpenDevice(s_.COM);
    if (!opened_) {
      env_.view.ShowMatr("Status = 0");
      ShowStatus(s_, env_, "Device non connesso");
      WriteTraceLine(s_, env_, "STATUS: CONNECTION FAILURE");
      WriteErrorLine(s_, env_, "ERR 02: CONNESSIONE NON AVVENUTA");
    } else {
      const std::int16_t status = DriverUnlessStopped().GetDeviceStatus();
      env_.view.Refresh();
      if (status == 6) {
        env_.view.ShowMatr("Status = 6");
        ShowStatus(s_, env_, "Chiave Ecr in posizione errata");
        WriteTraceLine(s_, env_, "STATUS: CHIAVE ECR IN POSIZIONE ERRATA");
        WriteErrorLine(s_, env_, "ERR 01: CHIAVE ECR IN POSIZIONE ERRATA");
      } else if (status == 5) {
        env_.view.ShowMatr("Status = 5");
        ShowStatus(s_, env_, "Device non connesso");
        WriteTraceLine(s_, env_, "STATUS: CONNECTION FAILURE");
        WriteErrorLine(s_, env_, "ERR 02: CONNESSIONE NON AVVENUTA");
      } else {
        const std::string matr = DriverUnlessStopped().ReadDeviceMatr();
        env_.view.ShowMatr(matr);
        if (!matr.empty()) {
          WriteTraceLine(s_, env_, "STATUS: START CONNECTION");
          connected = true;
          ShowStatus(s_, env_, testOnlyConnection ? "Connessione avvenuta" : "Trasferimento Dati In Corso ..");
        }
      }
    }

    bool result = false;
    if (testOnlyConnection) {
      env_.view.EnableExecute(true);
      if (opened_) {
        DriverUnlessStopped().CloseDevice();
        opened_ = false;
        result = connected;
      }
      return result;
    }

    env_.view.Refresh();
    if (opened_ && connected) PerformFunctions();
    if (opened_) {
      DriverUnlessStopped().CloseDevice();
      opened_ = false;
      result = connected;
    }
    ShowStatus(s_, env_, "Connessione Terminata");
    WriteTraceLine(s_, env_, "STATUS: END CONNECTION");
    env_.view.EnableExecute(true);
    return result;
  }

  // One function's driver call. When it returns false because the line was lost (the driver
  // no longer holds it open: IsPortOpen false; a refusal leaves it open) and the line comes
  // back, it is made again, at most kLineLostRepeats times, each repeat announced in the trace
  // log before the function's result line. The files an attempt appends to (the driver's
  // error file, and appended, the download file) are rolled back to their size before it, so
  // that they read as if the function had run once.
  bool CallRepeatingOnLostLine(const std::function<bool(Ops&)>& call, const std::string& appended = {}) {
    std::vector<KeptSize> kept;
    for (const std::string& path : {driverErrorFile_, appended}) {
      if (path.empty() || std::any_of(kept.begin(), kept.end(), [&](const KeptSize& k) { return k.path == path; }))
        continue;
      if (std::optional<KeptSize> size = SizeOf(path)) kept.push_back(*size);
    }
    for (int repeat = 1;; ++repeat) {
      const bool ok = call(DriverUnlessStopped());
      // A stop request that came meanwhile lets the function's result stand.
      if (ok || repeat > kLineLostRepeats || env_.stopRequested() || env_.driver->IsPortOpen()) return ok;
      if (!LineBack()) return false;
      for (const KeptSize& k : kept) RollBack(k);
      WriteTraceLine(s_, env_, "STATUS: LINE LOST, RETRY " + std::to_string(repeat));
    }
  }

  // A lost line opened again: OpenDevice at once, then after each wait of kReopenWaitsMs; only
  // once without waiting when the run gave the line up before. A stop request during a wait
  // ends the run (RunInterrupted).
  bool LineBack() {
    if (DriverUnlessStopped().OpenDevice(s_.COM)) return true;
    if (lineGivenUp_) return false;
    for (std::uint32_t wait : kReopenWaitsMs) {
      WaitUnlessStopped(wait);
      if (DriverUnlessStopped().OpenDevice(s_.COM)) return true;
    }
    lineGivenUp_ = true;
    return false;
  }

  void WaitUnlessStopped(std::uint32_t ms) {
    for (std::uint32_t waited = 0; waited < ms; waited += kWaitSliceMs) {
      DriverUnlessStopped();
      env_.view.Refresh();
      env_.pause(std::min(kWaitSliceMs, ms - waited));
    }
    DriverUnlessStopped();
  }

  struct KeptSize {
    std::string path;
    std::optional<std::size_t> size;  // none: there was no file
  };
  // Nothing for a file that cannot be read (or is larger than kRollBackLimit): it is left as
  // the attempts leave it.
  std::optional<KeptSize> SizeOf(const std::string& path) {
    if (!env_.files.FileExists(path)) return KeptSize{path, std::nullopt};
    zuv::StatusOr<std::string> bytes = env_.files.ReadBytes(path, kRollBackLimit);
    if (!bytes.ok()) return std::nullopt;
    return KeptSize{path, bytes->size()};
  }
  // Cuts what the failed attempt appended to the file (a file it made goes). A file that cannot
  // be read or rewritten keeps its lines: a repeat then adds its own after them.
  void RollBack(const KeptSize& kept) {
    if (!kept.size) {
      if (env_.files.FileExists(kept.path))
        zuv::IgnoreError(env_.files.DeleteIfPresent(kept.path), "the repeat's lines follow the failed attempt's");
      return;
    }
    zuv::StatusOr<std::string> bytes = env_.files.ReadBytes(kept.path, kRollBackLimit);
    if (!bytes.ok() || bytes->size() <= *kept.size) return;
    zuv::StatusOr<std::unique_ptr<platform::TextWriter>> out = env_.files.OpenWrite(kept.path, platform::WriteMode::kTruncate);
    if (!out.ok()) return;
    (*out)->Write(std::string_view(*bytes).substr(0, *kept.size));
    (*out)->Close();
  }

  void Journal(int code, const char* name, const std::string& label, bool ok, const std::string& path) {
    TraceResult(s_, env_, name, label, ok, path);
    AddEndMarkerEntry(s_, code, name, label, ok, path);
    if (functionEnded_ && !s_.endMarkerEntries.empty()) functionEnded_(s_.endMarkerEntries.back());
  }

  void PerformFunctions() {
    if (s_.options.PRECANCELLAOUTFILE) DeleteIfExists(s_.OUTFILE);
    if (s_.options.PRECANCELLALOGFILE) EmptyLogFile();
    Downloads();
    Uploads();
    Functions();
    ElectronicJournal();
  }

  // The log file goes; when it is the open trace log, it is emptied instead, so that the
  // trace log keeps receiving the lines of the rest of the run.
  void EmptyLogFile() {
    if (s_.traceLogHandle && s_.traceLogPath == s_.LOGFILE) {
      s_.traceLogHandle->Close();
      std::string error;
      s_.traceLogHandle = platform::ValueOrError(env_.files.OpenWrite(s_.LOGFILE, platform::WriteMode::kTruncate), &error);
      return;
    }
    DeleteIfExists(s_.LOGFILE);
  }

  void Downloads() {
    const std::string folder = FolderOfPath(s_.OUTFILE, env_.style);
    const bool append = s_.options.APPENDOUTFILES;
    for (const DownloadRow& row : kDownloads) {
      if (!row.selected(s_.downloads)) continue;
      std::string label = row.label ? row.label : "";
      int code = row.code;
      if (!row.label) {
        const bool dynamic = s_.downloads.DINAMICI, statics = s_.downloads.STATICI;
        label = dynamic && statics ? "TUTTI" : dynamic ? "DINAMICI" : "STATICI";
        code = dynamic && statics ? 99 : dynamic ? 97 : 98;
      }
      std::string path;
      if (!row.fileName) {
        path = folder;
      } else if (row.takesCmdOutFile && !s_.cmdOutFile.empty()) {
        path = s_.cmdOutFile;
        s_.cmdOutFile.clear();
      } else {
        path = append ? s_.OUTFILE : folder + row.fileName;
      }
      FileConversion conversion = nullptr;
      std::string target = path;
      if (row.sl.convert && s_.options.CONVERSIONEOUTPUTINSL && InFamily(row.sl.families, s_.deviceCode)) {
        conversion = row.sl.convert;
        target = InDataDir("TMPDUMPSL.TXT");
      } else if (row.vola.convert && s_.options.CONVERSIONEOUTPUTINVOLA &&
                 InFamily(row.vola.families, s_.deviceCode)) {
        conversion = row.vola.convert;
        target = InDataDir("TMPDUMPVOLA.TXT");
      }
      // A download that clears the register's totals must find its file safe before it starts:
      // the earlier file it would overwrite is kept, and the converted file can be written.
      std::string why;
      const char* refused = nullptr;
      if (row.clearsTotals && !append && !KeepEarlierFile(path, &why))
        refused = "IL FILE PRECEDENTE NON PUO' ESSERE CONSERVATO";
      else if (conversion && !Writable(path, &why))
        refused = "FILE NON SCRIVIBILE";
      bool downloaded = false, ok = false;
      if (refused) {
        WriteErrorLine(s_, env_, label + ": NON ESEGUITO, " + refused + ": " + why);
      } else {
        (DriverUnlessStopped().*row.setter)(target);
        ShowStatus(s_, env_, label);
        downloaded = ok = CallRepeatingOnLostLine([&](Ops& d) { return row.call(d, s_); },
                                                  append && row.fileName ? target : std::string());
        if (ok && conversion) {
          ok = conversion(DriverUnlessStopped(), target, path, append);
          if (!ok && row.clearsTotals) KeepUnconverted(label, target, path);
        }
      }
      if (!downloaded && row.setter == &Ops::SetDepartmentsFilePath) departmentsDownloadFailed_ = true;
      Journal(code, "REPORT_DOWN", label, ok, path);
    }
  }

  // The earlier content of a download file is renamed to path + ".1" before the download
  // overwrites it; the copies already there move up one number, and the one numbered
  // kKeptCopies goes. Nothing to do when path holds no file or an empty one. False, with *why,
  // when the earlier file could not be renamed.
  bool KeepEarlierFile(const std::string& path, std::string* why) {
    if (!env_.files.FileExists(path)) return true;
    {
      std::string error;
      std::unique_ptr<platform::TextReader> in = platform::ValueOrError(env_.files.OpenRead(path), &error);
      std::string line;
      if (in && !in->ReadLine(&line) && in->error().empty()) return true;  // empty: nothing to keep
    }
    return KeepAside(path, path, why);
  }

  // Renames from to base + ".1", after moving base + ".1" ... to the next number up. Nothing is
  // replaced: a copy that could not move keeps its place, and when ".1" is still taken the rename
  // of from fails.
  bool KeepAside(const std::string& from, const std::string& base, std::string* why) {
    zuv::IgnoreError(env_.files.DeleteFile(base + "." + std::to_string(kKeptCopies)), "a copy that cannot go keeps its place");
    for (int n = kKeptCopies - 1; n >= 1; --n) {
      const std::string older = base + "." + std::to_string(n);
      if (env_.files.FileExists(older)) zuv::IgnoreError(env_.files.Rename(older, base + "." + std::to_string(n + 1)), "a copy that cannot move keeps its place");
    }
    return platform::OkOrError(env_.files.Rename(from, base + ".1"), why);
  }

  // True when a file can be made at path: its folder exists and allows it, and path is not a
  // folder. Nothing is left behind.
  bool Writable(const std::string& path, std::string* why) {
    return platform::OkOrError(env_.files.OpenForReplace(path).status(), why);
  }

  // A conversion failed after the download had cleared the totals: the download's own file is
  // the only place its records exist, and the next run would delete it. It is kept in the data
  // folder under the converted file's name + ".DUMP.1" (earlier ones numbered up) and named in
  // the error journal.
  void KeepUnconverted(const std::string& label, const std::string& dump, const std::string& path) {
    const std::string base = InDataDir(path.substr(FolderOfPath(path, env_.style).size()) + ".DUMP");
    std::string why;
    if (KeepAside(dump, base, &why))
      WriteErrorLine(s_, env_, label + ": CONVERSIONE NON RIUSCITA (" + path + "), DATI SCARICATI CONSERVATI IN " +
                                   base + ".1");
    else
      WriteErrorLine(s_, env_, label + ": CONVERSIONE NON RIUSCITA (" + path + "), DATI SCARICATI IN " + dump +
                                   " (" + why + ")");
  }

  void Uploads() {
    if (!s_.uploadListFilled && !s_.forceUpload) return;
    if (!s_.cmdInFile.empty()) {
      s_.INFILE = s_.cmdInFile;
      s_.cmdInFile.clear();
    }
    if (s_.uploadList.empty()) {
      // -E[UPLOAD] with a configuration that names nothing to send.
      WriteErrorLine(s_, env_,
                     "UPLOAD richiesto (-E[UPLOAD]) ma la sezione [UPLOAD] del file di configurazione non ha "
                     "righe TIPODATI: nessun dato inviato");
      Journal(100, "REPORT_UP", "", false, s_.INFILE);
      return;
    }
    const std::size_t count = s_.INFILE.empty() ? std::min<std::size_t>(1, s_.uploadList.size())
                                                : s_.uploadList.size();
    for (std::size_t n = 0; n < count; ++n) {
      const std::string word = UpperCase(s_.uploadList[n]);
      const UploadRow* row = nullptr;
      for (const UploadRow& r : kUploads)
        if (word == r.word) row = &r;
      if (!row) continue;
      std::string input;
      if (s_.INFILE.empty())
        input = InDataDir(row->defaultFile);
      else
        input = s_.INFILE.find(env_.style.separator) == std::string::npos ? InDataDir(s_.INFILE) : s_.INFILE;
      const std::string temp = InDataDir(std::string("TMPLOADCONV").append(std::to_string(n)).append(".TXT"));
      DeleteIfExists(temp);
      bool ok = true;
      std::string file = input;
      if (s_.options.CONVERSIONEINPUTDASL && InFamily(kSlFamily, s_.deviceCode)) {
        ok = row->sl(DriverUnlessStopped(), word, input, temp);
        file = temp;
      } else if (s_.options.CONVERSIONEINPUTDAVOLA && InFamily(kVolaFamily, s_.deviceCode)) {
        ok = row->vola(DriverUnlessStopped(), word, input, temp);
        file = temp;
      }
      std::string label;
      int code = 0;
      if (ok) {
        label = word;
        ShowStatus(s_, env_, label);
        ok = CallRepeatingOnLostLine([&](Ops& d) { return row->send(d, s_, file); });
        code = row->code;
        std::string why;
        if (!ok && !platform::OkOrError(env_.files.OpenReadBounded(file, kMaxLoadFileBytes).status(), &why))  // the driver's NOTOK does not say why
          WriteErrorLine(s_, env_, word + ": FILE DI CARICO NON LEGGIBILE: " + why);
      }
      Journal(100 + code, "REPORT_UP", label, ok, file);
    }
  }

  void Functions() {
    if (s_.AZZERAFILEREPARTI) {
      if (departmentsDownloadFailed_) {
        // The totals this run could not download would be lost.
        WriteErrorLine(s_, env_, "AZZERAMENTO FILE REPARTI NON ESEGUITO: SCARICO REPARTI NON RIUSCITO");
        Journal(302, "FUNZIONE", "AZZERAMENTO FILE REPARTI", false, "");
      } else {
        ShowStatus(s_, env_, "AZZERAMENTO FILE REPARTI");
        const bool ok = CallRepeatingOnLostLine([](Ops& d) { return d.DoDeviceClearFileReparti(false); });
        Journal(302, "FUNZIONE", "AZZERAMENTO FILE REPARTI", ok, "");
      }
    }
    if (s_.LETTURACHIUSURAFISCALE) {
      if (!s_.FISCFILE.empty()) DriverUnlessStopped().SetAzzFiscFilePath(s_.FISCFILE);
      ShowStatus(s_, env_, "LETTURA CHIUSURA FISCALE");
      const bool ok = CallRepeatingOnLostLine([](Ops& d) { return d.DoDeviceReadFiscalReport(false); });
      Journal(301, "FUNZIONE", "LETTURA CHIUSURA FISCALE", ok, s_.FISCFILE);
    }
    if (s_.CHIUSURAFISCALE || s_.forceFiscalClosure) {
      ShowStatus(s_, env_, "LETTURA CHIUSURA FISCALE");
      const bool ok = CallRepeatingOnLostLine([](Ops& d) { return d.DoDeviceFiscalReport(); });
      Journal(300, "FUNZIONE", "LETTURA CHIUSURA FISCALE", ok, "");
    }
  }

  void ElectronicJournal() {
    const std::string& first = s_.DFGEDATAINIZ;
    const std::string& last = s_.DFGEDATAFINE;
    if (!(NumericValue(first).value_or(0) > 1000000 && NumericValue(last).value_or(0) > 1000000)) return;
    std::string path = FolderOfPath(s_.OUTFILE, env_.style) + "DFGE_" + YearMonthDay(first) + "_" +
                       YearMonthDay(last);
    if (s_.DFGENUMSCOINIZ.empty() || s_.DFGENUMSCOFINE.empty()) {
      ShowStatus(s_, env_, "DGFE_X_DATE");
      const bool ok = CallRepeatingOnLostLine([&](Ops& d) { return d.GetDeviceDGFE_forDates(first, last); });
      Journal(200, "REPORT_DGFE", "DGFE_X_DATE", ok, path + ".txt");
      return;
    }
    const std::optional<std::int16_t> from_number = ReceiptNumber(s_.DFGENUMSCOINIZ);
    const std::optional<std::int16_t> to_number = ReceiptNumber(s_.DFGENUMSCOFINE);
    if (!from_number || !to_number) {
      // Nothing is asked of the register; the rest of the run goes on.
      const std::string bad = !from_number ? "DFGENUMSCOINIZ=" + s_.DFGENUMSCOINIZ : "DFGENUMSCOFINE=" + s_.DFGENUMSCOFINE;
      WriteErrorLine(s_, env_,
                     "REPORT_DGFE DGFE_DATE_NUMSCONTR: " + bad +
                         " non e' un numero di scontrino (intero da -32768 a 32767): giornale non scaricato");
      Journal(201, "REPORT_DGFE", "DGFE_DATE_NUMSCONTR", false, "");
      return;
    }
    const std::int16_t from = *from_number, to = *to_number;
    ShowStatus(s_, env_, "DGFE_DATE_NUMSCONTR");
    const bool ok =
        CallRepeatingOnLostLine([&](Ops& d) { return d.GetDeviceDGFE_forDatesNumSco(first, last, from, to); });
    path += '_';
    path += FourDigits(from);
    path += '_';
    path += FourDigits(to);
    path += ".txt";
    Journal(201, "REPORT_DGFE", "DGFE_DATE_NUMSCONTR", ok, path);
  }

  LauncherState& s_;
  RunEnvironment& env_;
  const FunctionEnded& functionEnded_;
  bool opened_ = false;
  bool departmentsDownloadFailed_ = false;
  bool lineGivenUp_ = false;        // a lost line did not come back within kReopenWaitsMs
  std::string driverErrorFile_;     // the error file the driver appends to
};

}  // namespace

bool ExecuteConnection(bool testOnlyConnection, LauncherState& state, RunEnvironment& env) {
  return ExecuteConnection(testOnlyConnection, state, env, FunctionEnded());
}

bool ExecuteConnection(bool testOnlyConnection, LauncherState& state, RunEnvironment& env,
                       const FunctionEnded& functionEnded) {
  return Run(state, env, functionEnded).Execute(testOnlyConnection);
}

}  // namespace zuv::launcher
