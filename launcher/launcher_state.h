#pragma once
// LauncherState: everything one process of the launcher knows, from start-up to EndProgram.
// Start-up fills it, the configuration reader overwrites it key by key, the run reads and
// partly consumes it, and the journal writers keep their files in it. Fields that carry the
// value of a configuration key are named after the key.
//
// Texts are held in the ANSI code page (Windows-1252) exactly as read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/path_style.h"

namespace zuv::launcher {

// The downloads selected by the [DOWNLOAD] TIPODATI lines, one per data-type word.
struct DownloadSelections {
  bool TOTALIFISCALI = false;  // fiscal totals
  bool IVA = false;            // VAT rates
  bool PLU = false;            // internal PLUs
  bool REPARTI = false;        // departments
  bool OPERATORI = false;      // operators
  bool PAGAMENTI = false;      // payments
  bool ARTICOLI = false;       // articles
  bool ARTICOLI_PER = false;   // period articles
  bool DINAMICI = false;       // dynamic data ("TUTTI" sets this and STATICI)
  bool STATICI = false;        // static data
};

// The [CONFIGURAZIONE] options.
struct ConfigOptions {
  bool ELIMINACHECKDIGITEAN = false;
  bool MOSTRADATIINEUROCENT = false;
  bool PRECANCELLALOGFILE = false;
  bool PRECANCELLAOUTFILE = false;
  bool PRECANCELLAFILEARTICOLI = false;
  bool DATAORASUNOMEFILE = false;
  bool TRACELOG = false;
  bool APPENDOUTFILES = false;
  bool ATTESAOKMANUALE = false;  // manual mode: wait in the window for the user
  bool CONVERSIONEOUTPUTINSL = false;
  bool CONVERSIONEINPUTDASL = false;
  bool CONVERSIONEOUTPUTINVOLA = false;
  bool CONVERSIONEINPUTDAVOLA = false;
};

struct LauncherState {
  // Paths: folders without trailing separator.
  std::string programDir;
  std::string dataDir;
  std::string configFilePath;

  // Identity of the driver library, as it reports it.
  std::string deviceVersion;
  std::string deviceType;
  std::int16_t deviceCode = 0;

  // Command-line values.
  std::string cmdFunctions;  // "-E[" value, upper case
  bool forceFiscalClosure = false;
  bool forceUpload = false;
  bool forceDownload = false;
  bool forcedMode = false;   // any of the three force flags
  std::string cmdInFile;     // "-I["; emptied when the run uses it
  std::string cmdOutFile;    // "-O["; emptied when the run uses it
  std::int16_t cmdPort = 0;  // "-P["; 0 = none

  // Serial parameters: start from the driver's defaults, then the configuration file.
  std::int16_t COM = 0;
  std::string BAUDRATE;  // decimal text
  std::string PARITY;
  std::string DATABIT;   // decimal text
  std::string STOPBIT;   // decimal text
  bool USB = false;

  // Register identity. NUMECR is empty while no NUMECR line was read.
  std::string ECR;
  std::string MODEL;
  std::string NUMECR;

  // Files of the [IOFILES] section, and the launcher's own trace log.
  std::string INFILE;
  std::string OUTFILE;
  std::string ERRFILE;
  std::string LOGFILE;
  std::string FISCFILE;
  std::string traceLogPath;

  ConfigOptions options;

  // Function selections.
  DownloadSelections downloads;
  std::vector<std::string> uploadList;  // [UPLOAD] TIPODATI words in file order
  bool uploadListFilled = false;        // false: the next [UPLOAD] word starts a new list
  bool AZZERAFILEREPARTI = false;
  bool LETTURACHIUSURAFISCALE = false;
  bool CHIUSURAFISCALE = false;

  // Electronic-journal range.
  std::string DFGEDATAINIZ;
  std::string DFGEDATAFINE;
  std::string DFGENUMSCOINIZ;
  std::string DFGENUMSCOFINE;

  // The configuration file as read: why it could not be read (empty when it was read whole),
  // and warnings about values it holds (path values the comment rule left unusable). A run
  // writes them to the error journal; one with configError set does not connect.
  std::string configError;
  std::vector<std::string> configWarnings;

  // Journals the launcher keeps open; null while not open.
  std::unique_ptr<platform::TextWriter> traceLogHandle;
  std::unique_ptr<platform::TextWriter> errorJournalHandle;
  // Result lines for the end-marker file, in the order the functions ran.
  std::vector<std::string> endMarkerEntries;
};

// Upper case as the ANSI code page Windows-1252 has it: ASCII letters and the accented
// letters (à -> À, š -> Š, ÿ -> Ÿ, ...); every other byte, NUL included, is kept.
std::string UpperCase(std::string_view text);

// True when value, upper-cased, is exactly "SI", "1", "YES" or "TRUE". No trimming: "SI " is
// false.
bool ParseYesNo(std::string_view value);

// The part of path up to and including its last folder separator; a path without separator
// gives the path followed by a separator.
std::string FolderOfPath(std::string_view path, const platform::PathStyle& style);

// The numeric test of configuration values and command-line switches: a decimal number as
// the Italian regional settings write it ("9600", "8,0", " 3 "), blanks around it allowed.
// Returns its value, or nothing when text is not such a number.
std::optional<double> NumericValue(std::string_view text);

// value rounded to the nearest integer (halves to even), or nothing when that falls outside
// the 16-bit range.
std::optional<std::int16_t> ToInt16(double value);

// text without any of the character ch.
std::string RemoveAll(std::string_view text, char ch);

}  // namespace zuv::launcher
