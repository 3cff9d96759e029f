/*
 * Keeps the service's jobs, each job's per-function results, receipts and once-only records in one
 * SQLite file. Open sets WAL and full sync, creates any missing tables and marks jobs an earlier
 * process left queued or running as interrupted. Each public method takes mutex_ and then writes
 * through Execute or reads through the private Query or QueryReceipts, which take no lock of their
 * own and rely on the caller's. Add and AddReceipt first look for a row with the same register and
 * task id or client id and return it instead of inserting, so a repeated request gets the row it
 * made the first time.
 */
#include "service/job_store.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <random>
#include <type_traits>

namespace zuv::service {
namespace {

// A prepared statement that finalizes itself.
class Statement {
 public:
  // A failed prepare leaves stmt_ null and rc_ not SQLITE_OK; ok() reports it, and
  // sqlite3_finalize on a null statement does nothing, so the destructor needs no check.
  Statement(sqlite3* db, const std::string& sql) { rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  bool ok() const { return rc_ == SQLITE_OK; }
  // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time; Execute binds temporary strings,
  // which end before the statement steps.
  void Bind(int n, const std::string& text) { sqlite3_bind_text(stmt_, n, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT); }
  void Bind(int n, std::int64_t value) { sqlite3_bind_int64(stmt_, n, value); }
  int Step() { return sqlite3_step(stmt_); }
  std::string Text(int col) {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    // A NULL column reads as an empty string; the length comes from sqlite3_column_bytes, so zero
    // bytes inside the text are kept.
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : "";
  }
  std::int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

// A text bound as NULL when it is empty (a job without a task id).
struct TextOrNull {
  // Only a reference, so it must not outlive the string it wraps; Execute uses it within the one
  // call.
  const std::string& text;
};

// The message is the file path followed by the latest SQLite error on this connection.
Status Failure(sqlite3* db, const std::string& path) { return Status::IoError(path + ": " + sqlite3_errmsg(db)); }

// Runs one statement that returns no rows, its values bound to ?1, ?2, ... in order.
template <typename... Values>
Status Execute(sqlite3* db, const std::string& path, const std::string& sql, const Values&... values) {
  Statement q(db, sql);
  if (!q.ok()) return Failure(db, path);
  // The fold expression visits values left to right, so n numbers them 1, 2, ... in argument
  // order; e.g. Add's five values land on ?1 to ?5.
  int n = 0;
  (
      [&](const auto& v) {
        ++n;
        // A parameter left unbound is NULL in SQLite, so an empty task id is stored as NULL; a
        // UNIQUE constraint treats NULLs as distinct, so any number of jobs without a task id may
        // share a register.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, TextOrNull>) {
          if (!v.text.empty()) q.Bind(n, v.text);
        } else if constexpr (std::is_convertible_v<decltype(v), std::string>) {
          q.Bind(n, std::string(v));
        } else {
          // Anything that is neither TextOrNull nor convertible to a string binds as a 64-bit
          // integer: int codes, int64 counts, and the 0 or 1 AddResult makes of a bool.
          q.Bind(n, static_cast<std::int64_t>(v));
        }
      }(values),
      ...);
  // Any result but SQLITE_DONE, such as a constraint violation or a lock still held after the busy
  // timeout, becomes an IoError naming the file.
  if (q.Step() != SQLITE_DONE) return Failure(db, path);
  return Status::Ok();
}

// IF NOT EXISTS lets Open run against an existing file. jobs.seq gives insertion order, which
// Query sorts by; results are keyed by job id and position n; once_records holds each record's
// lines joined by newlines.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS jobs ("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  id TEXT NOT NULL UNIQUE,"
    "  register TEXT NOT NULL,"
    "  task_id TEXT,"
    "  request TEXT NOT NULL,"
    "  state TEXT NOT NULL,"
    "  created TEXT NOT NULL,"
    "  started TEXT NOT NULL DEFAULT '',"
    "  finished TEXT NOT NULL DEFAULT '',"
    "  function TEXT NOT NULL DEFAULT '',"
    "  records INTEGER NOT NULL DEFAULT 0,"
    "  total INTEGER NOT NULL DEFAULT 0,"
    "  UNIQUE (register, task_id));"
    "CREATE TABLE IF NOT EXISTS results ("
    "  job TEXT NOT NULL,"
    "  n INTEGER NOT NULL,"
    "  code INTEGER NOT NULL,"
    "  kind TEXT NOT NULL,"
    "  label TEXT NOT NULL,"
    "  ok INTEGER NOT NULL,"
    "  file TEXT NOT NULL,"
    "  PRIMARY KEY (job, n));"
    "CREATE TABLE IF NOT EXISTS receipts ("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  register TEXT NOT NULL,"
    "  client_id TEXT NOT NULL,"
    "  request TEXT NOT NULL,"
    "  state TEXT NOT NULL,"
    "  progress TEXT NOT NULL DEFAULT '',"
    "  created TEXT NOT NULL,"
    "  finished TEXT NOT NULL DEFAULT '',"
    "  UNIQUE (register, client_id));"
    "CREATE TABLE IF NOT EXISTS once_records ("
    "  name TEXT PRIMARY KEY,"
    "  lines TEXT NOT NULL);";

}  // namespace

// gmtime_s and gmtime_r are the reentrant forms, with their arguments in opposite orders; the
// formatted time is 20 characters, within buf's 32.
std::string UtcNow() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
#if defined(_WIN32)
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The generator is seeded once, from random_device mixed with the steady clock; the mutex
// serializes draws, since an mt19937_64 shared between threads must not be advanced concurrently.
// Two 64-bit draws printed zero-padded as 16 hex digits each give the 32 digits.
std::string NewJobId() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}() ^
                                   static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  std::lock_guard<std::mutex> lock(mutex);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(generator()),
                static_cast<unsigned long long>(generator()));
  return buf;
}

