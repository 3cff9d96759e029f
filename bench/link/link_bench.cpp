// The register link on a paced line: what a department record read costs on the wire, and how
// close 1,000 of them come to the wire-time bound (bytes moved x bits per character / baud)
// at 9600 and 115200 baud. Targets: within 1.05x of the bound at 9600, 1.15x at 115200.
//
// The emulator runs in this process behind an in-memory line and holds every byte it sends and
// receives for its wire time, as zuvemu --pace does; the client is the kit's link endpoint.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "emulator/emulator_server.h"
#include "kit/link_endpoint.h"
#include "kit/link_frame.h"

namespace {

using zuv::kit::Int;
using zuv::kit::Op;

zuv::emulator::RegisterImage Image() {
  std::string error;
  auto img = zuv::emulator::ParseImage(zuv::emulator::DefaultImageJson(), "default", &error);
  // A full department table, so that the reads walk real records.
  for (int n = 1; n <= img->departments.size; ++n) {
    if (!img->departments.records.count(n)) {
      auto d = img->departments.records.at(3);
      d.description = "REPARTO " + std::to_string(n);
      img->departments.records[n] = d;
    }
  }
  return *img;
}

// Both parts of department n, as the department download reads it.
bool ReadDepartment(zuv::kit::LinkEndpoint& link, int n) {
  for (int part = 1; part <= 2; ++part) {
    auto r = link.Ask(Op::kDbRequest, {Int(1), Int(3213), Int(1), Int(n), Int(part), Int(0)});
    if (r.code != 0) return false;
  }
  return true;
}

void BytesPerDepartmentRead(benchmark::State& state) {
  // The frames themselves, independent of timing: request and answer of each part.
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    auto line = zuv::emulator::StartEmulatedLine(Image(), {});
    zuv::kit::LinkEndpoint link(std::move(line), {});
    link.Connect();
    const auto before = link.stats().bytes_sent + link.stats().bytes_received;
    ReadDepartment(link, 3);
    bytes = link.stats().bytes_sent + link.stats().bytes_received - before;
  }
  state.counters["wire_bytes"] = static_cast<double>(bytes);
  std::printf("department record read (two parts): %llu bytes on the wire, %zu of them framing\n",
              static_cast<unsigned long long>(bytes), 4 * zuv::kit::kFrameOverhead);
}

void PacedDepartmentReads(benchmark::State& state) {
  const int baud = static_cast<int>(state.range(0));
  const int reads = static_cast<int>(state.range(1));
  const double target = baud <= 9600 ? 1.05 : 1.15;
  double ratio = 0;
  for (auto _ : state) {
    zuv::emulator::ServerOptions options;
    options.baud = baud;
    options.pace = true;
    auto line = zuv::emulator::StartEmulatedLine(Image(), options);
    zuv::kit::LinkEndpoint link(std::move(line), zuv::kit::LinkTiming::ForLine(baud));
    const auto start = std::chrono::steady_clock::now();
    int failed = 0;
    for (int i = 0; i < reads; ++i) failed += ReadDepartment(link, 1 + i % 40) ? 0 : 1;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto moved = link.stats().bytes_sent + link.stats().bytes_received;
    const double bound = static_cast<double>(moved) * 10.0 / baud;
    ratio = elapsed / bound;
    state.SetIterationTime(elapsed);
    state.counters["bytes_moved"] = static_cast<double>(moved);
    state.counters["wire_bound_s"] = bound;
    state.counters["elapsed_s"] = elapsed;
    state.counters["ratio"] = ratio;
    state.counters["failed_reads"] = failed;
    state.counters["retransmissions"] = static_cast<double>(link.stats().retransmissions);
    std::printf("%d department reads at %d baud: %.3f s for %llu bytes, wire bound %.3f s, ratio %.4f (target %.2f) %s\n",
                reads, baud, elapsed, static_cast<unsigned long long>(moved), bound, ratio, target,
                ratio <= target && failed == 0 ? "OK" : "MISSED");
    std::fflush(stdout);
  }
}

// The link's own cost with no line time at all: calls per second over an in-memory line.
void UnpacedCalls(benchmark::State& state) {
  auto line = zuv::emulator::StartEmulatedLine(Image(), {});
  zuv::kit::LinkEndpoint link(std::move(line), {});
  link.Connect();
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ReadDepartment(link, 1 + n++ % 40));
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BytesPerDepartmentRead)->Iterations(1);
BENCHMARK(PacedDepartmentReads)
    ->Args({115200, 1000})
    ->Args({9600, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(UnpacedCalls)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
