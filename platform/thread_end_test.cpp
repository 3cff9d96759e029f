// Hooks at a thread's end: per-thread objects kept on the heap behind a thread_local pointer
// and deleted by a hook are intact when they go (thread_local objects with a destructor are not,
// with MinGW's emulated TLS), in the reverse order of their making, on the ending thread.
#include "platform/thread_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zuv::platform {
namespace {

struct Record {
  std::mutex mu;
  std::vector<std::string> events;
  void Add(std::string event) {
    std::lock_guard<std::mutex> lock(mu);
    events.push_back(std::move(event));
  }
};

// A per-thread object as the driver keeps one: made on first use, deleted by a hook.
struct PerThread {
  static constexpr unsigned kIntact = 0x5a5a5a5a;
  PerThread(Record& record, std::string name) : record(record), name(std::move(name)) {}
  ~PerThread() {
    record.Add(name + (magic == kIntact && text == std::string(300, 'x') ? " intact" : " damaged") +
               (thread == std::this_thread::get_id() ? "" : " on another thread"));
  }
  Record& record;
  std::string name;
  unsigned magic = kIntact;
  std::string text = std::string(300, 'x');  // on the heap: a double free would show
  std::thread::id thread = std::this_thread::get_id();
};

thread_local PerThread* first = nullptr;
thread_local PerThread* second = nullptr;

PerThread& Make(PerThread*& slot, Record& record, const std::string& name) {
  if (!slot) {
    auto* made = new PerThread(record, name);
    AtThreadEnd([made] { delete made; });
    slot = made;
  }
  return *slot;
}

TEST(ThreadEndTest, HooksRunAtTheThreadsEndLastMadeFirstWithTheirObjectsIntact) {
  for (int round = 0; round < 10; ++round) {
    std::vector<Record> records(8);
    std::vector<std::thread> threads;
    for (Record& record : records) {
      threads.emplace_back([&record] {
        Make(first, record, "first");
        Make(second, record, "second");
        Make(first, record, "first again");  // made once per thread
        AtThreadEnd([&record] {
          record.Add("hook");
          AtThreadEnd([&record] { record.Add("hook of a hook"); });
        });
        record.Add("thread done");
      });
    }
    for (std::thread& t : threads) t.join();
    for (Record& record : records) {
      // A hook's own hook runs too, later (where exactly is the platform's affair).
      auto nested = std::find(record.events.begin(), record.events.end(), "hook of a hook");
      ASSERT_NE(nested, record.events.end());
      EXPECT_GT(nested - record.events.begin(), 1);
      record.events.erase(nested);
      EXPECT_EQ(record.events, (std::vector<std::string>{"thread done", "hook", "second intact", "first intact"}));
    }
  }
}

TEST(ThreadEndTest, AHookThatThrowsDoesNotStopTheOthers) {
  Record record;
  std::thread([&record] {
    AtThreadEnd([&record] { record.Add("earlier"); });
    AtThreadEnd([] { throw std::runtime_error("hook failed"); });
  }).join();
  EXPECT_EQ(record.events, std::vector<std::string>{"earlier"});
}

}  // namespace
}  // namespace zuv::platform
