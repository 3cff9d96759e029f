/*
 * Decides for each written chunk whether to drop, corrupt, delay or duplicate it. FaultyStream
 * either writes a chunk through at once or holds it in a queue ordered by due time. Held chunks
 * leave only when a later Write or Read finds them due, and Read shortens its inner waits to the
 * next due time.
 */
#include "kit/fault_injection.h"

#include <algorithm>

namespace zuv::kit {

bool FaultInjector::Chance(double p) {
  // A rate of zero or less returns without a draw, so the sequence of draws depends only on the
  // rates that are set.
  if (p <= 0) return false;
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p;
}

std::vector<FaultInjector::Delivery> FaultInjector::Apply(std::string_view chunk) {
  ++counts_.chunks;
  std::vector<Delivery> out;
  if (Chance(rates_.drop)) {
    ++counts_.dropped;
    return out;
  }
  std::string bytes(chunk);
  if (!bytes.empty() && Chance(rates_.corrupt)) {
    ++counts_.corrupted;
    // Changes one to three positions; each XOR with 1 to 255 alters a byte, though a position hit
    // twice can return to its value.
    int n = 1 + static_cast<int>(rng_() % 3);
    for (int i = 0; i < n; ++i) {
      std::size_t at = rng_() % bytes.size();
      bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(1 + rng_() % 255));
    }
  }
  std::uint32_t delay = 0;
  if (rates_.delay_ms > 0 && Chance(rates_.delay)) {
    ++counts_.delayed;
    // A delayed chunk waits 1 to delay_ms milliseconds: with delay_ms 50 that is 1 to 50.
    delay = 1 + static_cast<std::uint32_t>(rng_() % rates_.delay_ms);
  }
  out.push_back({delay, bytes});
  if (Chance(rates_.duplicate)) {
    ++counts_.duplicated;
    // The copy has the same delay and the same, possibly corrupted, bytes.
    out.push_back({delay, std::move(bytes)});
  }
  return out;
}

platform::IoStatus FaultyStream::FlushDue() {
  const auto now = Clock::now();
  // Only the front is checked, since due times in held_ never decrease; a closed inner stream
  // leaves the chunk held.
  while (!held_.empty() && held_.front().first <= now) {
    if (inner_->Write(held_.front().second) == platform::IoStatus::kClosed) return platform::IoStatus::kClosed;
    held_.pop_front();
  }
  return platform::IoStatus::kOk;
}

platform::IoStatus FaultyStream::Write(std::string_view data) {
  if (FlushDue() == platform::IoStatus::kClosed) return platform::IoStatus::kClosed;
  for (auto& d : injector_.Apply(data)) {
    auto due = Clock::now() + std::chrono::milliseconds(d.delay_ms);
    // The clamp keeps a short delay from overtaking a longer one held before it; an undelayed
    // chunk is written at once only when nothing is held.
    if (!held_.empty()) due = std::max(due, held_.back().first);
    if (held_.empty() && d.delay_ms == 0) {
      if (inner_->Write(d.bytes) == platform::IoStatus::kClosed) return platform::IoStatus::kClosed;
    } else {
      held_.emplace_back(due, std::move(d.bytes));
    }
  }
  return platform::IoStatus::kOk;
}

platform::IoStatus FaultyStream::Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (FlushDue() == platform::IoStatus::kClosed) return platform::IoStatus::kClosed;
    auto now = Clock::now();
    auto until = end;
    if (!held_.empty()) until = std::min(until, held_.front().first);
    // Rounded up, so the inner wait does not end just before the chunk is due; a chunk already due
    // gives a wait of 0.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    if (wait < 0) wait = 0;
    auto st = inner_->Read(out, max, static_cast<std::uint32_t>(wait));
    // Data, closure or error returns at once; a timeout before end loops back to flush and wait
    // again.
    if (st != platform::IoStatus::kTimeout) return st;
    if (Clock::now() >= end) return platform::IoStatus::kTimeout;
  }
}

}  // namespace zuv::kit
