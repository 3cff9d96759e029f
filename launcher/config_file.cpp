/*
 * Parses the launcher's key-per-line configuration text into LauncherState, and clears the per-run
 * selections between reads. ElaboraFileConfig opens the file within a size bound and looks for a
 * byte-order mark on the first line. It converts UTF-8 lines one at a time, or UTF-16 text all at
 * once, to Windows-1252, and hands every line to one ConfigReader. ConfigReader keeps the current
 * section from line to line and sorts each line into header, comment or key line. It cuts the
 * value at a comment and sends it to a per-section handler that writes state fields. [IOFILES]
 * values follow the PathStyle for letter case, separator and comment handling, and ones left
 * unusable add warnings.
 */
#include "launcher/config_file.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "common/cp1252.h"
#include "common/input_bounds.h"

namespace zuv::launcher {
namespace {

// The section the reader is in. kNolvacnf is also the starting section, so key lines before any
// header land in it and are ignored.
enum class Section {
  kNolvacnf,
  kTipoEcr,
  kParametriEcr,
  kOpzioniEcr,
  kIoFiles,
  kConfigurazione,
  kDownload,
  kUpload,
  kMacro,
  kFunzioni,
  kGiornaleElettronico,
};

// Pairs the exact bracketed header text with its section for the lookup in Header.
struct SectionName {
  std::string_view header;
  Section section;
};

// Headers are compared exactly: "[iofiles]" is not a section.
constexpr SectionName kSections[] = {
    {"[NOLVACNF]", Section::kNolvacnf},
    {"[TIPOECR]", Section::kTipoEcr},
    {"[PARAMETRIECR]", Section::kParametriEcr},
    {"[OPZIONIECR]", Section::kOpzioniEcr},
    {"[IOFILES]", Section::kIoFiles},
    {"[CONFIGURAZIONE]", Section::kConfigurazione},
    {"[DOWNLOAD]", Section::kDownload},
    {"[UPLOAD]", Section::kUpload},
    {"[MACRO]", Section::kMacro},
    {"[FUNZIONI]", Section::kFunzioni},
    {"[GIORNALEELETTRONICO]", Section::kGiornaleElettronico},
};

// Only blanks (spaces) are trimmed, never TAB characters.
std::string_view TrimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

std::string_view TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return s.substr(0, e);
}

std::string_view Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

bool IsAcceptedBaudRate(double v) {
  // Compares the parsed number against a fixed list of seven rates. The caller refuses anything
  // else, 19200 included, and BAUDRATE keeps its earlier text.
  return v == 1200 || v == 2400 || v == 4800 || v == 9600 || v == 38400 || v == 57600 || v == 115200;
}

std::string TwoDigits(int v) {
  char buf[16];
  // %02d pads a one-digit value with a leading zero, so 5 gives "05".
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Today as DDMMYYYY.
std::string TodayDdMmYyyy(const platform::Clock& clock) {
  platform::LocalDateTime now = clock.Now();
  char year[16];
  std::snprintf(year, sizeof year, "%04d", now.year);
  // Day, then month, then the year padded to four digits: day 7 and month 9 give "0709" followed
  // by the year.
  return TwoDigits(now.day) + TwoDigits(now.month) + year;
}

// Writes straight into the referenced LauncherState, so state, clock and style must outlive it. It
// keeps section_ between calls, so lines must be fed in file order.
class ConfigReader {
 public:
  ConfigReader(LauncherState& state, const platform::Clock& clock, const platform::PathStyle& style)
      : s_(state), clock_(clock), style_(style) {}

  // Only the very first character decides. A leading blank makes a line neither header nor
  // comment, so " [IOFILES]" is dropped for lacking "=", while "   COM = 3" is still a key line.
  void Line(std::string_view line) {
    if (!line.empty() && line.front() == '[') {
      Header(line);
      return;
    }
    // A leading apostrophe makes the whole line a comment even when it holds "=", so "'COM=4" sets
    // nothing.
    if (!line.empty() && line.front() == '\'') return;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    KeyLine(line, eq);
  }

 private:
  // Cutting after the first "]" lets "[IOFILES]]x" and "[PARAMETRIECR] ' serial" match. Without
  // "]" the whole line is compared and matches nothing. An unknown header leaves section_
  // unchanged, so its keys count in the previous section.
  void Header(std::string_view line) {
    std::size_t close = line.find(']');
    std::string_view header = close == std::string_view::npos ? line : line.substr(0, close + 1);
    for (const auto& s : kSections)
      if (header == s.header) section_ = s.section;
  }

  void KeyLine(std::string_view line, std::size_t eq) {
    // Blanks around the key are trimmed and it is upper-cased, so " com " and "COM" are the same
    // key.
    std::string key = UpperCase(Trim(line.substr(0, eq)));
    // Only [IOFILES] values get the path treatment. The same key names in another section reach no
    // handler.
    const bool path_value = section_ == Section::kIoFiles;

    // The value is the text after the first "=", up to a comment. "'" starts a comment; when
    // there is none, "/" does (except in path values where "/" is the folder separator).
    std::string_view raw = line.substr(eq + 1);
    std::size_t comment = raw.find('\'');
    // With slash_starts_comment false, only [IOFILES] keeps its "/". Every other section still
    // cuts at "/" in both styles, as "DATABIT=8/bits" giving 8 shows.
    if (comment == std::string_view::npos && (!path_value || style_.slash_starts_comment))
      comment = raw.find('/');
    // Trailing blanks and anything from a TAB on are dropped only when a comment was cut. An uncut
    // value keeps its trailing blanks, so "ECR=E1   " stores "E1   ".
    if (comment != std::string_view::npos) {
      raw = TrimRight(raw.substr(0, comment));
      std::size_t tab = raw.find('\t');
      if (tab != std::string_view::npos) raw = TrimRight(raw.substr(0, tab));
    }
    // Leading blanks always go, so "COM = 3" yields "3".
    raw = TrimLeft(raw);

    if (path_value) {
      std::string value = style_.upper_case_paths ? UpperCase(raw) : std::string(raw);
      // Quotes and TABs are removed anywhere in the value, not only at its ends. "C:\E", a TAB,
      // ".TXT" becomes "C:\E.TXT".
      value = RemoveAll(RemoveAll(value, '"'), '\t');
      value = std::string(TrimRight(value));
      if (const std::string* path = IoFile(key, value)) {
        // comment indexes raw before any trimming, so eq + 1 + comment is where the comment
        // character sits in line, and the rest starts one place further.
        const bool cut = comment != std::string_view::npos;
        CheckPathValue(line, value, cut ? line[eq + 1 + comment] : '\0',
                       cut ? line.substr(eq + 2 + comment) : std::string_view(), *path);
      }
      return;
    }
    // Non-path values are upper-cased before dispatch, so handlers compare against upper-case
    // words such as "OGGI" or "TUTTI".
    std::string value = UpperCase(raw);
    switch (section_) {
      case Section::kTipoEcr: TipoEcr(key, value); break;
      case Section::kParametriEcr: ParametriEcr(key, value); break;
      case Section::kConfigurazione: Configurazione(key, value); break;
      // Both sections read only TIPODATI, and each such line adds one word instead of replacing a
      // value.
      case Section::kDownload: if (key == "TIPODATI") Download(value); break;
      case Section::kUpload: if (key == "TIPODATI") Upload(value); break;
      case Section::kFunzioni: Funzioni(key, value); break;
      case Section::kGiornaleElettronico: Giornale(key, value); break;
      // VERSIONE, [OPZIONIECR] and [MACRO] keys are accepted and have no effect.
      case Section::kNolvacnf:
      case Section::kOpzioniEcr:
      case Section::kIoFiles:
      case Section::kMacro: break;
    }
  }

  void TipoEcr(const std::string& key, const std::string& value) {
    if (key == "ECR") {
      // Quotes are removed wherever they occur, so a quoted "Q", quote, "7" becomes Q7.
      s_.ECR = RemoveAll(value, '"');
    } else if (key == "MODEL") {
      s_.MODEL = RemoveAll(value, '"');
    } else if (key == "NUMECR") {
      // A value NumericValue rejects stores "1" instead of keeping the earlier NUMECR. An accepted
      // value is stored as the text written.
      s_.NUMECR = NumericValue(value) ? value : "1";
    }
  }

  void ParametriEcr(const std::string& key, const std::string& value) {
    if (key == "USB") {
      s_.USB = ParseYesNo(value);
    } else if (key == "COM") {
      // COM changes only when the value is numeric and ToInt16 accepts it. The tests show "3,6"
      // stored as 4 and 99999 refused.
      if (auto v = NumericValue(value))
        if (auto port = ToInt16(*v)) s_.COM = *port;
    } else if (key == "BAUDRATE") {
      if (auto v = NumericValue(value); v && IsAcceptedBaudRate(*v)) s_.BAUDRATE = value;
    } else if (key == "PARITY") {
      if (value.empty()) return;
      // Only the first letter counts. N keeps the whole word ("NONE"). D or O gives "O", and P or
      // E gives "E". Any other letter leaves PARITY as it was.
      char first = value.front();
      if (first == 'N') {
        s_.PARITY = value;
      } else if (first == 'D' || first == 'O') {
        s_.PARITY = "O";
      } else if (first == 'P' || first == 'E') {
        s_.PARITY = "E";
      }
    } else if (key == "DATABIT") {
      // Data bits must be 7 or 8 and stop bits 1 or 2. The stored value is the text as written.
      if (auto v = NumericValue(value); v && (*v == 7 || *v == 8)) s_.DATABIT = value;
    } else if (key == "STOPBIT") {
      if (auto v = NumericValue(value); v && (*v == 1 || *v == 2)) s_.STOPBIT = value;
    }
  }

  // A path value that the comment rule leaves unusable is kept as read, with a warning: a
  // drive without folder ("Z:" from "Z:/tmp/out.txt", "Z:OUT.TXT"), which the data folder would
  // take as a file name, a value that a "/" cut to nothing ("/tmp/out.txt"), or one that a
  // comment cut to a folder without file name ("C:\OUT\/x.txt"). comment_char:
  // the character that started a comment, or NUL; rest: the text after it; path: what the key
  // was set to.
  void CheckPathValue(std::string_view line, const std::string& value, char comment_char, std::string_view rest,
                      const std::string& path) {
    // Only the backslash style has drives. The test looks at value, not path, so "Z:" warns even
    // though IoFile stored it as a name in the data folder, and on POSIX a colon never warns.
    const bool drive_only = style_.separator == '\\' && value.find(':') != std::string::npos &&
                            value.find(style_.separator) == std::string::npos;
    // The warning needs text after the "/", so a bare "OUTFILE=/" quietly takes the default.
    const bool emptied = value.empty() && comment_char == '/' && !Trim(rest).empty();
    // no_name counts only when a comment was cut, so a value that merely ends in the separator,
    // "C:\LOG\", draws no warning.
    const bool no_name = comment_char != '\0' && !value.empty() && value.back() == style_.separator;
    if (!drive_only && !emptied && !no_name) return;
    std::string warning = "File di configurazione: " + s_.configFilePath + " --> [IOFILES] " +
                          std::string(Trim(line)) + " --> PERCORSO NON UTILIZZABILE";
    if (comment_char == '/') warning += " (\"/\" inizia un commento: separare le cartelle con \"\\\")";
    // Names the path actually stored, or "nessun file" when INFILE ended up empty.
    warning += ", usato: " + (path.empty() ? std::string("nessun file") : path);
    s_.configWarnings.push_back(std::move(warning));
  }

  // Sets the [IOFILES] key's field from value; returns that field, or null for another key.
  const std::string* IoFile(const std::string& key, const std::string& value) {
    const char sep = style_.separator;
    auto in_data_dir = [&](const std::string& name) { return s_.dataDir + sep + name; };
    // The rule for OUTFILE, ERRFILE, LOGFILE and FISCFILE: empty gives the default name in the
    // data folder, and a value without the separator is a name in the data folder. Anything else
    // is used as is. On POSIX, "C:\F.TXT" has no "/" and so ends up under the data folder.
    auto path_or = [&](const char* default_name) {
      if (value.empty()) return in_data_dir(default_name);
      if (value.find(sep) == std::string::npos) return in_data_dir(value);
      return value;
    };
    if (key == "INFILE") {
      // Unlike the others, an empty INFILE stays empty instead of taking a default name.
      s_.INFILE = !value.empty() && value.find(sep) == std::string::npos ? in_data_dir(value) : value;
      return &s_.INFILE;
    }
    // The assignment yields the field itself, so the returned pointer refers to the stored path.
    if (key == "OUTFILE") return &(s_.OUTFILE = path_or("SRW_OUT.TXT"));
    if (key == "ERRFILE") return &(s_.ERRFILE = path_or("SRW_ERR.TXT"));
    if (key == "LOGFILE") return &(s_.LOGFILE = path_or("SRW_LOG.TXT"));
    if (key == "FISCFILE") return &(s_.FISCFILE = path_or("SRW_FISC.TXT"));
    return nullptr;
  }

  void Configurazione(const std::string& key, const std::string& value) {
    ConfigOptions& o = s_.options;
    struct Option {
      std::string_view key;
      bool ConfigOptions::*field;
    };
    // Maps each option name to a bool member of ConfigOptions. A key that is not listed matches no
    // row and changes nothing.
    static constexpr Option kOptions[] = {
        {"ELIMINACHECKDIGITEAN", &ConfigOptions::ELIMINACHECKDIGITEAN},
        {"MOSTRADATIINEUROCENT", &ConfigOptions::MOSTRADATIINEUROCENT},
        {"PRECANCELLALOGFILE", &ConfigOptions::PRECANCELLALOGFILE},
        {"PRECANCELLAOUTFILE", &ConfigOptions::PRECANCELLAOUTFILE},
        {"PRECANCELLAFILEARTICOLI", &ConfigOptions::PRECANCELLAFILEARTICOLI},
        {"DATAORASUNOMEFILE", &ConfigOptions::DATAORASUNOMEFILE},
        {"TRACELOG", &ConfigOptions::TRACELOG},
        {"APPENDOUTFILES", &ConfigOptions::APPENDOUTFILES},
        {"ATTESAOKMANUALE", &ConfigOptions::ATTESAOKMANUALE},
        {"CONVERSIONEOUTPUTINSL", &ConfigOptions::CONVERSIONEOUTPUTINSL},
        {"CONVERSIONEINPUTDASL", &ConfigOptions::CONVERSIONEINPUTDASL},
        {"CONVERSIONEOUTPUTINVOLA", &ConfigOptions::CONVERSIONEOUTPUTINVOLA},
        {"CONVERSIONEINPUTDAVOLA", &ConfigOptions::CONVERSIONEINPUTDAVOLA},
    };
    for (const auto& option : kOptions)
      if (key == option.key) o.*option.field = ParseYesNo(value);
  }

  // Known words only set flags, never clear them, so words add up until ResetSelections. TUTTI
  // sets DINAMICI and STATICI but none of the single data kinds. Unknown words do nothing.
  void Download(const std::string& word) {
    DownloadSelections& d = s_.downloads;
    if (word == "TOTALIFISCALI") d.TOTALIFISCALI = true;
    else if (word == "IVA") d.IVA = true;
    else if (word == "PLU") d.PLU = true;
    else if (word == "REPARTI") d.REPARTI = true;
    else if (word == "OPERATORI") d.OPERATORI = true;
    else if (word == "PAGAMENTI") d.PAGAMENTI = true;
    else if (word == "ARTICOLI") d.ARTICOLI = true;
    else if (word == "ARTICOLI_PER") d.ARTICOLI_PER = true;
    else if (word == "TUTTI") d.DINAMICI = d.STATICI = true;
    else if (word == "DINAMICI") d.DINAMICI = true;
    else if (word == "STATICI") d.STATICI = true;
  }

  // The first word read while the list is not filled replaces whatever the list held, so a
  // reload after ResetSelections starts the list afresh.
  void Upload(const std::string& word) {
    // Empty words are skipped. Unknown words are kept in the list.
    if (word.empty()) return;
    if (!s_.uploadListFilled) {
      s_.uploadList.assign(1, word);
      s_.uploadListFilled = true;
    } else {
      s_.uploadList.push_back(word);
    }
  }

  void Funzioni(const std::string& key, const std::string& value) {
    if (key == "AZZERAFILEREPARTI") s_.AZZERAFILEREPARTI = ParseYesNo(value);
    else if (key == "LETTURACHIUSURAFISCALE") s_.LETTURACHIUSURAFISCALE = ParseYesNo(value);
    else if (key == "CHIUSURAFISCALE") s_.CHIUSURAFISCALE = ParseYesNo(value);
  }

  void Giornale(const std::string& key, const std::string& value) {
    // OGGI and TODAY take the clock's date. A value NumericValue accepts is stored as written.
    // Anything else, such as "IERI" or a date with dashes, leaves the field unchanged.
    auto date = [&](std::string& field) {
      if (value == "OGGI" || value == "TODAY") {
        field = TodayDdMmYyyy(clock_);
      } else if (NumericValue(value)) {
        field = value;
      }
    };
    if (key == "DFGEDATAINIZ") date(s_.DFGEDATAINIZ);
    else if (key == "DFGEDATAFINE") date(s_.DFGEDATAFINE);
    else if (key == "DFGENUMSCOINIZ") s_.DFGENUMSCOINIZ = value;
    else if (key == "DFGENUMSCOFINE") s_.DFGENUMSCOFINE = value;
  }

  LauncherState& s_;
  const platform::Clock& clock_;
  const platform::PathStyle& style_;
  // ElaboraFileConfig builds a new reader for each file, so every read starts in kNolvacnf and
  // lines before the first header set nothing.
  Section section_ = Section::kNolvacnf;
};

// Splits text into lines as the text reader does (CR LF, a lone CR and a lone LF each end a
// line; a last line without line end counts) and hands each to config.
void FeedLines(ConfigReader& config, std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    config.Line(text.substr(0, end));
    // With no further line end, the rest was the last line. After a final line end the remainder
    // is empty and the loop stops, so no extra empty line is fed.
    if (end == std::string_view::npos) break;
    // CR LF counts as one line end, and a lone CR or LF counts as one byte. "A\r\nB" and "A\rB"
    // both give A, then B.
    const std::size_t next = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    text.remove_prefix(next);
  }
}

std::string Undecodable(const std::string& path, const char* form, const std::string& problem) {
  return "File di configurazione: " + path + " --> TESTO NON CONVERTIBILE (" + form + ", " + problem + ")";
}

}  // namespace

