/*
 * Serves the HTTP/JSON API over cpp-httplib. Create makes the data folder, opens the job store,
 * builds one RegisterWorker per configured register and installs every route; the caller then runs
 * Bind, Serve and Stop in that order. Each request first passes a bearer-token check and may get a
 * CORS header afterwards. Job routes read and write jobs through the JobStore, hand new jobs to
 * their register's worker, and wait on the JobEvents version counter to learn of changes. Stop may
 * arrive from any thread at any moment, so listening_ and three flags decide whether Stop or the
 * server's start calls the server's stop.
 */
#include "service/http_service.h"

// Connections waiting to be accepted: many clients may connect at once (tills that all post at
// the close of the day); with the library's 5, Winsock resets the ones over.
#define CPPHTTPLIB_LISTEN_BACKLOG 128
#include <httplib.h>
#ifndef _WIN32
#include <sys/socket.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include <nlohmann/json.hpp>

#include "common/cp1252.h"
#include "service/job_request.h"
#include "service/web/web_page.h"
#include "service/receipt_routes.h"

namespace zuv::service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Every state a job can have; the list route's "state" filter accepts only these words.
constexpr std::array kJobStates = {"queued", "running", "done", "failed", "interrupted"};
// The number of jobs listed when the client gives no "limit", and the largest "limit" it may ask
// for.
constexpr int kDefaultListLimit = 100;
constexpr int kMaxListLimit = 1000;
// How long a register read waits for the register's thread (a job may be running).
constexpr std::chrono::seconds kReadBound{60};
// An event stream without news sends a comment this often, so that a gone client is noticed.
constexpr std::chrono::seconds kKeepAlive{15};

// The states after which a job no longer changes: waitEnd stops on them, POST answers 200 for them
// and the event stream sends "end" for them.
bool Ended(const std::string& state) { return state == "done" || state == "failed" || state == "interrupted"; }

