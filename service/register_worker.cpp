/*
 * Runs one register's work on a thread of its own. Callers queue job ids, tasks and reads under
 * mutex_, and Main serves one item at a time: reads first, then tasks, then jobs. A job gets a
 * folder under dataRoot/jobs holding its configuration and upload files, and is then run through
 * the launcher with the driver that Main created once. Its state, progress and results go to the
 * job store, and each change is announced through JobEvents. Cancel and Stop raise stopRun_, which
 * the run polls; offline_ keeps whether the last read or job reached the register.
 */
#include "service/register_worker.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "common/cp1252.h"
#include "launcher/config_file.h"
#include "launcher/journals.h"
#include "launcher/launch.h"
#include "launcher/run.h"
#include "launcher/startup.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path_style.h"
#include "service/job_request.h"

namespace zuv::service {
namespace {

namespace fs = std::filesystem;

// The run's status texts, as the job's progress.
class ProgressView final : public launcher::RunView {
 public:
  explicit ProgressView(std::function<void(const std::string&)> step) : step_(std::move(step)) {}
  void ShowMatr(const std::string&) override {}
  // Only the connection status text reaches the job as its progress; the other view calls do
  // nothing, as there is no window to update.
  void ShowConnectionStatus(const std::string& text) override { step_(text); }
  void EnableExecute(bool) override {}
  void EnableTestConnection(bool) override {}
  void Refresh() override {}

 private:
  std::function<void(const std::string&)> step_;
};

// An end-marker entry code|name|label|OK or NOTOK[|path] as a result; the file is the path's
// last part.
JobResult ResultOf(const std::string& entry) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // At most four bars are split; whatever follows the fourth is the path, kept whole. Example:
  // "3|X|Y|OK|C:\jobs\a.txt" gives code 3, kind X, label Y, ok true and file a.txt, while
  // "3|X|Y|OK" leaves the file unset.
  for (int n = 0; n < 4; ++n) {
    const std::size_t bar = entry.find('|', start);
    parts.push_back(entry.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) {
      // Without a further bar nothing remains, so no path is read below.
      start = std::string::npos;
      break;
    }
    start = bar + 1;
  }
  JobResult r;
  // atoi gives 0 for a code that is not a number.
  r.code = parts.empty() ? 0 : std::atoi(parts[0].c_str());
  if (parts.size() > 1) r.kind = parts[1];
  if (parts.size() > 2) r.label = parts[2];
  if (parts.size() > 3) r.ok = parts[3] == "OK";
  if (start != std::string::npos) {
    const std::string path = entry.substr(start);
    // Both separators are searched, so Windows and POSIX paths alike give their last part.
    const std::size_t sep = path.find_last_of("/\\");
    r.file = sep == std::string::npos ? path : path.substr(sep + 1);
  }
  return r;
}

// A store failure never stops the work; the text given says what that failure leaves behind.
void Note(const Status& status, const char* what) {
  zuv::IgnoreError(status, what);
}

}  // namespace

void JobEvents::Changed() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++version_;
  }
  // Waiters are notified after the lock is released, so a woken waiter does not block on it at
  // once.
  changed_.notify_all();
}

std::uint64_t JobEvents::version() {
  std::lock_guard<std::mutex> lock(mutex_);
  return version_;
}

std::uint64_t JobEvents::WaitChange(std::uint64_t seen, std::chrono::steady_clock::time_point until) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns on a new version, on Close, or when until passes; the caller compares the result with
  // seen to tell a change from a timeout. Example: seen 5 and one Changed returns 6.
  changed_.wait_until(lock, until, [&] { return version_ != seen || closed_; });
  return version_;
}

void JobEvents::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  // Once closed, the wait predicate stays true, so every later WaitChange returns at once.
  changed_.notify_all();
}

bool JobEvents::closed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

RegisterWorker::RegisterWorker(RegisterConfig config, std::string dataRoot, JobStore& store, JobEvents& events,
                               DriverFactory factory)
    : config_(std::move(config)),
      dataRoot_(std::move(dataRoot)),
      registerDir_((fs::path(dataRoot_) / "registers" / config_.id).string()),
      store_(store),
      events_(events),
      factory_(std::move(factory)) {
  // The thread starts only after every member is set, since Main reads config_, registerDir_ and
  // factory_.
  thread_ = std::thread([this] { Main(); });
}

RegisterWorker::~RegisterWorker() {
  // Stop must come first so Main leaves its wait; join then waits for any item being served to
  // finish.
  Stop();
  if (thread_.joinable()) thread_.join();
}

void RegisterWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stop_ ends Main's loop at its next turn; stopRun_ asks a running job to stop. Queued jobs
    // stay in jobs_.
    stop_ = true;
    stopRun_ = true;
  }
  wake_.notify_all();
}

