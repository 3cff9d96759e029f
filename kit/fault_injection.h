#pragma once
// Line faults on demand, for tests, the emulator and benchmarks: each chunk of bytes handed to
// the line (one frame, as the link writes them) may be dropped, corrupted, delayed or
// duplicated, drawn from a seeded generator so that a failing run can be replayed. A delayed
// chunk also holds back everything written after it: a line never reorders bytes.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_stream.h"

namespace zuv::kit {

struct FaultRates {
  double drop = 0;       // fraction of chunks lost
  double corrupt = 0;    // fraction of chunks with one to three bytes changed
  double duplicate = 0;  // fraction of chunks delivered twice
  double delay = 0;      // fraction of chunks held back ...
  std::uint32_t delay_ms = 0;  // ... by up to this many milliseconds
  bool any() const { return drop > 0 || corrupt > 0 || duplicate > 0 || (delay > 0 && delay_ms > 0); }
};

struct FaultCounts {
  std::uint64_t chunks = 0, dropped = 0, corrupted = 0, duplicated = 0, delayed = 0;
};

class FaultInjector {
 public:
  FaultInjector(FaultRates rates, std::uint64_t seed) : rates_(rates), rng_(seed) {}

  struct Delivery {
    std::uint32_t delay_ms = 0;  // after the write
    std::string bytes;
  };
  // What the line delivers for one written chunk: nothing, one or two deliveries.
  std::vector<Delivery> Apply(std::string_view chunk);

  const FaultCounts& counts() const { return counts_; }
  const FaultRates& rates() const { return rates_; }

 private:
  bool Chance(double p);

  FaultRates rates_;
  std::mt19937_64 rng_;
  FaultCounts counts_;
};

// Wraps a stream and applies faults to everything written through it. Delayed chunks are
// delivered from within later Write and Read calls on this wrapper, so the wrapper must be
// driven by one thread that keeps calling Read while it waits (the link endpoint does).
class FaultyStream final : public platform::ByteStream {
 public:
  FaultyStream(std::unique_ptr<platform::ByteStream> inner, FaultRates rates, std::uint64_t seed)
      : inner_(std::move(inner)), injector_(rates, seed) {}

  platform::IoStatus Write(std::string_view data) override;
  platform::IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) override;
  void Close() override { inner_->Close(); }
  std::string error() const override { return inner_->error(); }
  std::string name() const override { return inner_->name(); }

  const FaultCounts& counts() const { return injector_.counts(); }

 private:
  using Clock = std::chrono::steady_clock;
  platform::IoStatus FlushDue();

  std::unique_ptr<platform::ByteStream> inner_;
  FaultInjector injector_;
  std::deque<std::pair<Clock::time_point, std::string>> held_;
};

}  // namespace zuv::kit
