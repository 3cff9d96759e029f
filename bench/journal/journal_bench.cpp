// The electronic journal download on a paced line: 20,000 journal lines at 115200 baud, from
// GetDeviceDGFE_forDates to its result. The register is the emulator in this process behind an
// in-memory line, holding every byte for its wire time; the driver runs on this thread's
// message loop with its files in memory.
//
// Target: total time at most 1.10 x the wire-time bound (bytes on the wire x 10 / baud) plus the
// fixed pause after each of the two passes; CPU of this thread (the wait and the handlers that
// write the lines) below 1% of the wall time. Prints both ratios.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/device/comm_control.h"
#include "driver/device/journal.h"
#include "driver/device/testing/procedure_host.h"
#include "kit/components/testing/test_register.h"
#include "kit/link_timing.h"

namespace {

namespace device = zuv::driver::device;
namespace emulator = zuv::emulator;

constexpr int kBaud = 115200;
constexpr int kDocuments = 2000;
constexpr int kLinesPerDocument = 10;  // 20,000 lines

emulator::RegisterImage Image() {
  emulator::RegisterImage img = zuv::kit::testing::DefaultImage();
  img.journal.clear();
  for (int n = 1; n <= kDocuments; ++n) {
    emulator::JournalDoc d;
    d.date = 20240301;
    d.closure = 200;
    d.number = n;
    d.kind = n % 4 == 0 ? emulator::DocKind::kNonFiscal : emulator::DocKind::kFiscal;
    for (int l = 0; l < kLinesPerDocument; ++l) {
      char line[64];
      std::snprintf(line, sizeof line, "ARTICOLO %04d-%d %16s", n, l, "1,00");
      d.lines.push_back(line);
    }
    img.journal.push_back(std::move(d));
  }
  return img;
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void JournalDownload(benchmark::State& state) {
  double ratio = 0, cpu_share = 0;
  for (auto _ : state) {
    emulator::ServerOptions options;
    options.baud = kBaud;
    options.pace = true;
    zuv::kit::testing::TestRegister reg(Image(), options);
    auto loop = zuv::platform::NewSystemMessageLoop();
    device::testing::ProcedureHost host;
    host.settings.ComBaudRate = kBaud;
    host.settings.ComParity = "N";
    host.settings.ComDataBit = 8;
    host.settings.ComStopBit = 1;
    host.settings.OutputFilePath = "out/SRW_OUT.TXT";
    host.Load(*loop, reg.Opener(0, zuv::kit::LinkTiming::ForLine(kBaud)));
    host.form().PortakDev1->SetPortOpen(true);  // the line's connection is not part of the download

    const auto before = reg.emulator().stats();
    const double cpu0 = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const bool done = device::GetDeviceDGFE_forDates(host.ctx(), "01032024", "01032024");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ThreadCpuSeconds() - cpu0;
    const auto after = reg.emulator().stats();

    const std::string& file = host.files.contents["out/DFGE_20240301_20240301.txt"];
    std::size_t lines = 0;
    for (char c : file) lines += c == '\n';
    const auto moved = (after.bytes_sent - before.bytes_sent) + (after.bytes_received - before.bytes_received);
    const double wire = static_cast<double>(moved) * 10.0 / kBaud;
    const double pauses = 2 * device::kJournalPassPauseMs / 1000.0;
    ratio = wall / (wire + pauses);
    cpu_share = cpu / wall;
    state.SetIterationTime(wall);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["wire_bytes"] = static_cast<double>(moved);
    state.counters["wire_s"] = wire;
    state.counters["ratio"] = ratio;
    state.counters["cpu_share"] = cpu_share;
    std::printf(
        "journal download, %zu lines (%s), %llu bytes on the wire at %d baud: %.2f s; bound %.2f s wire + %.2f s "
        "pauses; ratio %.3f (target <= 1.10); CPU of the waiting thread %.3f s = %.2f%% of wall (target < 1%%)\n",
        lines, done ? "complete" : "FAILED", static_cast<unsigned long long>(moved), kBaud, wall, wire, pauses, ratio,
        cpu, 100 * cpu_share);
  }
}
BENCHMARK(JournalDownload)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