void RegisterWorker::Enqueue(const std::string& jobId) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(jobId);
  }
  wake_.notify_all();
}

void RegisterWorker::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

RegisterWorker::Cancelled RegisterWorker::Cancel(const std::string& jobId) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A running job is only asked to stop; RunJob records it as interrupted when the run ends. A
  // queued one is taken out and marked interrupted here, while the lock is still held.
  if (running_ == jobId) {
    stopRun_ = true;
    return Cancelled::kStopping;
  }
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    if (*it != jobId) continue;
    jobs_.erase(it);
    Note(store_.SetState(jobId, "interrupted", UtcNow()), "the job is out of the queue; its record keeps the old state");
    events_.Changed();
    return Cancelled::kRemoved;
  }
  return Cancelled::kNotQueued;
}

std::optional<RegisterReading> RegisterWorker::Read(std::chrono::milliseconds bound) {
  // The promise is shared so it outlives this call when the bound passes first; Main still fulfils
  // it later, and that answer is simply dropped.
  auto slot = std::make_shared<std::promise<RegisterReading>>();
  std::future<RegisterReading> reading = slot->get_future();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return std::nullopt;
    reads_.push_back(slot);
  }
  wake_.notify_all();
  if (reading.wait_for(bound) != std::future_status::ready) return std::nullopt;
  return reading.get();
}

std::string RegisterWorker::State() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A running job shows as busy even when the register was last seen offline.
  if (!running_.empty()) return "busy";
  return offline_ ? "offline" : "idle";
}

std::size_t RegisterWorker::Queued() {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.size();
}

void RegisterWorker::Main() {
  std::error_code ec;
  fs::create_directories(registerDir_, ec);
  std::string driverError;
  // The driver is made once and used by every read and job; when it cannot be made, the null
  // driver and its error are passed on, so each read and job reports why.
  std::unique_ptr<launcher::DriverOperations> driver = factory_(&driverError);
  for (;;) {
    std::shared_ptr<std::promise<RegisterReading>> read;
    std::function<void()> task;
    std::string job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Reads go before tasks and tasks before jobs, so a status read never waits behind queued
      // jobs, only behind the item already being served.
      wake_.wait(lock, [&] { return stop_ || !reads_.empty() || !tasks_.empty() || !jobs_.empty(); });
      if (stop_) break;
      if (!reads_.empty()) {
        read = reads_.front();
        reads_.pop_front();
      } else if (!tasks_.empty()) {
        task = std::move(tasks_.front());
        tasks_.pop_front();
      } else {
        job = jobs_.front();
        jobs_.pop_front();
        // running_ and stopRun_ change under the same lock as the pop, so a Cancel arriving before
        // RunJob starts already sees this job as running, and an earlier job's stop request does
        // not carry over.
        running_ = job;
        stopRun_ = false;
      }
    }
    if (read) {
      ServeRead(driver.get(), driverError, *read);
      continue;
    }
    if (task) {
      task();
      continue;
    }
    RunJob(driver.get(), driverError, job);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      running_.clear();
    }
    events_.Changed();
  }
  // Readers waiting for this thread get their answer now.
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& slot : reads_) {
    RegisterReading r;
    r.message = "the service is stopping";
    slot->set_value(r);
  }
  reads_.clear();
}

void RegisterWorker::ServeRead(launcher::DriverOperations* driver, const std::string& driverError,
                               std::promise<RegisterReading>& slot) {
  RegisterReading r;
  if (!driver) {
    r.message = "the driver could not be created: " + driverError;
    slot.set_value(r);
    return;
  }
  try {
    driver->SetDeviceDefaults(registerDir_);
    r.driverType = driver->GetDeviceType();
    r.driverVersion = driver->GetDeviceVersion();
    r.driverCode = driver->GetDeviceCode();
    if (!driver->OpenDevice(config_.portNumber)) {
      r.message = "the line " + config_.port + " could not be opened";
    } else {
      r.status = driver->GetDeviceStatus();
      // A status of 5 counts as no answer, and the serial number is then not asked; a reading
      // answers only when the status differs from 5 and a serial number came back.
      if (r.status != 5) r.serialNumber = driver->ReadDeviceMatr();
      driver->CloseDevice();
      r.answered = r.status != 5 && !r.serialNumber.empty();
      if (!r.answered) r.message = "the register on " + config_.port + " does not answer (status " + std::to_string(r.status) + ")";
    }
  } catch (const launcher::DriverCallFailed& e) {
    // A driver call that throws makes the reading unanswered, with the exception's text as its
    // message.
    r.answered = false;
    r.message = e.what();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every reading sets offline_, so State follows the latest read.
    offline_ = !r.answered;
  }
  slot.set_value(r);
}

