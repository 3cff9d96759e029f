#pragma once
// The emulated register on a line: the register end of the link (kit/register_session.h) in
// front of a RegisterEngine, with the line's pacing and injected faults. One Emulator serves one
// line at a time; its state (the register image) outlives the lines it serves.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/register_engine.h"
#include "kit/fault_injection.h"
#include "kit/memory_stream.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"

namespace zuv::emulator {

struct ServerOptions {
  EngineOptions engine;
  int baud = 9600;
  int bits_per_char = 10;  // start, data, parity and stop bits of one character
  // Hold every byte sent and received for its wire time at baud, so that the peer sees the
  // timing of a real line.
  bool pace = false;
  // Faults on frames received and sent: dropped, corrupted (a corrupted request is lost, a
  // corrupted answer reaches the client damaged), delayed, duplicated.
  kit::FaultRates faults;
  std::uint64_t seed = 1;
  int disconnect_after = 0;     // hang up after receiving this many frames (0: never)
  int silent_after = -1;        // ignore every frame after this many (-1: never)
  std::uint32_t report_ms = 0;  // time reports take to print; the client is told WORKING first
  // Time the register takes to find the first lines of each journal transfer: the first
  // JOURNAL-NEXT after a JOURNAL-REQUEST is answered this late, the client told WORKING first.
  std::uint32_t journal_first_lines_ms = 0;
  // Hang up right after executing the first request of this operation (a kit::Op byte),
  // before its answer leaves: the client cannot know it was executed. Once per emulator.
  int hang_up_after_op = -1;
  // The requests of that operation executed before the one the hang-up follows (0: the first).
  int hang_up_after_op_skip = 0;
  // A register from before the link's exactly-once extension: not offered to clients.
  bool without_once = false;
};

struct ServerStats {
  std::uint64_t frames_received = 0;
  std::uint64_t frames_sent = 0;
  std::uint64_t bytes_received = 0;
  std::uint64_t bytes_sent = 0;
  std::uint64_t executed = 0;
  std::uint64_t repeats_answered = 0;
  kit::FaultCounts faults_in, faults_out;
};

enum class ServeEnd {
  kLineClosed,  // the peer hung up or the line failed
  kStopped,     // Stop() was called
  kHungUp,      // the disconnect fault fired
};

class Emulator {
 public:
  // date_clock gives the register's date and time for documents; the line always runs on
  // real time.
  Emulator(RegisterImage image, ServerOptions options, const platform::Clock& date_clock = platform::SystemClock());
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Serves one line until it dies, Stop() is called or the disconnect fault fires. A new
  // line starts with no link session; the register's state carries over.
  ServeEnd Serve(platform::ByteStream& line);

  // Ends the Serve() in progress and every later one (any thread).
  void Stop();

  // Queues an unsolicited application frame for the client (any thread).
  void SendAppEvent(const std::string& frame);

  // A copy of the register's state (any thread).
  RegisterImage Snapshot() const;
  ServerStats stats() const;

 private:
  class Line;  // one Serve(): the link session, pacing and faults of that line

  mutable std::mutex mu_;  // guards engine_, stats_, events_, current_
  std::condition_variable stop_cv_;
  RegisterEngine engine_;
  ServerOptions options_;
  ServerStats stats_;
  std::vector<std::string> events_;
  platform::ByteStream* current_ = nullptr;
  bool stopped_ = false;
  std::uint64_t line_count_ = 0;
  bool hung_up_after_op_ = false;
  int ops_before_hang_up_ = 0;  // requests of hang_up_after_op executed so far
};

// The emulator in this process on its own thread, behind an in-memory line: what "emu:" ports
// open. The stream is the client's end.
class EmulatedLine final : public platform::ByteStream {
 public:
  EmulatedLine(std::unique_ptr<Emulator> emulator, kit::MemoryPipe pipe, std::string save_path);
  // Finish(), its outcome unreported.
  ~EmulatedLine() override;

  // Stops the emulator and, when a save path was given, writes the final image there. False,
  // and *error naming the file and the cause, when the image could not be written. Only the
  // first call does anything.
  bool Finish(std::string* error);

  platform::IoStatus Write(std::string_view data) override;
  platform::IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) override;
  void Close() override;
  std::string error() const override;
  std::string name() const override { return "emulator"; }

 private:
  std::unique_ptr<Emulator> emulator_;
  std::unique_ptr<platform::ByteStream> mine_;
  std::unique_ptr<platform::ByteStream> theirs_;
  std::string save_path_;
  bool finished_ = false;
  std::thread thread_;
};

std::unique_ptr<EmulatedLine> StartEmulatedLine(RegisterImage image, ServerOptions options,
                                                const std::string& save_path = {});

}  // namespace zuv::emulator
