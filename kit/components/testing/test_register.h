#pragma once
// For tests: an emulated register in this process that a device object reaches through an
// opener, over in-memory lines. Each opening of the port gives a new line to the same register,
// so its state carries over, as with a real register that stays switched on. Faults: the
// emulator's own (silence, hang-up, refused attach) and, on the device object's side, frames
// dropped on their way out.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/emulator_server.h"
#include "emulator/testing/test_image.h"
#include "kit/components/line_opener.h"
#include "kit/fault_injection.h"
#include "kit/testing/test_timing.h"  // FastTiming, the link timing of tests

namespace zuv::kit::testing {

// The built-in register image, with a fixed business date.
using emulator::testing::DefaultImage;

struct Opening {
  int port_number = 0;
  std::string line_settings;
};

class TestRegister {
 public:
  explicit TestRegister(emulator::RegisterImage image = DefaultImage(), emulator::ServerOptions options = {});
  // Stops the register; lines still open read as hung up.
  ~TestRegister();
  TestRegister(const TestRegister&) = delete;
  TestRegister& operator=(const TestRegister&) = delete;

  // Opens a line to this register for any port. Frames the device object writes are dropped
  // at rate drop (1 loses them all).
  LineOpener Opener(double drop = 0, LinkTiming timing = LinkTiming{});
  // An opener that fails like a port that does not exist.
  static LineOpener Failing(const std::string& error);

  emulator::Emulator& emulator() { return emulator_; }
  // The openings so far, in order (any thread).
  std::vector<Opening> openings() const;

 private:
  void Serve();

  emulator::Emulator emulator_;
  mutable std::mutex mu_;
  std::condition_variable more_;
  std::deque<std::unique_ptr<platform::ByteStream>> lines_;  // register ends waiting to be served
  std::vector<Opening> openings_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zuv::kit::testing