void RegisterWorker::RunJob(launcher::DriverOperations* driver, const std::string& driverError, const std::string& jobId) {
  namespace launcher = zuv::launcher;
  Note(store_.SetState(jobId, "running", UtcNow()), "the job runs although its start could not be recorded");
  events_.Changed();
  StatusOr<std::optional<Job>> stored = store_.Get(jobId);
  std::optional<JobRequest> request;
  if (stored.ok() && stored->has_value()) request = JobRequestFromCanonical((*stored)->request);
  const fs::path jobDir = fs::path(dataRoot_) / "jobs" / jobId;
  std::error_code ec;
  fs::create_directories(jobDir, ec);
  // A job whose record or request cannot be read, or whose folder cannot be made, fails before any
  // file is written, and offline_ is left as it was.
  if (!request || ec) {
    Note(store_.SetState(jobId, "failed", UtcNow()), "a job that cannot start");
    return;
  }
  const platform::PathStyle& style = platform::NativePathStyle();
  platform::Files& files = platform::DiskFiles();
  const platform::Clock& clock = platform::SystemClock();
  const std::string folder = jobDir.string() + style.separator;

  // The job's configuration file and upload file, for the run to read.
  std::ofstream(jobDir / "NOLVACNF.INI", std::ios::binary) << ConfigurationText(*request);
  std::string inFile;
  // An item with a file name and no lines points the input at that file in the register's folder;
  // otherwise its lines are written in cp1252 with CRLF into the job's folder. With several items,
  // the last one decides the input.
  for (const UploadItem& item : request->uploads) {
    if (item.lines.empty() && !item.file.empty()) {
      inFile = registerDir_ + style.separator + item.file;
      continue;
    }
    inFile = folder + UploadFileName(item);
    std::ofstream out(inFile, std::ios::binary);
    for (const std::string& line : item.lines) out << cp1252::FromUtf8(line) << "\r\n";
  }

  launcher::LauncherState state;
  state.programDir = registerDir_;
  state.dataDir = registerDir_;
  const launcher::SerialDefaults serial = launcher::ApplyDriverDefaults(state, driver, registerDir_);
  // The driver's defaults give the line settings; the configured port number then replaces the
  // port.
  state.COM = config_.portNumber;
  state.BAUDRATE = std::to_string(serial.baudRate);
  state.STOPBIT = std::to_string(serial.stopBits);
  state.PARITY = serial.parity;
  state.DATABIT = std::to_string(serial.dataBits);
  launcher::ApplyJournalDefaults(state, style);
  state.configFilePath = folder + "NOLVACNF.INI";
  // When the configuration fails without a reason, the file's name stands as the error, so the run
  // writes it and skips the connection.
  if (!launcher::ElaboraFileConfig(state, files, clock, style, &state.configError) && state.configError.empty())
    state.configError = "NOLVACNF.INI";
  // The run's own files go to the job's folder; the trace log stays in the register's.
  state.OUTFILE = folder + "SRW_OUT.TXT";
  state.FISCFILE = folder + "SRW_FISC.TXT";
  state.ERRFILE = folder + "SRW_ERR.TXT";
  if (!inFile.empty()) state.INFILE = inFile;

  ProgressView view([&](const std::string& step) {
    Note(store_.SetProgress(jobId, step, 0, 0), "progress that cannot be recorded is only not shown");
    events_.Changed();
  });
  // The stop check reads stopRun_ each time it is asked, so a Cancel or Stop reaches the run
  // mid-way.
  launcher::RunEnvironment env{files, clock, style, view, driver, [this] { return stopRun_.load(); }};
  env.windowShown = true;
  if (!driver) launcher::WriteErrorLine(state, env, "Zuv_WM_DLL: " + driverError);
  for (const std::string& warning : state.configWarnings) launcher::WriteErrorLine(state, env, warning);
  bool connected = false;
  if (!state.configError.empty()) {
    launcher::WriteErrorLine(state, env, state.configError);
  } else {
    connected = launcher::ExecuteConnection(false, state, env, [&](const std::string& entry) {
      Note(store_.AddResult(jobId, ResultOf(entry)), "a result that cannot be recorded is still in the job's end marker");
      events_.Changed();
    });
  }
  // The end marker of the job, in its folder.
  state.dataDir = jobDir.string();
  const bool marked = launcher::EndProgram(state, env);
  const bool stopped = stopRun_.load();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A stopped run says nothing about whether the register can be reached, so it never marks it
    // offline.
    offline_ = !connected && !stopped;
  }
  // Stopped wins and gives interrupted; otherwise the job is done only when it connected, wrote
  // its end marker and every entry is OK, and failed in any other case.
  const char* end = stopped ? "interrupted" : connected && marked && launcher::AllEntriesOk(state) ? "done" : "failed";
  Note(store_.SetState(jobId, end, UtcNow()), "the job's end cannot be recorded; the next start marks it interrupted");
}

}  // namespace zuv::service