JobStore::~JobStore() { sqlite3_close(db_); }

StatusOr<std::unique_ptr<JobStore>> JobStore::Open(const std::string& path) {
  sqlite3* db = nullptr;
  // FULLMUTEX also makes SQLite serialize use of the one connection, in addition to mutex_.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    // A failed open may still return a handle that carries the error text and must be closed; a
    // null handle means SQLite could not allocate one.
    const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return Status::IoError(path + ": " + why);
  }
  std::unique_ptr<JobStore> store(new JobStore(db, path));
  // Against another holder of the file's lock, a statement retries for up to 5000 ms before
  // failing busy.
  sqlite3_busy_timeout(db, 5000);
  // FULL: a commit is on the disk before it returns. The receipts' once-only steps are recorded
  // here before they leave for the register; a power cut must not take back a step that went.
  ZUV_RETURN_IF_ERROR(store->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"));
  ZUV_RETURN_IF_ERROR(store->Exec(kSchema));
  // A process that ended without finishing its jobs: nothing of them runs again by itself.
  ZUV_RETURN_IF_ERROR(store->Exec("UPDATE jobs SET state='interrupted', finished='" + UtcNow() +
                                  "' WHERE state IN ('queued','running');"));
  return store;
}

// Runs one or more semicolon-separated statements; SQLite's own message is preferred and must be
// freed with sqlite3_free.
Status JobStore::Exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string why = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return Status::IoError(path_ + ": " + why);
  }
  return Status::Ok();
}

// where is pasted into the SQL text, so callers pass fixed clauses with ?1, ?2 placeholders and
// the values in args, bound as text in order. COALESCE turns a NULL task id back into an empty
// string.
StatusOr<std::vector<Job>> JobStore::Query(const std::string& where, const std::vector<std::string>& args, int limit) {
  std::vector<Job> jobs;
  {
    // The block ends the jobs statement before any results statement is prepared, so only one is
    // open at a time.
    Statement q(db_,
                "SELECT id, register, COALESCE(task_id,''), request, state, created, started, finished, function, records, "
                "total FROM jobs " + where + " ORDER BY seq DESC LIMIT " + std::to_string(limit));
    if (!q.ok()) return Failure(db_, path_);
    for (std::size_t i = 0; i < args.size(); ++i) q.Bind(static_cast<int>(i + 1), args[i]);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) {
      Job j;
      j.id = q.Text(0);
      j.registerId = q.Text(1);
      j.taskId = q.Text(2);
      j.request = q.Text(3);
      j.state = q.Text(4);
      j.created = q.Text(5);
      j.started = q.Text(6);
      j.finished = q.Text(7);
      j.function = q.Text(8);
      j.records = q.Int(9);
      j.total = q.Int(10);
      jobs.push_back(std::move(j));
    }
    if (rc != SQLITE_DONE) return Failure(db_, path_);
  }
  // Results are read one job at a time, in n order, which is the order AddResult stored them.
  for (Job& j : jobs) {
    Statement q(db_, "SELECT code, kind, label, ok, file FROM results WHERE job=?1 ORDER BY n");
    if (!q.ok()) return Failure(db_, path_);
    q.Bind(1, j.id);
    while (q.Step() == SQLITE_ROW)
      j.results.push_back({static_cast<int>(q.Int(0)), q.Text(1), q.Text(2), q.Int(3) != 0, q.Text(4)});
  }
  return jobs;
}

