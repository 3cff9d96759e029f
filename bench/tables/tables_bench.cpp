// The table transfers on a paced line: 1,000 departments and 1,000 articles downloaded, the
// payments (20 payments, 8 sub-entries each) and the fiscal totals read, and 10,000 articles
// uploaded, each at 9600 and 115200 baud, from the procedure's call to its result. Every read
// runs twice in one run: against a register without block reads (before) and with them (after).
// The register is the emulator in this process behind an in-memory line, holding every byte it
// sends and receives for its wire time (as zuvemu --pace does); the driver runs on this thread's
// message loop with its files in memory.
//
// Target: total time at most 1.05 x (9600 baud) and 1.15 x (115200 baud) the wire-time bound,
// the bytes that actually crossed the line both ways x 10 bits / baud. Prints, per case, the
// time, the bound, the ratio, the bytes per record against the record's data bytes (the fields
// of its line in the file but the constant code and label) and what the time above the bound
// comes to per request (the register's turnaround and the threads' wake-ups: the part that is ours).
//
// Goals at 9600 baud with block reads: 1,000 articles in at most 65 s, 1,000 departments in at
// most 45 s, the payments and the fiscal totals in a tenth of the requests without them.
//
//   tables_bench                                   every case at full size (9600 baud: about 35 min)
//   tables_bench --benchmark_filter='Download|Read' the reads only, before and after
//   tables_bench --fraction=0.1                    a tenth of every count: the ratios, quickly
//   tables_bench --display                         also every display text with its time
//   tables_bench --benchmark_filter='/115200/'     Google Benchmark's own flags pass through
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver/device/comm_control.h"
#include "driver/device/fiscal.h"
#include "driver/device/testing/procedure_host.h"
#include "driver/tables/tables.h"
#include "kit/components/testing/test_register.h"
#include "kit/link_timing.h"

namespace {

namespace device = zuv::driver::device;
namespace tables = zuv::driver::tables;
namespace emulator = zuv::emulator;

constexpr int kDepartments = 1000;
constexpr int kArticles = 10000;          // uploaded
constexpr int kArticlesDownloaded = 1000;
constexpr int kPayments = 20;
constexpr const char* kLoadFile = "ART_LOAD.TXT";

std::string Barcode(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "80%011d", n);
  return b;
}

// The built-in register with a department table of `departments` programmed positions (0: the
// built-in 40) and `articles` articles, all with sales on them, and room for `capacity` articles.
emulator::RegisterImage Image(int departments, int articles, int capacity) {
  emulator::RegisterImage img = zuv::kit::testing::DefaultImage();
  emulator::Department d = img.departments.records.at(3);
  if (departments > 0) {
    img.departments.size = departments;
    img.departments.records.clear();
  }
  for (int n = 1; n <= departments; ++n) {
    d.description = "REPARTO " + std::to_string(n);
    d.totals = {1000 * (n % 50), 45 * n};
    img.departments.records[n] = d;
  }
  img.payments.size = kPayments;
  for (int k = 1; k <= kPayments; ++k) {
    emulator::Payment p;
    p.description = "PAGAMENTO " + std::to_string(k);
    for (int s = 0; s < 8; ++s) p.entries[static_cast<std::size_t>(s)] = {"", s + k, 1250 * (s + 1) * k};
    img.payments.records[k] = p;
  }
  img.articles.size = capacity;
  img.articles.records.clear();
  for (int n = 1; n <= articles; ++n) {
    emulator::Article a;
    a.barcode = Barcode(n);
    a.description = "ARTICOLO " + std::to_string(n);
    a.department = 1 + n % 40;
    a.prices = {129 + n % 1000, 0, 0};
    a.totals = {500 * (n % 20), 129 * (n % 20)};
    img.articles.records.push_back(a);
  }
  return img;
}

// A load file of `articles` new articles, with its header line, as the SL load conversion writes it.
std::string LoadFile(int articles) {
  std::string s = "Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem\r\n";
  for (int n = 1; n <= articles; ++n) {
    s += Barcode(n) + "|1|ARTICOLO " + std::to_string(n) + "|" + std::to_string(1 + n % 40) + "|" +
         std::to_string(1 + n % 90) + ",29|0|0|0\r\n";
  }
  return s;
}

// The record lines of a download file: its lines but the header.
std::size_t Records(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n > 0 ? n - 1 : 0;
}

