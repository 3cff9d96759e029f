// Both conversions against files that fail part-way, and against an output that is the input
// file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "driver/conversion/sl_convert.h"
#include "platform/fake/fault_sweep.h"
#include "platform/fake/memory_files.h"

namespace zuv::driver::sl {
namespace {

// A long input of one conversion and the output it gives, line by line.
struct Long {
  const char* name;
  bool dump;
  Table table;
  std::string input;
  std::string output;  // what the conversion writes for the whole input
  int records;
  int input_lines_per_record_start;  // lines before the first record (a download's header)
};

Long LongDump(int records) {
  Long run{"dump", true, Table::kDepartments, "DataCode|DataDescription|Description|Quantity|Sold|Index\r\n", "", records, 1};
  for (int i = 1; i <= records; ++i) {
    const std::string n = std::to_string(i);
    run.input += "41|TOT. REPARTO N." + n + "|REPARTO NUMERO " + n + "|1,000|" + n + ",50|" + n + "\r\n";
    run.output += "RDUM,@R,N" + n + ",:REPARTO NUMERO " + n + ",Q1.000,V" + n + "50,E,A1;\r\n";
  }
  return run;
}

Long LongLoad(int records) {
  Long run{"load", false, Table::kInternalPlu, "", "Plu|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode\r\n",
           records, 0};
  for (int i = 1; i <= records; ++i) {
    const std::string n = std::to_string(i);
    run.input += "LOAD,@P,C" + n + ",:PLU NUMERO " + n + ",P" + n + "05;\r\n";
    run.output += n + "|PLU NUMERO " + n + "|" + n + ",05|0|0|0\r\n";
  }
  return run;
}

Outcome Convert(const Long& run, platform::Files& files, const std::string& in, const std::string& out,
                bool append = false) {
  return run.dump ? ConvertDump(files, run.table, in, out, append) : ConvertLoad(files, run.table, in, out);
}

// Whole lines of text, counted.
int Lines(const std::string& text) {
  int lines = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  return lines;
}

// A read that fails after any line: false, naming the input, with the records before it
// converted and written, and nothing else.
TEST(ConversionFiles, AReadFailurePartWayGivesFalseWithTheRecordsBefore) {
  for (const Long& run : {LongDump(30), LongLoad(30)}) {
    SCOPED_TRACE(run.name);
    platform::MemoryFiles files;
    const int met = platform::SweepFileFaults(
        files,
        [&](const platform::FileFault& fault) {
          SCOPED_TRACE(fault.Name());
          files.contents = {{"in.txt", run.input}};
          fault.Arm(files);
          const Outcome o = Convert(run, files, "in.txt", "out.txt");
          EXPECT_EQ(o.result, files.injected == 0);
          const std::string& output = files.contents["out.txt"];
          if (o.result) {
            EXPECT_EQ(output, run.output);
            return;
          }
          EXPECT_NE(o.error.find("in.txt: read failed"), std::string::npos) << o.error;
          const int before = std::max(0, fault.after - run.input_lines_per_record_start);
          EXPECT_EQ(o.counted, before);
          EXPECT_EQ(o.written, before);
          EXPECT_EQ(Lines(output), before + (run.dump ? 0 : 1));
          EXPECT_EQ(output, run.output.substr(0, output.size()));
        },
        {platform::FileFault::kRead});
    EXPECT_EQ(met, run.records + run.input_lines_per_record_start);
  }
}

TEST(ConversionFiles, AWriteFailurePartWayStopsTheConversion) {
  constexpr std::size_t kLargestBlock = 1024 * 1024 + 4096;  // a block and the room for one line
  // 60,000 records give some 3 MB of output, which goes to the file in blocks: the blocks
  // before the failing one are written. The conversion stops there instead of reading on.
  for (const Long& run : {LongDump(60000), LongLoad(60000)}) {
    SCOPED_TRACE(run.name);
    platform::MemoryFiles files;
    const int met = platform::SweepFileFaults(
        files,
        [&](const platform::FileFault& fault) {
          SCOPED_TRACE(fault.Name());
          files.contents = {{"in.txt", run.input}};
          fault.Arm(files);
          const Outcome o = Convert(run, files, "in.txt", "out.txt");
          EXPECT_EQ(o.result, files.injected == 0);
          const std::string& output = files.contents["out.txt"];
          if (o.result) {
            EXPECT_EQ(output, run.output);
            return;
          }
          EXPECT_NE(o.error.find("out.txt"), std::string::npos) << o.error;
          if (fault.after == 0) {
            EXPECT_EQ(output, "");
            return;
          }
          ASSERT_GT(output.size(), 0u) << "the first block was written";
          EXPECT_EQ(output, run.output.substr(0, output.size())) << "whole lines, in order";
          EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
          // The records of the lost block were counted; the conversion stopped right after it.
          const int kept = Lines(output) - (run.dump ? 0 : 1);
          const int lost_block_lines = Lines(run.output.substr(output.size(), kLargestBlock)) + 1;
          EXPECT_GT(o.counted, kept);
          EXPECT_LE(o.counted, kept + lost_block_lines) << "went on converting after the write failed";
          EXPECT_EQ(o.written, o.counted);
        },
        {platform::FileFault::kWrite});
    EXPECT_GE(met, 2) << "the first block and one after it";
  }
}

TEST(ConversionFiles, AnOutputThatIsTheInputReplacesItOnlyOnSuccess) {
  for (const Long& run : {LongDump(200), LongLoad(200)}) {
    SCOPED_TRACE(run.name);
    // The input named by another path: the file is read whole, then replaced.
    {
      platform::MemoryFiles files;
      files.contents["in.txt"] = run.input;
      files.links["./in.txt"] = "in.txt";
      const Outcome o = Convert(run, files, "in.txt", "./in.txt");
      EXPECT_TRUE(o.result) << o.error;
      EXPECT_EQ(o.counted, 200);
      EXPECT_EQ(files.contents["in.txt"], run.output);
    }
    // Any failure, or nothing to convert, leaves the input as it was: a read, write or close
    // that fails at any point ...
    {
      platform::MemoryFiles files;
      const int met = platform::SweepFileFaults(files, [&](const platform::FileFault& fault) {
        SCOPED_TRACE(fault.Name());
        files.contents = {{"in.txt", run.input}};
        fault.Arm(files);
        const Outcome o = Convert(run, files, "in.txt", "in.txt");
        EXPECT_EQ(o.result, files.injected == 0);
        EXPECT_EQ(files.contents["in.txt"], o.result ? run.output : run.input);
        EXPECT_EQ(files.contents.size(), 1u);
      });
      EXPECT_GT(met, 200);
    }
    // ... and the rest.
    struct Fault {
      const char* what;
      void (*apply)(platform::MemoryFiles&);
    } faults[] = {
        {"replacement refused", [](platform::MemoryFiles& f) { f.unreplaceable.insert("in.txt"); }},
        {"no record of the kind", [](platform::MemoryFiles& f) { f.contents["in.txt"] = "43|T|A|1|1,00|1\r\nLOAD,@B,C12345678;\r\n"; }},
    };
    for (const Fault& fault : faults) {
      SCOPED_TRACE(fault.what);
      platform::MemoryFiles files;
      files.contents["in.txt"] = run.input;
      fault.apply(files);
      const std::string before = files.contents["in.txt"];
      const Outcome o = Convert(run, files, "in.txt", "in.txt");
      EXPECT_FALSE(o.result);
      EXPECT_EQ(files.contents["in.txt"], before);
      EXPECT_EQ(files.contents.size(), 1u);
    }
  }
  // Appending a dump to the download it is read from is refused before anything is written.
  platform::MemoryFiles files;
  const Long run = LongDump(5);
  files.contents["in.txt"] = run.input;
  files.links["again.txt"] = "in.txt";
  const Outcome o = Convert(run, files, "in.txt", "again.txt", true);
  EXPECT_FALSE(o.result);
  EXPECT_NE(o.error.find("again.txt"), std::string::npos) << o.error;
  EXPECT_EQ(files.contents["in.txt"], run.input);
}

}  // namespace
}  // namespace zuv::driver::sl