// The lookup and the insert both run under mutex_, so two concurrent Add calls with the same task
// id in this process cannot both insert. An empty task id skips the lookup and always inserts.
StatusOr<Job> JobStore::Add(const Job& job, bool* added) {
  std::lock_guard<std::mutex> lock(mutex_);
  *added = false;
  if (!job.taskId.empty()) {
    StatusOr<std::vector<Job>> same = Query("WHERE register=?1 AND task_id=?2", {job.registerId, job.taskId}, 1);
    if (!same.ok()) return same.status();
    // The stored job is returned as it is; its request holds the stored canonical body, which may
    // differ from job.request.
    if (!same->empty()) return same->front();
  }
  ZUV_RETURN_IF_ERROR(Execute(db_, path_,
                              "INSERT INTO jobs (id, register, task_id, request, state, created) VALUES (?1, ?2, ?3, ?4, 'queued', ?5)",
                              job.id, job.registerId, TextOrNull{job.taskId}, job.request, job.created));
  *added = true;
  // The returned job is the caller's, state aside; started, finished and progress are whatever the
  // caller set.
  Job stored = job;
  stored.state = "queued";
  return stored;
}

StatusOr<std::optional<Job>> JobStore::Get(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  // id is UNIQUE, so a limit of 1 loses nothing; no row gives an empty optional, not an error.
  StatusOr<std::vector<Job>> jobs = Query("WHERE id=?1", {id}, 1);
  if (!jobs.ok()) return jobs.status();
  if (jobs->empty()) return std::optional<Job>();
  return std::optional<Job>(jobs->front());
}

StatusOr<std::vector<Job>> JobStore::List(const std::string& registerId, const std::string& state, int limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string where;
  std::vector<std::string> args;
  // Placeholders are numbered by args' size: register alone is ?1, state alone is ?1, both give
  // register ?1 and state ?2.
  if (!registerId.empty()) {
    args.push_back(registerId);
    where = "WHERE register=?1";
  }
  if (!state.empty()) {
    args.push_back(state);
    where += (where.empty() ? "WHERE " : " AND ") + std::string("state=?") + std::to_string(args.size());
  }
  // A limit below 1 is raised to 1.
  return Query(where, args, limit < 1 ? 1 : limit);
}

Status JobStore::SetState(const std::string& id, const std::string& state, const std::string& stamp) {
  std::lock_guard<std::mutex> lock(mutex_);
  // "running" stamps started; every other state stamps finished, e.g. SetState(id, "done",
  // UtcNow()). An id with no row changes nothing and still returns Ok.
  const char* column = state == "running" ? "started" : "finished";
  return Execute(db_, path_, std::string("UPDATE jobs SET state=?1, ") + column + "=?2 WHERE id=?3", state, stamp, id);
}

Status JobStore::SetProgress(const std::string& id, const std::string& function, std::int64_t records, std::int64_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Overwrites the one progress row of the job; earlier values are not kept.
  return Execute(db_, path_, "UPDATE jobs SET function=?1, records=?2, total=?3 WHERE id=?4", function, records, total, id);
}

Status JobStore::AddResult(const std::string& id, const JobResult& r) {
  std::lock_guard<std::mutex> lock(mutex_);
  // n is counted inside the same INSERT as the job's existing results, so they number 0, 1, 2 ...;
  // mutex_ keeps two calls for one job from reading the same count.
  return Execute(db_, path_,
                 "INSERT INTO results (job, n, code, kind, label, ok, file) VALUES "
                 "(?1, (SELECT COUNT(*) FROM results WHERE job=?1), ?2, ?3, ?4, ?5, ?6)",
                 id, r.code, r.kind, r.label, r.ok ? 1 : 0, r.file);
}

