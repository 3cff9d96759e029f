#pragma once
// The service's record of its jobs: DIR/zuvd.sqlite (SQLite, write-ahead log). A job is written
// before it starts and again when each of its functions ends, so that after a crash or a kill
// the next start knows what ran: Open marks the jobs left running (and those left queued) as
// interrupted, their results kept; nothing marked so runs again by itself.
//
// One store is shared by the HTTP threads and the register threads; every member may be called
// from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/status.h"

struct sqlite3;

namespace zuv::service {

// One end-marker line of a job's run, as stored.
struct JobResult {
  int code = 0;
  std::string kind;   // REPORT_DOWN, REPORT_UP, FUNZIONE, REPORT_DGFE
  std::string label;  // Windows-1252
  bool ok = false;
  std::string file;   // the plain name of the file in the job's folder; empty: none
};

struct Job {
  std::string id;
  std::string registerId;
  std::string taskId;   // empty: none
  std::string request;  // the canonical body (JobRequest::canonical)
  std::string state;    // queued, running, done, failed, interrupted
  std::string created, started, finished;  // UTC, YYYY-MM-DDTHH:MM:SSZ; empty: not yet
  std::string function;                    // the step running now, Windows-1252
  std::int64_t records = 0, total = 0;
  std::vector<JobResult> results;
};

// A receipt of the service (service/receipt_routes.h): the client's id for one register, the
// request, and what became of it so far (progress: the runner's record, JSON).
struct StoredReceipt {
  std::int64_t seq = 0;
  std::string registerId;
  std::string clientId;
  std::string request;   // the canonical body (ReceiptRequest::canonical)
  std::string state;     // queued, running, booked, annulled, failed, unsettled
  std::string progress;  // JSON; empty: nothing done yet
  std::string created, finished;
};

class JobStore {
 public:
  ~JobStore();
  JobStore(const JobStore&) = delete;
  JobStore& operator=(const JobStore&) = delete;

  // Opens (creating when missing) the database at path and marks the jobs an earlier process
  // left queued or running as interrupted. The failure names the file.
  static StatusOr<std::unique_ptr<JobStore>> Open(const std::string& path);

  // Adds job (state queued) unless its register already holds a job with the same task id:
  // then that job is returned and nothing is added (*added false).
  StatusOr<Job> Add(const Job& job, bool* added);

  StatusOr<std::optional<Job>> Get(const std::string& id);
  // The newest first; register and state empty: any. limit at least 1.
  StatusOr<std::vector<Job>> List(const std::string& registerId, const std::string& state, int limit);

  Status SetState(const std::string& id, const std::string& state, const std::string& stamp);
  Status SetProgress(const std::string& id, const std::string& function, std::int64_t records, std::int64_t total);
  Status AddResult(const std::string& id, const JobResult& result);

  // Receipts, by register and client id. AddReceipt adds receipt (state queued) unless the
  // register already holds one with that client id: then that one is returned (*added false).
  StatusOr<StoredReceipt> AddReceipt(const StoredReceipt& receipt, bool* added);
  StatusOr<std::optional<StoredReceipt>> GetReceipt(const std::string& registerId, const std::string& clientId);
  // The register's receipts that have not reached an end (queued, running, unsettled), oldest first.
  StatusOr<std::vector<StoredReceipt>> UnsettledReceipts(const std::string& registerId);
  // Writes a receipt's state and progress in one step; finished empty leaves it as it is.
  Status SaveReceipt(std::int64_t seq, const std::string& state, const std::string& progress, const std::string& finished);

  // The lines of a once-only record kept in the database under name (none when never saved),
  // and their replacement in one step.
  StatusOr<std::vector<std::string>> LoadOnceRecord(const std::string& name);
  Status SaveOnceRecord(const std::string& name, const std::vector<std::string>& lines);

  const std::string& path() const { return path_; }

 private:
  JobStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  Status Exec(const std::string& sql);
  StatusOr<std::vector<Job>> Query(const std::string& where, const std::vector<std::string>& args, int limit);
  StatusOr<std::vector<StoredReceipt>> QueryReceipts(const std::string& where, const std::vector<std::string>& args);

  std::mutex mutex_;
  sqlite3* db_;
  std::string path_;
};

// Now in UTC, YYYY-MM-DDTHH:MM:SSZ.
std::string UtcNow();

// A new job id: 32 lower-case hexadecimal digits, random.
std::string NewJobId();

}  // namespace zuv::service