bool ElaboraFileConfig(LauncherState& state, platform::Files& files, const platform::Clock& clock,
                       const platform::PathStyle& style, std::string* error) {
  const std::string path = state.configFilePath;
  std::string cause;
  // Nothing in state changes before this succeeds. A refused or non-regular file returns with its
  // cause, and even the old warnings stay.
  auto reader = platform::ValueOrError(files.OpenReadBounded(path, kMaxConfigFileBytes), &cause);
  if (!reader) {
    if (error) *error = "File di configurazione: " + path + " --> NON LEGGIBILE (" + cause + ")";
    return false;
  }
  // Warnings are cleared only after a successful open, so after a read they describe that file
  // alone.
  state.configWarnings.clear();
  ConfigReader config(state, clock, style);
  std::string line;
  bool utf8 = false;
  std::size_t number = 0;
  while (reader->ReadLine(&line)) {
    // Only the first line can carry a byte-order mark. mark receives its length in bytes.
    if (++number == 1) {
      std::size_t mark = 0;
      const std::optional<cp1252::UnicodeForm> form = cp1252::ByteOrderMark(line, &mark);
      if (form == cp1252::UnicodeForm::kUtf16Le || form == cp1252::UnicodeForm::kUtf16Be) {
        // UTF-16 line ends are not single bytes: the whole file is decoded first.
        reader.reset();
        std::string bytes, text, problem;
        if (!platform::TakeValue(files.ReadBytes(path, kMaxConfigFileBytes), &bytes, &cause)) {
          if (error) *error = "File di configurazione: " + path + " --> ERRORE DI LETTURA (" + cause + ")";
          return false;
        }
        if (!cp1252::FromUnicodeExact(std::string_view(bytes).substr(mark), *form, &text, &problem)) {
          if (error) *error = Undecodable(path, "UTF-16", problem);
          return false;
        }
        FeedLines(config, text);
        return true;
      }
      if (form == cp1252::UnicodeForm::kUtf8) {
        utf8 = true;
        // Removing the mark lets a header right after it be recognised.
        line.erase(0, mark);
      }
    }
    if (utf8) {
      // A UTF-8 character never holds a CR or LF byte: the lines are those of the text.
      std::string text, problem;
      // number lets a conversion problem name its line, as "riga 2" in the tests.
      if (!cp1252::FromUnicodeExact(line, cp1252::UnicodeForm::kUtf8, &text, &problem, number)) {
        if (error) *error = Undecodable(path, "UTF-8", problem);
        return false;
      }
      config.Line(text);
    } else {
      config.Line(line);
    }
  }
  // ReadLine returns false both at end of file and on failure, and only error() tells the two
  // apart. Lines read before a failure stay applied.
  if (!reader->error().empty()) {
    if (error) *error = "File di configurazione: " + path + " --> ERRORE DI LETTURA (" + reader->error() + ")";
    return false;
  }
  return true;
}

// Only uploadListFilled is cleared, not uploadList, so Upload's next word replaces the whole list.
// In forced mode cmdInFile, cmdOutFile and cmdPort are kept.
void ResetSelections(LauncherState& state) {
  if (state.forcedMode) {
    if (!state.forceFiscalClosure) state.AZZERAFILEREPARTI = false;
    if (!state.forceUpload) state.uploadListFilled = false;
    if (!state.forceDownload) state.downloads = DownloadSelections{};
  } else {
    state.AZZERAFILEREPARTI = false;
    state.uploadListFilled = false;
    state.downloads = DownloadSelections{};
    state.cmdInFile.clear();
    state.cmdOutFile.clear();
    state.cmdPort = 0;
  }
  state.CHIUSURAFISCALE = false;
  state.LETTURACHIUSURAFISCALE = false;
  state.DFGEDATAINIZ.clear();
  state.DFGEDATAFINE.clear();
  state.DFGENUMSCOINIZ.clear();
  state.DFGENUMSCOFINE.clear();
}

}  // namespace zuv::launcher
