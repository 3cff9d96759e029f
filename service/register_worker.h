#pragma once
// One register of the service: its own thread, which creates the driver's objects (they belong
// to the thread that made them) and runs the register's jobs one at a time in arrival order on
// the launcher's run engine, with the register's data folder DIR/registers/ID/ (once-only
// record, trace log) and each job's files in DIR/jobs/JOBID/.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "launcher/driver_operations.h"
#include "service/job_store.h"

namespace zuv::service {

// Tells waiting readers (a POST with "wait", an event stream) that some job changed.
class JobEvents {
 public:
  void Changed();
  std::uint64_t version();
  // Blocks until the version differs from seen or until passes; returns the version then.
  std::uint64_t WaitChange(std::uint64_t seen, std::chrono::steady_clock::time_point until);
  // Wakes every waiter for good (the service stops).
  void Close();
  bool closed();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t version_ = 0;
  bool closed_ = false;
};

struct RegisterConfig {
  std::string id;           // [a-z0-9-]{1,32}
  std::string port;         // as given: COM1, a device path, tcp:HOST:PORT, emu:, emu+save:FILE
  std::int16_t portNumber;  // the driver's port number that leads there
};

// The register as read now.
struct RegisterReading {
  bool answered = false;
  std::int16_t status = -1;  // GetDeviceStatus
  std::string serialNumber, driverType, driverVersion;
  std::int16_t driverCode = 0;
  std::string message;  // why it did not answer
};

using DriverFactory = std::function<std::unique_ptr<launcher::DriverOperations>(std::string* error)>;

class RegisterWorker {
 public:
  // dataRoot is DIR. The thread starts at once.
  RegisterWorker(RegisterConfig config, std::string dataRoot, JobStore& store, JobEvents& events, DriverFactory factory);
  // Stop(), then waits for the thread.
  ~RegisterWorker();

  const RegisterConfig& config() const { return config_; }

  // Queues a stored job (state queued).
  void Enqueue(const std::string& jobId);

  // Runs task on the register's thread between two jobs, in the order given, before the jobs
  // that wait (after the register reads asked for). Tasks left when the thread stops are dropped.
  void Post(std::function<void()> task);

  enum class Cancelled { kRemoved, kStopping, kNotQueued };
  // A queued job leaves the queue (state interrupted); the running one stops at its next step.
  Cancelled Cancel(const std::string& jobId);

  // The register read between two jobs; nothing when the thread did not get to it within bound.
  std::optional<RegisterReading> Read(std::chrono::milliseconds bound);

  // "idle", "busy" or "offline" (the last connection failed), and the number of jobs waiting.
  std::string State();
  std::size_t Queued();

  // The running job stops at its next step; queued jobs stay queued (the next start marks them
  // interrupted). Returns at once.
  void Stop();

 private:
  void Main();
  void RunJob(launcher::DriverOperations* driver, const std::string& driverError, const std::string& jobId);
  void ServeRead(launcher::DriverOperations* driver, const std::string& driverError, std::promise<RegisterReading>& slot);

  RegisterConfig config_;
  std::string dataRoot_;
  std::string registerDir_;
  JobStore& store_;
  JobEvents& events_;
  DriverFactory factory_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> jobs_;
  std::deque<std::shared_ptr<std::promise<RegisterReading>>> reads_;
  std::deque<std::function<void()>> tasks_;
  std::string running_;
  bool offline_ = false;
  bool stop_ = false;
  std::atomic<bool> stopRun_{false};
  std::thread thread_;
};

}  // namespace zuv::service
