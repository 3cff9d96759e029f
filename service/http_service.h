#pragma once
// The HTTP/JSON API of zuvd under /api/v1: the registers, their jobs, the files the jobs
// produced and their progress as a stream of events (docs/service.md).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/status.h"
#include "service/job_store.h"
#include "service/register_worker.h"

namespace httplib {
class Server;
}

namespace zuv::service {

struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 8734;                       // 0: any free port
  std::string dataDir;                   // DIR
  std::vector<RegisterConfig> registers;
  std::string token;                     // empty: no Authorization asked
  std::string allowOrigin;               // empty: no CORS header
  std::string operatorPassword;          // sent with a receipt's operator; never shown
};

class Service {
 public:
  // Opens DIR/zuvd.sqlite (marking jobs an earlier process left unfinished as interrupted) and
  // starts one thread per register.
  static StatusOr<std::unique_ptr<Service>> Create(ServiceOptions options, DriverFactory factory);
  ~Service();

  // Binds the listening socket; returns the port (the one chosen when options.port is 0).
  StatusOr<int> Bind();
  // Answers requests until Stop; then stops the registers' threads (a running job stops at its
  // next step).
  void Serve();
  // From any thread, also a signal-waiting one, and also before Serve has begun to listen
  // (Serve then returns at once).
  void Stop();

 private:
  Service() = default;
  void Routes();
  // Ends the server's accepting, once it listens; called under listening_.
  void StopListeningLocked();

  ServiceOptions options_;
  std::unique_ptr<JobStore> store_;
  JobEvents events_;
  std::vector<std::unique_ptr<RegisterWorker>> workers_;
  std::unique_ptr<httplib::Server> server_;
  // The server's stop is a no-op until it runs: a stop asked before that is kept here and
  // carried out as soon as the server runs (its task queue is made only then).
  std::mutex listening_;
  bool stopAsked_ = false;
  bool running_ = false;
  bool stopped_ = false;
};

// True when a and b are equal, in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

// True for an address that only this machine reaches: 127.0.0.0/8, ::1, localhost.
bool IsLoopback(const std::string& host);

}  // namespace zuv::service