// An empty string becomes JSON null, so a client sees null for a time or file that is not set yet,
// not "".
json NullIfEmpty(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

// Texts that come from the register (label, file, function) are Windows-1252 and are converted to
// UTF-8 first, because JSON text must be UTF-8.
json JobJson(const Job& j) {
  json results = json::array();
  for (const JobResult& r : j.results)
    results.push_back({{"code", r.code},
                       {"kind", r.kind},
                       {"label", cp1252::ToUtf8(r.label)},
                       {"ok", r.ok},
                       {"file", NullIfEmpty(cp1252::ToUtf8(r.file))}});
  json out = {{"id", j.id},
              {"register", j.registerId},
              {"state", j.state},
              {"created", j.created},
              {"started", NullIfEmpty(j.started)},
              {"finished", NullIfEmpty(j.finished)},
              {"progress", {{"function", NullIfEmpty(cp1252::ToUtf8(j.function))}, {"records", j.records}, {"total", j.total}}},
              {"results", results}};
  // "task_id" appears only when the client gave an "id" in its request.
  if (!j.taskId.empty()) out["task_id"] = j.taskId;
  return out;
}

void Reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // error_handler_t::replace swaps any invalid UTF-8 for U+FFFD, so dump does not throw inside a
  // handler.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void Error(httplib::Response& res, int status, const std::string& message) { Reply(res, status, json{{"error", message}}); }

// A client's text inside a message, cut and quoted as JSON.
std::string Quoted(const std::string& text) {
  // A 100-byte text is shown as its first 77 bytes plus "...", 80 bytes in all; dumping it as JSON
  // escapes quotes and control characters.
  std::string shown = text.size() > 80 ? text.substr(0, 77) + "..." : text;
  return json(shown).dump(-1, ' ', false, json::error_handler_t::replace);
}

// A job id is exactly 32 lowercase hex digits; any other text is answered 404 before the store is
// asked.
bool IsJobId(const std::string& id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The body text for an error status that no handler filled, as used by the error handler.
const char* StatusText(int status) {
  switch (status) {
    case 400: return "bad request";
    case 401: return "missing or wrong bearer token";
    case 404: return "no such resource";
    case 405: return "method not allowed";
    case 413: return "the body is larger than 8 MB";
    default: return "request failed";
  }
}

}  // namespace

// The loop always runs over the longer length and ORs byte differences, so its run time depends on
// the lengths and not on where the strings differ. The missing bytes of the shorter string count
// as 0, and a length mismatch sets diff to 1 at the start, so "ab" never equals "ab" followed by a
// zero byte. Example: "abc" against "abd" gives diff = 'c' ^ 'd' = 7, so the result is false.
bool SameSecret(const std::string& a, const std::string& b) {
  const std::size_t n = std::max(a.size(), b.size());
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// options_ is filled first because the workers and routes read it. The store is opened before any
// worker is built, since each worker holds a reference to it. A folder or store error returns
// before any worker thread starts.
StatusOr<std::unique_ptr<Service>> Service::Create(ServiceOptions options, DriverFactory factory) {
  std::unique_ptr<Service> s(new Service());
  s->options_ = std::move(options);
  std::error_code ec;
  // With an error_code this call does not throw, and a folder that already exists is not an error.
  fs::create_directories(fs::path(s->options_.dataDir) / "jobs", ec);
  if (ec) return Status::IoError(s->options_.dataDir + ": " + ec.message());
  StatusOr<std::unique_ptr<JobStore>> store = JobStore::Open((fs::path(s->options_.dataDir) / "zuvd.sqlite").string());
  if (!store.ok()) return store.status();
  s->store_ = std::move(*store);
  for (const RegisterConfig& r : s->options_.registers)
    s->workers_.push_back(std::make_unique<RegisterWorker>(r, s->options_.dataDir, *s->store_, s->events_, factory));
  s->server_ = std::make_unique<httplib::Server>();
  s->Routes();
  return s;
}

Service::~Service() {
  // Stop comes first, so the server accepts no more requests and the workers' threads end. Only
  // then are the workers destroyed, while store_ and events_ still exist.
  Stop();
  workers_.clear();
}

StatusOr<int> Service::Bind() {
#ifndef _WIN32
  // Debian's cpp-httplib is a shared library that listens with its own backlog (5), whatever
  // this file defines: the listening socket's backlog is set again once it is bound.
  auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
  // The callback keeps the library's default options and records the handle of the socket it is
  // given, so the bound listening socket can be reached after binding.
  server_->set_socket_options([listening](socket_t sock) {
    httplib::default_socket_options(sock);
    *listening = sock;
  });
#endif
  // With port 0 the library picks a free port and returns it (negative on failure); otherwise the
  // configured port is returned, or -1 when it cannot be bound.
  const int port = options_.port == 0 ? server_->bind_to_any_port(options_.host)
                                      : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
  if (port < 0)
    return Status::IoError("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
#ifndef _WIN32
  // Calling listen again on the bound socket sets its backlog to CPPHTTPLIB_LISTEN_BACKLOG.
  if (*listening != INVALID_SOCKET && ::listen(*listening, CPPHTTPLIB_LISTEN_BACKLOG) != 0)
    return Status::IoError("cannot listen on " + options_.host + ":" + std::to_string(port) + " with a backlog of " +
                           std::to_string(CPPHTTPLIB_LISTEN_BACKLOG));
#endif
  return port;
}

void Service::Serve() {
  // Blocks until the server stops. The events are then closed, so waiting requests and streams
  // return, and the workers are stopped after that.
  server_->listen_after_bind();
  events_.Close();
  for (auto& w : workers_) w->Stop();
}

void Service::Stop() {
  // Closing events first wakes every waitEnd and event stream. The stop is recorded under the
  // lock, and the workers are stopped after the lock is released.
  events_.Close();
  {
    std::lock_guard<std::mutex> lock(listening_);
    stopAsked_ = true;
    StopListeningLocked();
  }
  for (auto& w : workers_) w->Stop();
}

void Service::StopListeningLocked() {
  // The server's stop is called at most once, and only after the server runs. If Stop comes first,
  // new_task_queue calls this when the server starts; if the server starts first, Stop does.
  // Whichever call finds both flags set performs the stop.
  if (!stopAsked_ || !running_ || stopped_ || !server_) return;
  stopped_ = true;
  server_->stop();
}

void Service::Routes() {
  httplib::Server& svr = *server_;
  // The library makes the task queue once it runs, when its stop takes effect: a stop that came
  // earlier (a signal right after the start) is carried out here.
  svr.new_task_queue = [this] {
    std::lock_guard<std::mutex> lock(listening_);
    running_ = true;
    StopListeningLocked();
    // At most 32 requests are handled at once. A long "wait" or an open event stream each hold one
    // of these threads.
    return new httplib::ThreadPool(32);
  };
  // A larger body is refused with 413, which StatusText turns into its message.
  svr.set_payload_max_length(kMaxBodyBytes);
  // Small answers leave at once, not after the peer's delayed acknowledgement (about 40 ms).
  svr.set_tcp_nodelay(true);

  // No token is asked when none is configured, for OPTIONS preflights (browsers send them without
  // Authorization), or for the web page's paths. Every other request must carry exactly "Bearer
  // <token>".
  svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (options_.token.empty() || req.method == "OPTIONS" || IsWebPagePath(req.path))
      return httplib::Server::HandlerResponse::Unhandled;
    const std::string given = req.get_header_value("Authorization");
    if (!SameSecret(given, "Bearer " + options_.token)) {
      res.set_header("WWW-Authenticate", "Bearer");
      Error(res, 401, "missing or wrong bearer token");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  svr.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Only an exact match with the configured origin is echoed. Vary tells caches that the answer
    // depends on the Origin header.
    if (!options_.allowOrigin.empty() && req.get_header_value("Origin") == options_.allowOrigin) {
      res.set_header("Access-Control-Allow-Origin", options_.allowOrigin);
      res.set_header("Vary", "Origin");
    }
  });
  svr.Options(R"(/api/v1/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    // Preflights always get 204; the allowed methods and headers are added only for the configured
    // origin.
    res.status = 204;
    if (!options_.allowOrigin.empty() && req.get_header_value("Origin") == options_.allowOrigin) {
      res.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
    }
  });
  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // A handler that already wrote its own JSON error keeps it; only an empty body gets the
    // generic text.
    if (res.body.empty()) Error(res, res.status, StatusText(res.status));
  });
  svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::fprintf(stderr, "zuvd: %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
  });

  // A linear search by register id, giving nullptr for an unknown register.
  auto worker = [this](const std::string& id) -> RegisterWorker* {
    for (auto& w : workers_)
      if (w->config().id == id) return w.get();
    return nullptr;
  };
  // Writes the 404 or 500 answer into res itself, so a caller that gets nullopt just returns.
  auto getJob = [this](const std::string& id, httplib::Response& res) -> std::optional<Job> {
    if (!IsJobId(id)) {
      Error(res, 404, "no job " + Quoted(id));
      return std::nullopt;
    }
    StatusOr<std::optional<Job>> job = store_->Get(id);
    if (!job.ok()) {
      Error(res, 500, job.status().message());
      return std::nullopt;
    }
    if (!job->has_value()) {
      Error(res, 404, "no job " + Quoted(id));
      return std::nullopt;
    }
    return **job;
  };
  // Blocks until job id has ended or until passes; the job as it is then.
  auto waitEnd = [this](const std::string& id, Clock::time_point until) -> std::optional<Job> {
    // The version is read before the job, so a change made after a read shows up as a version
    // newer than seen. The loop also ends once events are closed, so Stop does not leave a request
    // waiting until its deadline.
    std::uint64_t seen = events_.version();
    for (;;) {
      StatusOr<std::optional<Job>> job = store_->Get(id);
      if (!job.ok() || !job->has_value()) return std::nullopt;
      if (Ended((*job)->state) || Clock::now() >= until || events_.closed()) return **job;
      seen = events_.WaitChange(seen, until);
    }
  };

  AddWebPage(svr);
  AddReceiptRoutes(svr, *store_, events_, workers_, options_.operatorPassword);

  svr.Get("/api/v1/registers", [this](const httplib::Request&, httplib::Response& res) {
    json out = json::array();
    for (auto& w : workers_)
      out.push_back({{"id", w->config().id}, {"port", w->config().port}, {"state", w->State()}, {"queued", w->Queued()}});
    Reply(res, 200, out);
  });

  svr.Get(R"(/api/v1/registers/([^/]+))", [worker](const httplib::Request& req, httplib::Response& res) {
    RegisterWorker* w = worker(req.matches[1]);
    if (!w) return Error(res, 404, "unknown register " + Quoted(req.matches[1]));
    // nullopt means the worker did not start the read within kReadBound, for example because a job
    // was running.
    std::optional<RegisterReading> r = w->Read(kReadBound);
    if (!r) return Error(res, 503, "register " + w->config().id + " is busy: its read did not start within " +
                                        std::to_string(kReadBound.count()) + " s");
    if (!r->answered) return Error(res, 503, "register " + w->config().id + ": " + cp1252::ToUtf8(r->message));
    // Register status 6 means the key position is wrong. Status 1 means a closure is required, yet
    // the connection still counts as ok, as does status 0.
    Reply(res, 200,
          {{"id", w->config().id},
           {"port", w->config().port},
           {"serial_number", cp1252::ToUtf8(r->serialNumber)},
           {"driver", {{"type", cp1252::ToUtf8(r->driverType)}, {"revision", cp1252::ToUtf8(r->driverVersion)}, {"code", r->driverCode}}},
           {"key_position", r->status == 6 ? "wrong" : "ok"},
           {"closure_required", r->status == 1},
           {"connection", {{"status", r->status}, {"ok", r->status == 0 || r->status == 1}}}});
  });

  // Task ids make a POST idempotent. Add sets added to false and returns the stored job when the
  // task id already has one; the same canonical body then gets that job again, and a different
  // body gets 409. Only a new job is enqueued and announced.
  svr.Post(R"(/api/v1/registers/([^/]+)/jobs)", [this, worker, waitEnd](const httplib::Request& req, httplib::Response& res) {
    RegisterWorker* w = worker(req.matches[1]);
    if (!w) return Error(res, 404, "unknown register " + Quoted(req.matches[1]));
    RequestError error;
    std::optional<JobRequest> request = ParseJobRequest(req.body, &error);
    if (!request) return Error(res, error.status, error.message);
    Job job;
    job.id = NewJobId();
    job.registerId = w->config().id;
    job.taskId = request->taskId;
    job.request = request->canonical;
    job.created = UtcNow();
    bool added = false;
    StatusOr<Job> stored = store_->Add(job, &added);
    if (!stored.ok()) return Error(res, 500, stored.status().message());
    // The canonical body leaves out "wait", so a retry that only changes its wait still matches.
    if (!added && stored->request != request->canonical)
      return Error(res, 409, "task id " + Quoted(request->taskId) + " belongs to job " + stored->id + " of register " +
                                 w->config().id + ", asked with a different body");
    if (added) {
      w->Enqueue(job.id);
      events_.Changed();
    }
    // The wait is in seconds: 2.5 gives a deadline 2500 ms away, and 0 makes waitEnd read the job
    // once and return.
    const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long long>(request->wait * 1000));
    std::optional<Job> now = waitEnd(stored->id, until);
    if (!now) return Error(res, 500, "job " + stored->id + " cannot be read back");
    // A repeated request or an ended job gets 200; a new job that is still queued or running gets
    // 202.
    Reply(res, !added || Ended(now->state) ? 200 : 202, JobJson(*now));
  });

  svr.Get("/api/v1/jobs", [this, worker](const httplib::Request& req, httplib::Response& res) {
    // Any query parameter other than register, state and limit is refused with 400.
    for (const auto& [key, value] : req.params)
      if (key != "register" && key != "state" && key != "limit")
        return Error(res, 400, "unknown parameter " + Quoted(key));
    // get_param_value gives an empty string for a missing parameter, which is what List receives
    // when there is no filter.
    const std::string reg = req.get_param_value("register");
    const std::string state = req.get_param_value("state");
    if (req.has_param("register") && !worker(reg)) return Error(res, 404, "unknown register " + Quoted(reg));
    if (req.has_param("state") && std::none_of(kJobStates.begin(), kJobStates.end(), [&](const char* s) { return state == s; }))
      return Error(res, 422, "parameter \"state\": " + Quoted(state) +
                                 " is not queued, running, done, failed or interrupted");
    int limit = kDefaultListLimit;
    if (req.has_param("limit")) {
      const std::string text = req.get_param_value("limit");
      // At most 6 digits keeps stoi within int range. "0" and "1001" fail the range check below,
      // and "abc" or "-5" become -1 and fail it as well.
      const bool digits = !text.empty() && text.size() <= 6 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
      limit = digits ? std::stoi(text) : -1;
      if (limit < 1 || limit > kMaxListLimit)
        return Error(res, 422, "parameter \"limit\": " + Quoted(text) + " is not 1.." + std::to_string(kMaxListLimit));
    }
    StatusOr<std::vector<Job>> jobs = store_->List(reg, state, limit);
    if (!jobs.ok()) return Error(res, 500, jobs.status().message());
    json out = json::array();
    for (const Job& j : *jobs) out.push_back(JobJson(j));
    Reply(res, 200, out);
  });

  svr.Get(R"(/api/v1/jobs/([^/]+))", [getJob](const httplib::Request& req, httplib::Response& res) {
    if (std::optional<Job> job = getJob(req.matches[1], res)) Reply(res, 200, JobJson(*job));
  });

  svr.Get(R"(/api/v1/jobs/([^/]+)/files/([^/]+))", [this, getJob](const httplib::Request& req, httplib::Response& res) {
    std::optional<Job> job = getJob(req.matches[1], res);
    if (!job) return;
    const std::string name = req.matches[2];
    // The name must be plain and listed among the job's results, so the path below stays inside
    // that job's folder.
    const bool listed = IsPlainFileName(name) && std::any_of(job->results.begin(), job->results.end(),
                                                             [&](const JobResult& r) { return r.file == name; });
    const fs::path path = fs::path(options_.dataDir) / "jobs" / job->id / name;
    std::error_code ec;
    if (!listed || !fs::is_regular_file(path, ec))
      return Error(res, 404, "job " + job->id + " produced no file " + Quoted(name));
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read that fails for any reason other than reaching the end of the file gives 500.
    if (!in.good() && !in.eof()) return Error(res, 500, "job " + job->id + ": file " + name + " cannot be read");
    res.status = 200;
    // The file is sent as it is, in the Windows-1252 encoding the register files use.
    res.set_content(std::move(content), "text/plain; charset=windows-1252");
  });

  // Server-sent events: the first event is "state", later ones "progress", and the last one "end",
  // after which the stream closes. The library calls the provider again after each return of true;
  // each call sends at most one event or one keep-alive. The Stream state lives in a shared_ptr so
  // that it persists across those calls.
  svr.Get(R"(/api/v1/jobs/([^/]+)/events)", [this, getJob](const httplib::Request& req, httplib::Response& res) {
    std::optional<Job> first = getJob(req.matches[1], res);
    if (!first) return;
    const std::string id = first->id;
    struct Stream {
      std::uint64_t seen = 0;
      std::string last;
      bool sentAny = false;
    };
    auto stream = std::make_shared<Stream>();
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider("text/event-stream", [this, id, stream](std::size_t, httplib::DataSink& sink) {
      for (;;) {
        StatusOr<std::optional<Job>> job = store_->Get(id);
        if (!job.ok() || !job->has_value()) {
          sink.done();
          return true;
        }
        const Job& j = **job;
        const std::string data = JobJson(j).dump(-1, ' ', false, json::error_handler_t::replace);
        // A snapshot identical to the last one sent is skipped, so clients see only changes.
        if (data != stream->last) {
          const bool end = Ended(j.state);
          const std::string event = std::string("event: ") + (end ? "end" : stream->sentAny ? "progress" : "state") +
                                    "\ndata: " + data + "\n\n";
          stream->last = data;
          stream->sentAny = true;
          // write returns false once the client is gone, and returning false ends the response.
          if (!sink.write(event.data(), event.size())) return false;
          if (end) {
            sink.done();
            return true;
          }
          return true;
        }
        // After Stop, open streams end instead of waiting for news.
        if (events_.closed()) {
          sink.done();
          return true;
        }
        const std::uint64_t before = stream->seen;
        // Example: seen is 5 and nothing changes within 15 s, so seen stays 5 and a keep-alive
        // comment goes out. If the version moved, the loop reads the job again.
        stream->seen = events_.WaitChange(stream->seen, Clock::now() + kKeepAlive);
        if (stream->seen == before) {
          static constexpr char kComment[] = ": keep-alive\n\n";
          if (!sink.write(kComment, sizeof kComment - 1)) return false;
          return true;
        }
      }
    });
  });

  svr.Delete(R"(/api/v1/jobs/([^/]+))", [getJob, worker](const httplib::Request& req, httplib::Response& res) {
    std::optional<Job> job = getJob(req.matches[1], res);
    if (!job) return;
    RegisterWorker* w = worker(job->registerId);
    // A job whose register is no longer configured is treated as not queued.
    const RegisterWorker::Cancelled c = w ? w->Cancel(job->id) : RegisterWorker::Cancelled::kNotQueued;
    if (c == RegisterWorker::Cancelled::kNotQueued) {
      // Neither queued nor running: the job has ended.
      std::optional<Job> now = getJob(job->id, res);
      if (!now) return;
      return Error(res, 409, "job " + job->id + " already ended (" + now->state + ")");
    }
    // The job is read again after the cancel, so the 202 body shows its state at that point.
    std::optional<Job> now = getJob(job->id, res);
    if (now) Reply(res, 202, JobJson(*now));
  });
}

}  // namespace zuv::service
