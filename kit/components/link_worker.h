#pragma once
// The thread that owns one open line of the device object. The register link is blocking and
// single-threaded (LinkEndpoint), while the components live on their host's thread and must
// keep its message loop free: the application control waits for responses by running that
// loop, and the journal lines and unsolicited frames reach it as posted events. So every use
// of the link runs here, one job after another in submission order, and whatever a job has for
// the host's thread it hands over with MessageLoop::Post.
//
//   Reply r = worker.Call(Op::kSerialNumber, {});            // blocks the caller, not its loop
//   worker.Enqueue([](LinkWorker& w, LinkEndpoint& link) {   // runs here; posts its result
//     Reply r = link.Ask(Op::kJournalNext, {});
//     w.loop().Post([r] { ... });
//   });
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kit/components/line_opener.h"
#include "kit/link_endpoint.h"
#include "platform/message_loop.h"

namespace zuv::kit {

class LinkWorker {
 public:
  using Job = std::function<void(LinkWorker& worker, LinkEndpoint& link)>;
  // Runs on the loop's thread with each unsolicited message the register sent.
  using EventHandler = std::function<void(const Message& event)>;

  // How often the thread looks for unsolicited messages while an event handler is set and no
  // job is waiting. Events that arrive during a job are collected by that job's call.
  static constexpr std::uint32_t kEventPollMs = 20;

  // Starts the thread on an open line. REQUIRES: line.stream is not null; loop outlives the
  // worker.
  LinkWorker(OpenedLine line, platform::MessageLoop& loop);
  // Stop().
  ~LinkWorker();
  LinkWorker(const LinkWorker&) = delete;
  LinkWorker& operator=(const LinkWorker&) = delete;

  // Closes the line (a call in progress ends at once as disconnected), runs the jobs still
  // queued against the closed line, so that they end as disconnected, joins the thread and runs
  // the line's last step (OpenedLine::finish; see close_error()). Idempotent. Call from the loop's thread, never from a job.
  void Stop();

  // Stop() for a thread that is ending and must not wait for another thread
  // (platform/thread_end.h): closes the line and returns at once, without joining. From then
  // on nothing reaches the loop (which may go right after); the worker's thread runs the jobs
  // still queued against the closed line (they end as disconnected), then the line's last
  // step, and deletes the worker. REQUIRES: the worker was created with new, Stop() was not
  // called, and nobody deletes it after this call.
  void Abandon();

  // Queues a job. Jobs run in order on the worker's thread, and may queue further jobs. False,
  // and the job dropped, once the worker is stopping.
  bool Enqueue(Job job);

  // Runs one request on the worker's thread and waits for its answer without running the
  // caller's message loop. A stopped worker answers kCodeDisconnected at once.
  Reply Call(Op op, Items items);
  // Runs work on the worker's thread and waits for its reply, as Call does. A stopped worker
  // answers kCodeDisconnected at once, without running it.
  Reply CallWith(std::function<Reply(LinkEndpoint& link)> work);

  // Sets (or clears, with null) the handler of unsolicited messages. While it is set the
  // worker looks for them between jobs and at least every kEventPollMs. Loop thread only.
  void SetEventHandler(EventHandler handler);

  // False once the line died (the peer hung up, the line failed, or Stop()).
  bool alive() const;
  // Why the line died, naming the port; empty while alive.
  std::string error() const;
  // After Stop(): why the line's last step failed (an emulated register's state not written
  // back), naming the file or port; empty when it succeeded or the line owed nothing.
  std::string close_error() const;
  // The loop, as the worker's thread posts to it: once the worker is abandoned, posts are
  // dropped.
  platform::MessageLoop& loop() { return gate_; }

 private:
  // The loop for the worker's thread: Post hands on to it until Close(); every other member
  // is the loop's own, for its thread.
  class LoopGate final : public platform::MessageLoop {
   public:
    explicit LoopGate(platform::MessageLoop& loop) : loop_(loop) {}
    // No post reaches the loop once this returns.
    void Close();
    void Post(Callback callback) override;
    void ProcessPending() override { loop_.ProcessPending(); }
    void WaitForEvent(std::uint32_t timeout_ms) override { loop_.WaitForEvent(timeout_ms); }
    TimerId SetTimer(std::uint32_t interval_ms, Callback callback) override {
      return loop_.SetTimer(interval_ms, std::move(callback));
    }
    void KillTimer(TimerId id) override { loop_.KillTimer(id); }
    WatchId AddWatch(IoHandle handle, Callback callback) override {
      return loop_.AddWatch(handle, std::move(callback));
    }
    void RemoveWatch(WatchId id) override { loop_.RemoveWatch(id); }
    const platform::Clock& clock() const override { return loop_.clock(); }

   private:
    platform::MessageLoop& loop_;
    std::mutex mu_;
    bool open_ = true;
  };

  void Run();
  void CollectEvents();
  // alive() from the link's state; on the worker's thread.
  void NoteLineState();

  LoopGate gate_;
  platform::ByteStream* stream_;  // owned by link_; valid until the thread is joined
  std::unique_ptr<LinkEndpoint> link_;
  std::function<bool(std::string* error)> finish_;  // the line's last step; run by Stop()

  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool abandoned_ = false;
  bool alive_ = true;
  std::string error_;
  std::string close_error_;
  // The handler as the worker's thread sees it; shared so that a copy taken for one poll
  // stays valid when the loop's thread replaces it meanwhile.
  std::shared_ptr<const EventHandler> events_;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace zuv::kit
