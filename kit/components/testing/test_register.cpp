/*
 * Runs an emulated register on one server thread that serves in-memory lines one after another.
 * Opener creates a pipe for each port opening, records the opening and queues the register end for
 * Serve. It hands the other end to the device object, wrapped in a dropping stream when asked. The
 * destructor sets stopping_, wakes Serve and stops the emulator before joining.
 */
#include "kit/components/testing/test_register.h"

#include <utility>

#include "kit/memory_stream.h"

namespace zuv::kit::testing {

TestRegister::TestRegister(emulator::RegisterImage image, emulator::ServerOptions options)
    : emulator_(std::move(image), options), thread_([this] { Serve(); }) {}

TestRegister::~TestRegister() {
  {
    // stopping_ is set under the lock, so Serve cannot miss it between its check and its wait.
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  more_.notify_all();
  // Stop comes before join, since Serve may be inside emulator_.Serve.
  emulator_.Stop();
  thread_.join();
}

void TestRegister::Serve() {
  for (;;) {
    std::unique_ptr<platform::ByteStream> line;
    {
      std::unique_lock<std::mutex> lock(mu_);
      more_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
      // Stopping wins over queued lines: ends not yet served are destroyed with the deque.
      if (stopping_) return;
      line = std::move(lines_.front());
      lines_.pop_front();
    }
    // A later opening waits until this Serve returns; the register end is then closed.
    emulator_.Serve(*line);
    line->Close();
  }
}

LineOpener TestRegister::Opener(double drop, LinkTiming timing) {
  return [this, drop, timing](int port_number, const std::string& line_settings, std::string*) {
    MemoryPipe pipe = MakeMemoryPipe("test register");
    {
      std::lock_guard<std::mutex> lock(mu_);
      openings_.push_back({port_number, line_settings});
      lines_.push_back(std::move(pipe.b));
    }
    more_.notify_one();
    OpenedLine line;
    line.timing = timing;
    if (drop > 0) {
      FaultRates faults;
      faults.drop = drop;
      // Faults apply to the device object's end only, with a fixed seed, so a run repeats the same
      // drops.
      line.stream = std::make_unique<FaultyStream>(std::move(pipe.a), faults, 7);
    } else {
      line.stream = std::move(pipe.a);
    }
    return line;
  };
}

LineOpener TestRegister::Failing(const std::string& error) {
  // The failure is a reason in *why and an OpenedLine whose stream is null.
  return [error](int, const std::string&, std::string* why) {
    *why = error;
    return OpenedLine{};
  };
}

std::vector<Opening> TestRegister::openings() const {
  std::lock_guard<std::mutex> lock(mu_);
  return openings_;
}

}  // namespace zuv::kit::testing
