/*
 * Builds two connected in-memory ByteStream ends over one shared block. Each end writes into the
 * other's queue and reads its own, all under one mutex, and a condition variable wakes waiting
 * readers. A single closed flag serves both ends, so closing either one ends both.
 */
#include "kit/memory_stream.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zuv::kit {
namespace {

struct Shared {
  std::mutex mu;
  std::condition_variable cv;
  std::string queue[2];  // queue[i]: bytes waiting for end i
  bool closed = false;
};

class End final : public platform::ByteStream {
 public:
  End(std::shared_ptr<Shared> shared, int self, std::string name)
      : shared_(std::move(shared)), self_(self), name_(std::move(name)) {}
  ~End() override { Close(); }

  platform::IoStatus Write(std::string_view data) override {
    std::lock_guard<std::mutex> lock(shared_->mu);
    if (shared_->closed) return platform::IoStatus::kClosed;
    // 1 - self_ picks the other end's queue: end 0 writes to queue[1] and end 1 to queue[0].
    shared_->queue[1 - self_].append(data);
    shared_->cv.notify_all();
    return platform::IoStatus::kOk;
  }

  platform::IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) override {
    std::unique_lock<std::mutex> lock(shared_->mu);
    std::string& q = shared_->queue[self_];
    // The predicate makes the wait ignore spurious wakeups; a timeout of 0 checks once and
    // returns.
    shared_->cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !q.empty() || shared_->closed; });
    // Queued bytes are checked before the closed flag, so bytes written before a close are still
    // delivered.
    if (!q.empty()) {
      // At most max bytes are taken; the rest stays queued for the next Read.
      std::size_t n = q.size() < max ? q.size() : max;
      out->append(q, 0, n);
      q.erase(0, n);
      return platform::IoStatus::kOk;
    }
    return shared_->closed ? platform::IoStatus::kClosed : platform::IoStatus::kTimeout;
  }

  void Close() override {
    std::lock_guard<std::mutex> lock(shared_->mu);
    shared_->closed = true;
    shared_->cv.notify_all();
  }

  std::string error() const override {
    std::lock_guard<std::mutex> lock(shared_->mu);
    return shared_->closed ? name_ + ": closed" : std::string();
  }
  std::string name() const override { return name_; }

 private:
  std::shared_ptr<Shared> shared_;
  int self_;
  std::string name_;
};

}  // namespace

MemoryPipe MakeMemoryPipe(const std::string& name) {
  auto shared = std::make_shared<Shared>();
  return {std::make_unique<End>(shared, 0, name + " (a)"), std::make_unique<End>(shared, 1, name + " (b)")};
}

}  // namespace zuv::kit
