/*
 * Checks a job request's JSON body and turns it into a JobRequest, then writes the configuration
 * text a run reads. ParseJobRequest caps the size and parses the JSON, then Read walks the fields.
 * Any broken rule throws a Failure from whatever depth it is found; the top level catches it as a
 * RequestError, with 400 for a wrong shape or type and 422 for a value out of range. The canonical
 * text (the body without "wait") is what gets stored, and JobRequestFromCanonical parses it again
 * later.
 */
#include "service/job_request.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "common/cp1252.h"

namespace zuv::service {
namespace {

using nlohmann::json;

// The [DOWNLOAD] TIPODATI words the run knows.
constexpr std::array kDownloadWords = {"TOTALIFISCALI", "IVA",          "PLU",   "REPARTI",  "OPERATORI", "PAGAMENTI",
                                       "ARTICOLI",      "ARTICOLI_PER", "TUTTI", "DINAMICI", "STATICI"};
// The [UPLOAD] TIPODATI words the run knows.
constexpr std::array kUploadWords = {"ARTICOLI", "REPARTI", "IVA", "PLU", "GENERICO"};

// An exact, case-sensitive match: "iva" is not "IVA".
template <std::size_t N>
bool OneOf(const std::array<const char*, N>& words, const std::string& word) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

template <std::size_t N>
std::string Listed(const std::array<const char*, N>& words) {
  std::string out;
  for (const char* w : words) out += (out.empty() ? "" : ", ") + std::string(w);
  return out;
}

// A value as the client wrote it, for messages; long ones are cut.
std::string Shown(const json& value) {
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 80) text = text.substr(0, 77) + "...";
  return text;
}

// Wrapping RequestError in its own type keeps the catch in ParseJobRequest from catching any other
// exception.
struct Failure {
  RequestError error;
};

[[noreturn]] void Fail(int status, std::string message) { throw Failure{{status, std::move(message)}}; }

// Every numeric type is named "a number".
const char* TypeName(json::value_t type) {
  switch (type) {
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::null: return "null";
    default: return "a number";
  }
}

void NeedType(const json& value, json::value_t type, const std::string& field) {
  // When an integer is asked for, only integer JSON numbers pass (signed or unsigned), so 1.0 or
  // 1.5 fail. Every other type must match exactly.
  const bool number = type == json::value_t::number_integer;
  const bool ok = number ? value.is_number_integer() : value.type() == type;
  if (!ok)
    Fail(400, "field \"" + field + "\" must be " + (number ? std::string("an integer") : TypeName(type)) + ", not " +
                  Shown(value));
}

// where holds the path prefix, for example "uploads[0].", so the message names the full field,
// such as "uploads[0].colour".
void OnlyKnownFields(const json& object, std::initializer_list<const char*> known, const std::string& where) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; }))
      Fail(400, "unknown field \"" + where + key + "\"");
  }
}

// 2024 and 2000 are leap years; 1900 and 2023 are not.
bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A calendar date YYYY-MM-DD, as DDMMYYYY; refuses anything else.
std::string CalendarDate(const json& value, const std::string& field) {
  NeedType(value, json::value_t::string, field);
  const std::string text = value.get<std::string>();
  int y = 0, m = 0, d = 0;
  // The shape test requires exactly 10 characters, dashes at positions 4 and 7 and nothing but
  // digits and dashes; only then does sscanf read the three numbers.
  const bool shape = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                     std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); }) &&
                     std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is range-checked before kDays[m - 1] is read. Example: "2024-02-29" passes because
  // February has 28 + 1 days in 2024 and gives "29022024", while "2023-02-29" fails.
  if (!shape || y < 1900 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0))
    Fail(422, "field \"" + field + "\": " + Shown(value) + " is not a calendar date YYYY-MM-DD");
  return text.substr(8, 2) + text.substr(5, 2) + text.substr(0, 4);
}

// Text for a register file: one line, convertible to Windows-1252.
void CheckLine(const std::string& text, const std::string& field) {
  // A line break would split one upload line into two.
  if (text.find_first_of("\r\n") != std::string::npos) Fail(422, "field \"" + field + "\": a line holds a line break");
  std::string out, problem;
  // Only the check matters here, so out is discarded. FromUnicodeExact fails on any character
  // Windows-1252 cannot hold, and its problem text is converted to UTF-8 for the message.
  if (!cp1252::FromUnicodeExact(text, cp1252::UnicodeForm::kUtf8, &out, &problem))
    Fail(422, "field \"" + field + "\": " + Shown(json(text)) + " cannot be written in Windows-1252 (" +
                  cp1252::ToUtf8(problem) + ")");
}

