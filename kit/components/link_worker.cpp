#include "kit/components/link_worker.h"

#include <chrono>
#include <exception>
#include <future>
#include <utility>

namespace zuv::kit {

void LinkWorker::LoopGate::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  open_ = false;
}

void LinkWorker::LoopGate::Post(Callback callback) {
  std::lock_guard<std::mutex> lock(mu_);
  if (open_) loop_.Post(std::move(callback));
}

LinkWorker::LinkWorker(OpenedLine line, platform::MessageLoop& loop)
    : gate_(loop),
      stream_(line.stream.get()),
      link_([&line] {
        auto link = std::make_unique<LinkEndpoint>(std::move(line.stream), line.timing);
        link->SetBlockReads(true);  // used only where the register offers them
        return link;
      }()),
      finish_(std::move(line.finish)),
      thread_([this] {
        Run();
        {
          std::lock_guard<std::mutex> lock(mu_);
          if (!abandoned_) return;  // Stop() joins this thread and ends the line
        }
        // Nobody waits for this thread: it ends the line itself, then the worker.
        std::string ignored;
        if (finish_) finish_(&ignored);
        finish_ = nullptr;
        delete this;
      }) {}

LinkWorker::~LinkWorker() { Stop(); }

void LinkWorker::Abandon() {
  gate_.Close();
  thread_.detach();
  stream_->Close();  // a call in progress ends at once
  // The thread may delete the worker as soon as the lock is released: nothing after it.
  std::lock_guard<std::mutex> lock(mu_);
  stopping_ = true;
  abandoned_ = true;
  alive_ = false;
  events_.reset();
  wake_.notify_all();
}

void LinkWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  stream_->Close();
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  // The line's last step, once, with the stream closed and still in existence.
  std::string finish_error;
  if (finish_ && !finish_(&finish_error) && finish_error.empty()) finish_error = stream_->name() + ": not closed cleanly";
  finish_ = nullptr;
  std::lock_guard<std::mutex> lock(mu_);
  alive_ = false;
  events_.reset();
  if (!finish_error.empty()) close_error_ = finish_error;
}

std::string LinkWorker::close_error() const {
  std::lock_guard<std::mutex> lock(mu_);
  return close_error_;
}

bool LinkWorker::Enqueue(Job job) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

Reply LinkWorker::Call(Op op, Items items) {
  return CallWith([op, items = std::move(items)](LinkEndpoint& link) { return link.Ask(op, items); });
}

Reply LinkWorker::CallWith(std::function<Reply(LinkEndpoint& link)> work) {
  auto answer = std::make_shared<std::promise<Reply>>();
  std::future<Reply> reply = answer->get_future();
  bool queued = Enqueue([answer, work = std::move(work)](LinkWorker& worker, LinkEndpoint& link) {
    try {
      Reply reply = work(link);
      worker.NoteLineState();  // before the caller wakes: alive() then tells of this call too
      answer->set_value(std::move(reply));
    } catch (...) {
      answer->set_exception(std::current_exception());
    }
  });
  if (!queued) {
    Reply closed;
    closed.code = kCodeDisconnected;
    return closed;
  }
  return reply.get();
}

void LinkWorker::SetEventHandler(EventHandler handler) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    events_ = handler ? std::make_shared<const EventHandler>(std::move(handler)) : nullptr;
  }
  wake_.notify_one();  // start (or stop) polling now
}

bool LinkWorker::alive() const {
  std::lock_guard<std::mutex> lock(mu_);
  return alive_;
}

std::string LinkWorker::error() const {
  std::lock_guard<std::mutex> lock(mu_);
  return error_;
}

void LinkWorker::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mu_);
      auto ready = [this] { return stopping_ || !jobs_.empty(); };
      if (events_ && alive_) {
        wake_.wait_for(lock, std::chrono::milliseconds(kEventPollMs), ready);
      } else {
        wake_.wait(lock, ready);
      }
      if (!jobs_.empty()) {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      } else if (stopping_) {
        break;
      }
    }
    if (job) {
      try {
        job(*this, *link_);
      } catch (...) {
        // A job reports its own failures (Call hands them to its caller); one that escapes
        // must not take the line's thread down with it.
      }
    }
    CollectEvents();
    NoteLineState();
  }
}

void LinkWorker::NoteLineState() {
  std::lock_guard<std::mutex> lock(mu_);
  alive_ = link_->alive();
  if (!alive_ && error_.empty()) error_ = link_->error();
}

// Events are taken off the line even when nobody listens: the register repeats an event until
// it is acknowledged, and a stale one must not reach a client that registers later.
void LinkWorker::CollectEvents() {
  if (!link_->alive()) return;
  std::vector<std::string> payloads = link_->Poll(0);
  if (payloads.empty()) return;
  std::shared_ptr<const EventHandler> handler;
  {
    std::lock_guard<std::mutex> lock(mu_);
    handler = events_;
  }
  if (!handler) return;
  for (const std::string& payload : payloads) {
    std::optional<Message> event = DecodeMessage(payload);
    if (!event) continue;  // not a message of this link version: nothing to hand on
    gate_.Post([handler, event = std::move(*event)] { (*handler)(event); });
  }
}

}  // namespace zuv::kit
