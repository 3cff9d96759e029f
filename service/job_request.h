#pragma once
// What a client asks of a register in one job: the body of POST /api/v1/registers/ID/jobs, read
// and checked whole before anything is stored, and the configuration file of the launcher that
// the job's run reads (the same sections a host writes to NOLVACNF.INI).
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zuv::service {

struct UploadItem {
  std::string table;               // an [UPLOAD] TIPODATI word
  std::vector<std::string> lines;  // the file's lines, when the client sends them
  std::string file;                // or a plain name in the register's data folder
};

struct JournalRange {
  std::string from, to;            // YYYY-MM-DD, calendar dates
  std::optional<int> first, last;  // receipt numbers, both or neither
};

struct JobRequest {
  std::string taskId;                  // the client's task id; empty: none
  std::vector<std::string> downloads;  // [DOWNLOAD] TIPODATI words, upper case
  std::vector<UploadItem> uploads;
  bool zReport = false;
  bool xReport = false;
  bool clearDepartments = false;
  bool sl = false;
  std::optional<JournalRange> journal;
  double wait = 0;  // seconds the POST may wait for the job's end
  // The body as the job keeps it: every field but "wait", for telling a replay of a task id
  // from a different request.
  std::string canonical;
};

// A body the service refuses: the HTTP status (400 malformed or unknown field or wrong type,
// 413 too large, 422 a value outside what the run takes) and the message naming field and value.
struct RequestError {
  int status = 400;
  std::string message;
};

// Upper bounds of a body's parts.
inline constexpr std::size_t kMaxBodyBytes = 8u * 1024u * 1024u;
inline constexpr std::size_t kMaxTaskIdBytes = 128;
inline constexpr double kMaxWaitSeconds = 300;

// The JSON document of a request body: nothing, and *error saying why, for a body over
// kMaxBodyBytes (413) or one that is not JSON or holds a number out of range (400).
std::optional<nlohmann::json> ParseJsonBody(const std::string& body, RequestError* error);

// Reads body; on refusal *error says why and nothing is returned.
std::optional<JobRequest> ParseJobRequest(const std::string& body, RequestError* error);

// Reads a canonical body back (a stored job's request). Nothing when it is not one.
std::optional<JobRequest> JobRequestFromCanonical(const std::string& canonical);

// True when name can stand for a file in a folder as it is: 1 to 64 characters of letters,
// digits, '.', '_' and '-', not starting with '.'.
bool IsPlainFileName(const std::string& name);

// The configuration file text (CR LF lines) of the run of request: the [DOWNLOAD], [UPLOAD],
// [FUNZIONI], [GIORNALEELETTRONICO] and [CONFIGURAZIONE] sections.
std::string ConfigurationText(const JobRequest& request);

// The upload file a job writes for an upload sent as lines: LOAD_<TABLE>.TXT.
std::string UploadFileName(const UploadItem& item);

}  // namespace zuv::service