JobRequest Read(const json& body) {
  if (!body.is_object()) Fail(400, "the body must be a JSON object, not " + Shown(body));
  // Unknown top-level fields are refused before any field's value is checked.
  OnlyKnownFields(body, {"id", "downloads", "uploads", "z_report", "x_report", "clear_departments", "journal", "sl", "wait"},
                  "");
  JobRequest r;
  if (body.contains("id")) {
    NeedType(body["id"], json::value_t::string, "id");
    r.taskId = body["id"].get<std::string>();
    // The limit counts bytes, not characters.
    if (r.taskId.empty() || r.taskId.size() > kMaxTaskIdBytes)
      Fail(422, "field \"id\": " + Shown(body["id"]) + " must hold 1 to " + std::to_string(kMaxTaskIdBytes) + " bytes");
  }
  if (body.contains("downloads")) {
    NeedType(body["downloads"], json::value_t::array, "downloads");
    std::size_t n = 0;
    for (const json& word : body["downloads"]) {
      const std::string field = "downloads[" + std::to_string(n++) + "]";
      NeedType(word, json::value_t::string, field);
      const std::string w = word.get<std::string>();
      if (!OneOf(kDownloadWords, w))
        Fail(422, "field \"" + field + "\": unknown table " + Shown(word) + " (known: " + Listed(kDownloadWords) + ")");
      // Duplicates are dropped while first-seen order is kept: ["IVA","PLU","IVA"] gives IVA, PLU.
      if (std::find(r.downloads.begin(), r.downloads.end(), w) == r.downloads.end()) r.downloads.push_back(w);
    }
  }
  if (body.contains("uploads")) {
    NeedType(body["uploads"], json::value_t::array, "uploads");
    // The run sends one upload file: a job carries at most one table.
    if (body["uploads"].size() > 1)
      Fail(422, "field \"uploads\": a job sends one table, not " + std::to_string(body["uploads"].size()));
    std::size_t n = 0;
    for (const json& item : body["uploads"]) {
      const std::string at = "uploads[" + std::to_string(n++) + "]";
      NeedType(item, json::value_t::object, at);
      OnlyKnownFields(item, {"table", "lines", "file"}, at + ".");
      if (!item.contains("table")) Fail(400, "field \"" + at + ".table\" is missing");
      NeedType(item["table"], json::value_t::string, at + ".table");
      UploadItem u;
      u.table = item["table"].get<std::string>();
      if (!OneOf(kUploadWords, u.table))
        Fail(422, "field \"" + at + ".table\": unknown table " + Shown(item["table"]) + " (known: " + Listed(kUploadWords) +
                      ")");
      // Both present or both absent is an error; exactly one of "lines" and "file" is needed.
      if (item.contains("lines") == item.contains("file"))
        Fail(400, "field \"" + at + "\" needs either \"lines\" or \"file\"");
      if (item.contains("lines")) {
        NeedType(item["lines"], json::value_t::array, at + ".lines");
        std::size_t k = 0;
        for (const json& line : item["lines"]) {
          const std::string field = at + ".lines[" + std::to_string(k++) + "]";
          NeedType(line, json::value_t::string, field);
          CheckLine(line.get<std::string>(), field);
          u.lines.push_back(line.get<std::string>());
        }
      } else {
        NeedType(item["file"], json::value_t::string, at + ".file");
        u.file = item["file"].get<std::string>();
        if (!IsPlainFileName(u.file))
          Fail(422, "field \"" + at + ".file\": " + Shown(item["file"]) +
                        " is not a plain file name (letters, digits, '.', '_', '-'; no folders)");
      }
      r.uploads.push_back(std::move(u));
    }
  }
  auto flag = [&](const char* name, bool* out) {
    // An absent flag keeps the JobRequest default.
    if (!body.contains(name)) return;
    NeedType(body[name], json::value_t::boolean, name);
    *out = body[name].get<bool>();
  };
  flag("z_report", &r.zReport);
  flag("x_report", &r.xReport);
  flag("clear_departments", &r.clearDepartments);
  // "sl" alone does not count as asking for something in the check below.
  flag("sl", &r.sl);
  if (body.contains("journal")) {
    const json& j = body["journal"];
    NeedType(j, json::value_t::object, "journal");
    OnlyKnownFields(j, {"from", "to", "first", "last"}, "journal.");
    if (!j.contains("from") || !j.contains("to")) Fail(400, "field \"journal\" needs \"from\" and \"to\"");
    JournalRange range;
    range.from = CalendarDate(j["from"], "journal.from");
    range.to = CalendarDate(j["to"], "journal.to");
    // first and last come together or not at all; each must be an integer 1..32767, and name[0]
    // picks the field to set.
    if (j.contains("first") != j.contains("last")) Fail(400, "field \"journal\" needs both \"first\" and \"last\", or neither");
    if (j.contains("first")) {
      for (const char* name : {"first", "last"}) {
        const std::string field = std::string("journal.") + name;
        NeedType(j[name], json::value_t::number_integer, field);
        const auto v = j[name].get<long long>();
        if (v < 1 || v > 32767) Fail(422, "field \"" + field + "\": " + Shown(j[name]) + " is not a receipt number 1..32767");
        (name[0] == 'f' ? range.first : range.last) = static_cast<int>(v);
      }
    }
    r.journal = range;
  }
  if (body.contains("wait")) {
    if (!body["wait"].is_number()) Fail(400, "field \"wait\" must be a number, not " + Shown(body["wait"]));
    r.wait = body["wait"].get<double>();
    // A wait of 0 means the answer comes at once.
    if (!(r.wait >= 0 && r.wait <= kMaxWaitSeconds))
      Fail(422, "field \"wait\": " + Shown(body["wait"]) + " is not 0.." + std::to_string(int(kMaxWaitSeconds)) + " seconds");
  }
  if (r.downloads.empty() && r.uploads.empty() && !r.zReport && !r.xReport && !r.clearDepartments && !r.journal)
    Fail(422, "the job asks for nothing: give \"downloads\", \"uploads\", \"z_report\", \"x_report\", "
              "\"clear_departments\" or \"journal\"");
  // nlohmann::json keeps object keys sorted, so key order and spacing in the client's body do not
  // change the canonical text: {"z_report":true,"id":"a"} and {"id":"a","z_report":true} dump
  // alike.
  json kept = body;
  kept.erase("wait");
  r.canonical = kept.dump();
  return r;
}

}  // namespace

