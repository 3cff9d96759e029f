// The downloads over a register that offers block reads and over one that does not: the same
// files, results, display texts and totals left behind, on the built-in image and on one of
// 10,000 records; and a line that drops under a block, healed, still gives that file once.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/device/fiscal.h"
#include "driver/tables/testing/table_fixture.h"
#include "driver/tables/tables.h"
#include "kit/link_message.h"

namespace zuv::driver::device {
namespace {

using namespace tables;  // the procedures under test

// 10,000 records: 2,000 departments (every 97th position left empty), 8,000 articles, and
// every payment with its sub-entries.
emulator::RegisterImage TenThousand() {
  emulator::RegisterImage img = kit::testing::DefaultImage();
  img.departments.size = 2100;
  img.departments.records.clear();
  for (int n = 1; n <= 2000; ++n) {
    if (n % 97 == 0) continue;
    emulator::Department d;
    d.description = "REPARTO " + std::to_string(n) + (n % 13 == 0 ? "|X\r\n" : "");
    d.prices = {10 * n, 0, 5};
    d.vat_code = 1 + n % 4;
    d.totals = {1000 * (n % 9), 37 * n};
    img.departments.records[n] = d;
  }
  img.articles.size = 9000;
  img.articles.records.clear();
  for (int n = 1; n <= 8000; ++n) {
    emulator::Article a;
    a.barcode = std::to_string(8000000000000LL + 7 * n);
    a.description = n % 100 == 0 ? "DESC;" + std::to_string(n) : "ARTICOLO " + std::to_string(n);
    a.department = 1 + n % 40;
    a.prices = {129 + n % 1000, 0, 0};
    a.totals = {500 * (n % 20), 129 * (n % 20)};
    img.articles.records.push_back(a);
  }
  for (auto& [k, p] : img.payments.records)
    for (int s = 0; s < 8; ++s) p.entries[static_cast<std::size_t>(s)] = {"", s * k, 100 * s + k};
  return img;
}

struct Procedure {
  const char* name;
  const char* file;
  std::function<bool(const DriverContext&)> run;
};

const Procedure kProcedures[] = {
    {"departments", "dep.txt", [](const DriverContext& x) { return ReadDepartmentsData(x, "dep.txt", false); }},
    {"PLUs", "plu.txt", [](const DriverContext& x) { return ReadPluData(x, "plu.txt", false); }},
    {"articles", "art.txt", [](const DriverContext& x) { return ExecuteDownloadArticlesFileFromEcr(x, "", false); }},
    {"VAT rates", "iva.txt", [](const DriverContext& x) { return ReadVATData(x, "iva.txt", false); }},
    {"payments", "pag.txt", [](const DriverContext& x) { return ReadPaymentsData(x, "pag.txt", false); }},
    {"fiscal totals", "fis.txt", [](const DriverContext& x) { return ReadAllFiscalData(x, "fis.txt", false); }},
};

class BlockReadsTest : public testing::TableFixture {
 protected:
  struct Outcome {
    bool result = false;
    std::map<std::string, std::string> files;
    std::string display;
    std::string totals;  // what the register keeps after the procedure
    std::uint64_t requests = 0;
    std::size_t lines = 0;  // openings of the line
  };

  Outcome RunOn(const emulator::RegisterImage& image, const Procedure& p, emulator::ServerOptions options,
                bool heal = false) {
    image_ = image;
    host_.files = {};
    Start(options);
    if (heal) {
      kit::Healing healing;
      healing.waits_ms = {0};
      host_.form().PortakDev1->SetHealing(healing);
    }
    Outcome o;
    o.result = p.run(ctx());
    o.files = host_.files.contents;
    const emulator::RegisterImage after = Image();
    o.display = after.display[0] + "/" + after.display[1];
    for (const auto& [n, d] : after.departments.records) o.totals += std::to_string(d.totals.amount) + ",";
    for (const auto& a : after.articles.records) o.totals += std::to_string(a.totals.amount) + ",";
    o.requests = reg_->emulator().stats().executed;
    o.lines = reg_->openings().size();
    host_.Unload();
    return o;
  }
};

TEST_F(BlockReadsTest, FilesAreTheSameWithAndWithoutBlockReads) {
  struct Image {
    const char* name;
    emulator::RegisterImage image;
  };
  const Image images[] = {{"built-in image", kit::testing::DefaultImage()}, {"10,000 records", TenThousand()}};
  for (const Image& img : images) {
    for (const Procedure& p : kProcedures) {
      SCOPED_TRACE(std::string(img.name) + ", " + p.name);
      emulator::ServerOptions without;
      without.engine.block_reads = false;
      const Outcome single = RunOn(img.image, p, without);
      const Outcome blocks = RunOn(img.image, p, {});
      EXPECT_TRUE(single.result);
      EXPECT_EQ(blocks.result, single.result);
      ASSERT_TRUE(single.files.count(p.file));
      EXPECT_EQ(blocks.files, single.files);
      EXPECT_EQ(blocks.display, single.display);
      EXPECT_EQ(blocks.totals, single.totals);
      EXPECT_LT(blocks.requests, single.requests);
      if (single.requests > 200) {  // a table of many records: a tenth of the requests at most
        EXPECT_LT(blocks.requests * 10, single.requests);
      }
    }
  }
}

// The register executes a block, then hangs up before its answer leaves; the device object
// heals the line and the block is read again: the file is the one of a line without faults,
// each record once, and the totals go only after it.
TEST_F(BlockReadsTest, ALineLostUnderABlockHealsWithNothingDoubledOrLost) {
  const emulator::RegisterImage image = TenThousand();
  for (const Procedure& p : kProcedures) {
    SCOPED_TRACE(p.name);
    const Outcome reference = RunOn(image, p, {});
    ASSERT_TRUE(reference.result);
    emulator::ServerOptions o;
    const std::string name = p.name;
    o.hang_up_after_op = static_cast<int>(name == "fiscal totals" ? kit::Op::kFiscalCounters : kit::Op::kDbBlockRead);
    // In the tables of many blocks the second is lost, after records of the first were written;
    // the others come in one.
    o.hang_up_after_op_skip = name == "departments" || name == "articles" ? 1 : 0;
    const Outcome healed = RunOn(image, p, o, true);
    EXPECT_TRUE(healed.result);
    EXPECT_EQ(healed.lines, reference.lines + 1) << "the line was not lost, or not healed";
    EXPECT_EQ(healed.files, reference.files);
    EXPECT_EQ(healed.display, reference.display);
    EXPECT_EQ(healed.totals, reference.totals);
  }
}

}  // namespace
}  // namespace zuv::driver::device