// Oldest first, by seq; all matching rows, no limit. Callers hold mutex_.
StatusOr<std::vector<StoredReceipt>> JobStore::QueryReceipts(const std::string& where, const std::vector<std::string>& args) {
  Statement q(db_, "SELECT seq, register, client_id, request, state, progress, created, finished FROM receipts " + where +
                       " ORDER BY seq");
  if (!q.ok()) return Failure(db_, path_);
  for (std::size_t i = 0; i < args.size(); ++i) q.Bind(static_cast<int>(i + 1), args[i]);
  std::vector<StoredReceipt> out;
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW)
    out.push_back({q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), q.Text(6), q.Text(7)});
  if (rc != SQLITE_DONE) return Failure(db_, path_);
  return out;
}

// client_id is NOT NULL, so unlike Add the lookup always runs.
StatusOr<StoredReceipt> JobStore::AddReceipt(const StoredReceipt& receipt, bool* added) {
  std::lock_guard<std::mutex> lock(mutex_);
  *added = false;
  StatusOr<std::vector<StoredReceipt>> same =
      QueryReceipts("WHERE register=?1 AND client_id=?2", {receipt.registerId, receipt.clientId});
  if (!same.ok()) return same.status();
  if (!same->empty()) return same->front();
  ZUV_RETURN_IF_ERROR(Execute(db_, path_,
                              "INSERT INTO receipts (register, client_id, request, state, created) VALUES (?1, ?2, ?3, 'queued', ?4)",
                              receipt.registerId, receipt.clientId, receipt.request, receipt.created));
  *added = true;
  StoredReceipt stored = receipt;
  // Read while mutex_ is still held, so no other insert on this connection comes between the
  // INSERT and this rowid.
  stored.seq = sqlite3_last_insert_rowid(db_);
  stored.state = "queued";
  return stored;
}

StatusOr<std::optional<StoredReceipt>> JobStore::GetReceipt(const std::string& registerId, const std::string& clientId) {
  std::lock_guard<std::mutex> lock(mutex_);
  StatusOr<std::vector<StoredReceipt>> found = QueryReceipts("WHERE register=?1 AND client_id=?2", {registerId, clientId});
  if (!found.ok()) return found.status();
  if (found->empty()) return std::optional<StoredReceipt>();
  return std::optional<StoredReceipt>(found->front());
}

StatusOr<std::vector<StoredReceipt>> JobStore::UnsettledReceipts(const std::string& registerId) {
  std::lock_guard<std::mutex> lock(mutex_);
  return QueryReceipts("WHERE register=?1 AND state IN ('queued','running','unsettled')", {registerId});
}

// CASE keeps the stored finished when the argument is empty. An unknown seq changes no row and is
// reported as an IoError, unlike SetState.
Status JobStore::SaveReceipt(std::int64_t seq, const std::string& state, const std::string& progress, const std::string& finished) {
  std::lock_guard<std::mutex> lock(mutex_);
  ZUV_RETURN_IF_ERROR(Execute(db_, path_,
                              "UPDATE receipts SET state=?1, progress=?2, finished=CASE WHEN ?3='' THEN finished ELSE ?3 END WHERE seq=?4",
                              state, progress, finished, seq));
  if (sqlite3_changes(db_) != 1) return Status::IoError(path_ + ": no receipt " + std::to_string(seq));
  return Status::Ok();
}

// The stored text is split at each newline; a trailing newline adds no empty line. E.g. "a\nb\n"
// gives "a" (0 to 1), "b" (2 to 3), then start 4 equals the size and the loop stops. "\n" reads
// back as one empty line; no row, or an empty text, as none.
StatusOr<std::vector<std::string>> JobStore::LoadOnceRecord(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement q(db_, "SELECT lines FROM once_records WHERE name=?1");
  if (!q.ok()) return Failure(db_, path_);
  q.Bind(1, name);
  std::vector<std::string> lines;
  const int rc = q.Step();
  if (rc == SQLITE_ROW) {
    const std::string text = q.Text(0);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  } else if (rc != SQLITE_DONE) {
    return Failure(db_, path_);
  }
  return lines;
}

// Each line gets a trailing newline, the form LoadOnceRecord splits; the upsert replaces the whole
// text in one statement, so a reader sees the old lines or the new, never a mix.
Status JobStore::SaveOnceRecord(const std::string& name, const std::vector<std::string>& lines) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return Execute(db_, path_, "INSERT INTO once_records (name, lines) VALUES (?1, ?2) ON CONFLICT(name) DO UPDATE SET lines=excluded.lines",
                 name, text);
}

}  // namespace zuv::service