std::optional<json> ParseJsonBody(const std::string& body, RequestError* error) {
  // The size is checked before parsing, so an oversized body is never parsed.
  if (body.size() > kMaxBodyBytes) {
    *error = {413, "the body holds " + std::to_string(body.size()) + " bytes, more than " + std::to_string(kMaxBodyBytes)};
    return std::nullopt;
  }
  try {
    return json::parse(body);
  } catch (const json::exception& e) {  // a syntax error, or a number out of range (1e400)
    *error = {400, std::string("malformed JSON: ") + e.what()};
    return std::nullopt;
  }
}

std::optional<JobRequest> ParseJobRequest(const std::string& body, RequestError* error) {
  const std::optional<json> parsed = ParseJsonBody(body, error);
  if (!parsed) return std::nullopt;
  // A Failure keeps its own status; any other JSON exception thrown while reading becomes 400.
  try {
    return Read(*parsed);
  } catch (const Failure& f) {
    *error = f.error;
  } catch (const json::exception& e) {
    *error = {400, std::string("malformed body: ") + e.what()};
  }
  return std::nullopt;
}

std::optional<JobRequest> JobRequestFromCanonical(const std::string& canonical) {
  // The error is dropped; a stored canonical text passed Read once, and nullopt means it no longer
  // does.
  RequestError ignored;
  return ParseJobRequest(canonical, &ignored);
}

bool IsPlainFileName(const std::string& name) {
  // 1 to 64 characters, no leading dot (which rules out "." and ".."), and no slash or backslash,
  // so a name never reaches another folder.
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

// Example: table "IVA" gives "LOAD_IVA.TXT".
std::string UploadFileName(const UploadItem& item) { return "LOAD_" + item.table + ".TXT"; }

// Lines end with CRLF. The sections follow in a fixed order, with DOWNLOAD, UPLOAD and
// GIORNALEELETTRONICO only when asked for. "sl" sets both conversion keys, and the journal dates
// are already DDMMYYYY from CalendarDate.
std::string ConfigurationText(const JobRequest& r) {
  std::string text;
  auto line = [&](const std::string& l) { text += l + "\r\n"; };
  auto yes = [](bool b) { return b ? "SI" : "NO"; };
  line("[CONFIGURAZIONE]");
  line("TRACELOG=SI");
  line("ATTESAOKMANUALE=NO");
  line(std::string("CONVERSIONEOUTPUTINSL=") + yes(r.sl));
  line(std::string("CONVERSIONEINPUTDASL=") + yes(r.sl));
  if (!r.downloads.empty()) {
    line("[DOWNLOAD]");
    for (const std::string& w : r.downloads) line("TIPODATI=" + w);
  }
  if (!r.uploads.empty()) {
    line("[UPLOAD]");
    for (const UploadItem& u : r.uploads) line("TIPODATI=" + u.table);
  }
  line("[FUNZIONI]");
  line(std::string("AZZERAFILEREPARTI=") + yes(r.clearDepartments));
  line(std::string("LETTURACHIUSURAFISCALE=") + yes(r.xReport));
  line(std::string("CHIUSURAFISCALE=") + yes(r.zReport));
  if (r.journal) {
    line("[GIORNALEELETTRONICO]");
    line("DFGEDATAINIZ=" + r.journal->from);
    line("DFGEDATAFINE=" + r.journal->to);
    if (r.journal->first) line("DFGENUMSCOINIZ=" + std::to_string(*r.journal->first));
    if (r.journal->last) line("DFGENUMSCOFINE=" + std::to_string(*r.journal->last));
  }
  return text;
}

}  // namespace zuv::service