// The data bytes of a download file's records: the bytes of each record line's fields but its
// first two (the constant data code and label), without separators and line ends.
std::size_t DataBytes(const std::string& text, bool header) {
  std::size_t bytes = 0;
  std::size_t line_start = 0;
  bool first = header;
  while (line_start < text.size()) {
    std::size_t end = text.find('\n', line_start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(line_start, end - line_start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line_start = end + 1;
    if (first) {
      first = false;
      continue;
    }
    int field = 0;
    for (char c : line) {
      if (c == '|') {
        ++field;
      } else if (field >= 2) {
        ++bytes;
      }
    }
  }
  return bytes;
}

struct Case {
  const char* name;
  const char* what;  // "departments downloaded"
  int records;
  int baud;
  bool blocks;       // the register offers block reads
  const char* file;  // the download file whose data bytes are counted; null for uploads
  // The register to start from, the procedure, and how many records reached the other end.
  std::function<emulator::RegisterImage(int records)> image;
  std::function<bool(const device::DriverContext& ctx)> run;
  std::function<std::size_t(device::testing::ProcedureHost& host, const emulator::RegisterImage& after)> arrived;
};

// --display: every text the register shows, with its time since the call, after each case.
bool show_display = false;

void Run(benchmark::State& state, const Case& c) {
  const double target = c.baud <= 9600 ? 1.05 : 1.15;
  for (auto _ : state) {
    emulator::ServerOptions options;
    options.baud = c.baud;
    options.pace = true;
    options.engine.block_reads = c.blocks;
    std::mutex shown_mu;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> shown;
    options.engine.table_faults.on_display = [&](int row, const std::string& text) {
      std::lock_guard<std::mutex> lock(shown_mu);
      shown.emplace_back(std::chrono::steady_clock::now(), std::to_string(row) + " " + text);
    };
    zuv::kit::testing::TestRegister reg(c.image(c.records), options);
    auto loop = zuv::platform::NewSystemMessageLoop();
    device::testing::ProcedureHost host;
    host.settings.ComBaudRate = c.baud;
    host.settings.ComParity = "N";
    host.settings.ComDataBit = 8;
    host.settings.ComStopBit = 1;
    host.settings.DepartmentsFilePath = "SRW_TOTREPARTI.TXT";
    host.settings.PaymentsFilePath = "SRW_PAGAMENTI.TXT";
    host.settings.FiscalDataFilePath = "SRW_FISCALI.TXT";
    host.settings.ArticlesDataFilePath = "SRW_ARTICOLI.TXT";
    host.settings.ErrorFilePath = "SRW_ERR.TXT";
    host.files.contents[kLoadFile] = LoadFile(c.records);
    host.Load(*loop, reg.Opener(0, zuv::kit::LinkTiming::ForLine(c.baud)));
    host.form().PortakDev1->SetPortOpen(true);  // the line's connection is not part of the transfer

    const auto before = reg.emulator().stats();
    const auto start = std::chrono::steady_clock::now();
    const bool result = c.run(host.ctx());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto after = reg.emulator().stats();
    const std::size_t arrived = c.arrived(host, reg.emulator().Snapshot());
    const bool complete = result && arrived == static_cast<std::size_t>(c.records) &&
                          !host.files.contents.count("SRW_ERR.TXT");

    const auto moved = (after.bytes_sent - before.bytes_sent) + (after.bytes_received - before.bytes_received);
    const auto requests = after.frames_received - before.frames_received;
    const auto repeats = after.repeats_answered - before.repeats_answered;
    const double bound = static_cast<double>(moved) * 10.0 / c.baud;
    const double ratio = wall / bound;
    const double per_record = static_cast<double>(moved) / static_cast<double>(std::max<std::size_t>(arrived, 1));
    const double data_per_record =
        c.file ? static_cast<double>(DataBytes(host.files.contents[c.file], std::string(c.file) != "SRW_FISCALI.TXT")) /
                     static_cast<double>(std::max<std::size_t>(arrived, 1))
               : 0;
    const double excess_ms = requests ? 1000.0 * (wall - bound) / static_cast<double>(requests) : 0;
    state.SetIterationTime(wall);
    state.counters["records"] = c.records;
    state.counters["wire_bytes"] = static_cast<double>(moved);
    state.counters["bytes_per_record"] = per_record;
    state.counters["data_bytes_per_record"] = data_per_record;
    state.counters["bound_s"] = bound;
    state.counters["ratio"] = ratio;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["repeats"] = static_cast<double>(repeats);
    std::printf(
        "%d %s at %d baud, block reads %s: %.2f s (%s: result %s, %zu records arrived); %llu bytes on the wire, "
        "%.1f per record for %.1f data bytes, %llu requests (%llu repeated); bound %.2f s; ratio %.4f (target <= "
        "%.2f) %s; above the bound %.3f ms per request\n",
        c.records, c.what, c.baud, c.blocks ? "on" : "off", wall, complete ? "complete" : "INCOMPLETE",
        result ? "true" : "false", arrived, static_cast<unsigned long long>(moved), per_record, data_per_record,
        static_cast<unsigned long long>(requests), static_cast<unsigned long long>(repeats), bound, ratio, target,
        ratio <= target && complete ? "OK" : "MISSED", excess_ms);
    if (show_display) {
      std::lock_guard<std::mutex> lock(shown_mu);
      for (const auto& [at, text] : shown)
        std::printf("  %9.3f s  row %s\n", std::chrono::duration<double>(at - start).count(), text.c_str());
      std::printf("  %9.3f s  result\n", wall);
    }
    std::fflush(stdout);
  }
}

std::vector<Case> Cases(double fraction) {
  auto scaled = [fraction](int n) { return std::max(1, static_cast<int>(n * fraction + 0.5)); };
  auto file_records = [](const char* file) {
    return [file](device::testing::ProcedureHost& host, const emulator::RegisterImage&) {
      const std::string& text = host.files.contents[file];
      // The fiscal totals' file has no header line.
      return std::string(file) == "SRW_FISCALI.TXT" ? Records(text) + 1 : Records(text);
    };
  };
  std::vector<Case> cases;
  for (int baud : {9600, 115200}) {
    for (bool blocks : {false, true}) {
      cases.push_back({blocks ? "DownloadDepartmentsBlocks" : "DownloadDepartments", "departments downloaded",
                       scaled(kDepartments), baud, blocks, "SRW_TOTREPARTI.TXT", [](int n) { return Image(n, 0, 0); },
                       [](const device::DriverContext& ctx) {
                         return tables::ReadDepartmentsData(ctx, ctx.settings.DepartmentsFilePath, false);
                       },
                       file_records("SRW_TOTREPARTI.TXT")});
      cases.push_back({blocks ? "DownloadArticlesBlocks" : "DownloadArticles", "articles downloaded",
                       scaled(kArticlesDownloaded), baud, blocks, "SRW_ARTICOLI.TXT",
                       [](int n) { return Image(0, n, n); },
                       [](const device::DriverContext& ctx) {
                         return tables::ExecuteDownloadArticlesFileFromEcr(ctx, "1", false);
                       },
                       file_records("SRW_ARTICOLI.TXT")});
      cases.push_back({blocks ? "ReadPaymentsBlocks" : "ReadPayments", "payment entries read", kPayments * 8, baud,
                       blocks, "SRW_PAGAMENTI.TXT", [](int) { return Image(0, 0, 0); },
                       [](const device::DriverContext& ctx) {
                         return tables::ReadPaymentsData(ctx, ctx.settings.PaymentsFilePath, false);
                       },
                       file_records("SRW_PAGAMENTI.TXT")});
      cases.push_back({blocks ? "ReadFiscalTotalsBlocks" : "ReadFiscalTotals", "fiscal totals read", 15, baud, blocks,
                       "SRW_FISCALI.TXT", [](int) { return Image(0, 0, 0); },
                       [](const device::DriverContext& ctx) {
                         return device::ReadAllFiscalData(ctx, ctx.settings.FiscalDataFilePath, false);
                       },
                       file_records("SRW_FISCALI.TXT")});
    }
    cases.push_back({"UploadArticles", "articles uploaded", scaled(kArticles), baud, true, nullptr,
                     [](int n) { return Image(0, 0, n); },
                     [](const device::DriverContext& ctx) {
                       return tables::ExecuteTransmitArticlesFileToEcr(ctx, kLoadFile, "1", false);
                     },
                     [](device::testing::ProcedureHost&, const emulator::RegisterImage& after) {
                       return after.articles.records.size();
                     }});
  }
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  double fraction = 1;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--display") == 0) {
      show_display = true;
    } else if (std::strncmp(argv[i], "--fraction=", 11) == 0) {
      char* end = nullptr;
      fraction = std::strtod(argv[i] + 11, &end);
      if (*end != '\0' || !(fraction > 0 && fraction <= 1)) {
        std::fprintf(stderr, "tables_bench: --fraction: '%s' is not a number above 0 and at most 1\n", argv[i] + 11);
        return 2;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  static const std::vector<Case> cases = Cases(fraction);
  for (const Case& c : cases) {
    const std::string name = std::string(c.name) + "/" + std::to_string(c.records) + "/" + std::to_string(c.baud);
    benchmark::RegisterBenchmark(name.c_str(), [&c](benchmark::State& state) { Run(state, c); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
