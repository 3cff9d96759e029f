// LedrinCtl and TallexCtl reading ahead in blocks: every call of a download, in the download's
// order, gives what it gives record by record (a register without block reads), refusals and
// the table's end included, in far fewer requests; what was read ahead never outlives a change
// made through the component or a detach.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "kit/components/kit_codes.h"
#include "kit/components/ledrin_ctl.h"
#include "kit/components/portak_dev.h"
#include "kit/components/tallex_ctl.h"
#include "kit/components/testing/test_register.h"

namespace zuv::kit {
namespace {

using testing::TestRegister;

// A register image with every table filled well past one block, gaps and empty ends included.
emulator::RegisterImage BigImage() {
  emulator::RegisterImage img = testing::DefaultImage();
  img.departments.size = 400;
  img.departments.records.clear();
  for (int n = 1; n <= 300; ++n) {
    if (n % 37 == 0) continue;  // gaps: positions not programmed
    emulator::Department d;
    d.description = "REPARTO " + std::to_string(n);
    d.prices = {100 * n, 0, 250};
    d.vat_code = 1 + n % 4;
    d.totals = {1000 * (n % 7), 45 * n};
    img.departments.records[n] = d;
  }
  img.plus.size = 50;
  img.plus.records.clear();
  for (int n = 1; n <= 20; ++n) img.plus.records[n] = {"PLU " + std::to_string(n), {99 * n, 0, 0}, 1, 2, {n, 3 * n}};
  img.articles.size = 600;
  img.articles.records.clear();
  for (int n = 1; n <= 500; ++n) {
    emulator::Article a;
    a.barcode = std::to_string(8000000000000LL + n);
    a.description = n % 50 == 0 ? "A;" + std::to_string(n) : "ARTICOLO " + std::to_string(n);
    a.department = 1 + n % 40;
    a.prices = {129 + n, 0, 0};
    a.totals = {500 * (n % 20), 129 * (n % 20)};
    img.articles.records.push_back(a);
  }
  img.payments.size = 9;
  img.payments.records.clear();
  for (int k : {1, 2, 4, 6}) {
    emulator::Payment p;
    p.description = "PAG " + std::to_string(k);
    p.entries[2] = {"SUB 3", 4, 1200};
    img.payments.records[k] = p;
  }
  return img;
}

std::string Transcript(const zuv::Status& s, const std::string& record) {
  return std::to_string(WireCode(s)) + " " + record + "\n";
}

std::string Fields(std::initializer_list<const std::string*> fields) {
  std::string out;
  for (const std::string* f : fields) out += "[" + *f + "]";
  return out;
}

// Each table read as its download reads it: the table's size, then every position and part in
// turn (the article walk from its start to its end). One line per call: the code and the record.
std::string ReadAll(LedrinCtl& db) {
  std::string out;
  struct Numbered {
    Table table;
    std::int32_t fc;
    std::int16_t final_word;
  };
  for (const Numbered& t : {Numbered{Table::kDepartments, 3213, 0}, Numbered{Table::kPlus, 3013, 2},
                            Numbered{Table::kVatRates, 3413, 1}}) {
    zuv::StatusOr<TableInfo> info = t.table == Table::kDepartments ? db.DepartmentTableInfo()
                                    : t.table == Table::kPlus      ? db.PluTableInfo()
                                                                   : db.VatTableInfo();
    if (!info.ok()) return out + "no table info\n";
    for (std::int16_t n = 1; n <= info->RecordCount; ++n) {
      for (std::int16_t part = 1; part <= 2; ++part) {
        DbReadRequest q{t.fc, 1, n, part, t.final_word};
        if (t.table == Table::kDepartments) {
          const zuv::Status s = db.DbDepartmentRequest(q);
          const DepartmentData& d = db.DepartmentRecord();
          out += Transcript(s, Fields({&d.Description, &d.Price1, &d.Price2, &d.Price3, &d.VatCode, &d.Group,
                                       &d.Totals.Amount, &d.Totals.Quantity}));
        } else if (t.table == Table::kPlus) {
          const zuv::Status s = db.DbPluRequest(q);
          const PluData& d = db.PluRecord();
          out += Transcript(s, Fields({&d.Description, &d.Price1, &d.Price2, &d.Price3, &d.VatCode, &d.Department,
                                       &d.Totals.Amount, &d.Totals.Quantity}));
        } else {
          const zuv::Status s = db.DbVatRequest(q);
          const VatData& d = db.VatRecord();
          out += Transcript(s, Fields({&d.Description, &d.Value, &d.Total}));
        }
      }
    }
  }
  zuv::StatusOr<TableInfo> payments = db.PaymentTableInfo();
  if (!payments.ok()) return out + "no payment info\n";
  for (std::int16_t k = 1; k <= payments->RecordCount; ++k) {
    for (std::int16_t s = 1; s <= 8; ++s) {
      for (std::int16_t part = 1; part <= 2; ++part) {
        DbReadRequest q{3313, s, k, part, 0};
        const zuv::Status st = db.DbPaymentRequest(q);
        const PaymentData& d = db.PaymentRecord();
        out += Transcript(st, Fields({&d.Description, &d.Count, &d.Amount}));
      }
    }
  }
  ArticleRequest first;
  first.FunctionCode = 3113;
  first.Word = 1;
  first.Key = std::string(13, ' ');
  first.FinalWord1 = 2;
  first.FinalWord2 = 2;
  out += Transcript(db.DbArticleRequest(first), "walk");
  for (int guard = 0; guard < 100000; ++guard) {
    ArticleRequest q;
    q.FunctionCode = 3113;
    q.Key = "0";
    q.Amount2 = "0";
    q.Price3 = "0";
    q.SingleItem = "0";
    q.Spare1 = "0";
    const zuv::Status s = db.DbArticleRequest(q);
    const ArticleData& a = db.ArticleRecord();
    out += Transcript(s, Fields({&db.ArticleText(), &a.Totals.Amount, &a.Totals.Quantity, &a.Barcode, &a.BarcodeType,
                                 &a.Description, &a.Department, &a.Price1, &a.Price2, &a.Price3, &a.SingleItem}));
    if (!s.ok()) break;
  }
  return out;
}

class BlockReadTest : public ::testing::Test {
 protected:
  BlockReadTest() : loop_(platform::NewSystemMessageLoop()) {}

  struct Run {
    std::string transcript;
    std::uint64_t requests = 0;  // executed by the register
  };

  // Opens a device object on reg, attaches a component and runs body with it.
  Run Read(emulator::RegisterImage image, emulator::ServerOptions options,
           const std::function<std::string(LedrinCtl&, TallexCtl&)>& body) {
    TestRegister reg(std::move(image), options);
    auto dev = std::make_shared<PortakDev>(*loop_, reg.Opener());
    dev->SetPortOpen(true);
    LedrinCtl db;
    TallexCtl fiscal;
    EXPECT_TRUE(db.DbOpen(dev).ok());
    EXPECT_TRUE(fiscal.FiscalOpen(dev).ok());
    const std::uint64_t before = reg.emulator().stats().executed;
    Run run;
    run.transcript = body(db, fiscal);
    run.requests = reg.emulator().stats().executed - before;
    return run;
  }

  static emulator::ServerOptions Without() {
    emulator::ServerOptions o;
    o.engine.block_reads = false;
    return o;
  }

  std::unique_ptr<platform::MessageLoop> loop_;
};

std::string ReadTables(LedrinCtl& db, TallexCtl&) { return ReadAll(db); }

// The fiscal totals' counters in their order, with one the register does not keep.
std::string ReadCounters(LedrinCtl&, TallexCtl& fiscal) {
  std::string out;
  for (std::int16_t id : TallexCtl::kFiscalTotalsOrder) {
    std::string value = "unchanged";
    out += Transcript(fiscal.ReadFiscalCounter(id, value), value);
  }
  return out;
}

TEST_F(BlockReadTest, EveryCallGivesWhatItGivesRecordByRecord) {
  struct Case {
    const char* name;
    std::function<void(emulator::ServerOptions&)> faults;
  };
  const Case cases[] = {
      {"every record readable", [](emulator::ServerOptions&) {}},
      {"parts refused mid-block",
       [](emulator::ServerOptions& o) {
         o.engine.table_faults.unreadable = {{1, 5, 1}, {1, 6, 2}, {1, 250, 1}, {4, 2, 2}, {5, 2, 3}, {2, 20, 2}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    emulator::ServerOptions with, without = Without();
    c.faults(with);
    c.faults(without);
    const Run single = Read(BigImage(), without, ReadTables);
    const Run blocks = Read(BigImage(), with, ReadTables);
    EXPECT_EQ(blocks.transcript, single.transcript);
    // Both parts of 400 departments, 50 PLUs, the VAT rates, 9 x 8 payment entries and 500
    // articles: over 1,500 requests one by one, a few dozen in blocks (the refused parts
    // asked again on their own).
    EXPECT_GT(single.requests, 1500u);
    EXPECT_LT(blocks.requests * 20, single.requests) << blocks.requests << " requests";
  }
}

TEST_F(BlockReadTest, FiscalCountersComeInOneRequest) {
  struct Case {
    const char* name;
    std::vector<int> missing;
    std::uint64_t requests;  // with block reads: the block and each refused counter again
  };
  const Case cases[] = {{"every counter kept", {}, 1}, {"two counters not kept", {22, 45}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    emulator::ServerOptions with, without = Without();
    with.engine.missing_counters = without.engine.missing_counters = c.missing;
    const Run single = Read(testing::DefaultImage(), without, ReadCounters);
    const Run blocks = Read(testing::DefaultImage(), with, ReadCounters);
    EXPECT_EQ(blocks.transcript, single.transcript);
    EXPECT_EQ(single.requests, 15u);
    EXPECT_EQ(blocks.requests, c.requests);
  }
}

// A block that would not fit one frame comes in several: 400 departments with long texts.
TEST_F(BlockReadTest, ATableLargerThanAFrameComesInSeveralBlocks) {
  emulator::RegisterImage img = BigImage();
  for (int n = 1; n <= img.departments.size; ++n)
    img.departments.records[n].description = std::string(40, 'D') + std::to_string(n);
  const auto departments = [](LedrinCtl& db, TallexCtl&) {
    std::string out;
    zuv::StatusOr<TableInfo> info = db.DepartmentTableInfo();
    for (std::int16_t n = 1; info.ok() && n <= info->RecordCount; ++n)
      for (std::int16_t part = 1; part <= 2; ++part) {
        DbReadRequest q{3213, 1, n, part, 0};
        const zuv::Status s = db.DbDepartmentRequest(q);
        out += Transcript(s, db.DepartmentRecord().Description + db.DepartmentRecord().Totals.Amount);
      }
    return out;
  };
  const Run single = Read(img, Without(), departments);
  const Run blocks = Read(img, {}, departments);
  EXPECT_EQ(blocks.transcript, single.transcript);
  // About 60 bytes a department: 400 of them need at least six frames of 4,000 bytes.
  EXPECT_GE(blocks.requests, 1u + 6u);
  EXPECT_LE(blocks.requests, 1u + 12u);
}

// Without its table's size read first, a table is read one record at a time: read-ahead never
// reads a position the download does not ask for.
TEST_F(BlockReadTest, NoReadAheadWithoutTheTableSize) {
  const auto some = [](LedrinCtl& db, TallexCtl&) {
    std::string out;
    for (std::int16_t n = 1; n <= 10; ++n) {
      DbReadRequest q{3213, 1, n, 1, 0};
      out += Transcript(db.DbDepartmentRequest(q), db.DepartmentRecord().Description);
    }
    return out;
  };
  const Run blocks = Read(BigImage(), {}, some);
  EXPECT_EQ(blocks.requests, 10u);
}

// What was read ahead is dropped by a write through the component and by a detach: the record
// read after either is the register's record as it is then.
TEST_F(BlockReadTest, AChangeOrADetachDropsWhatWasReadAhead) {
  TestRegister reg(BigImage());
  auto dev = std::make_shared<PortakDev>(*loop_, reg.Opener());
  dev->SetPortOpen(true);
  LedrinCtl db, other;
  ASSERT_TRUE(db.DbOpen(dev).ok());
  ASSERT_TRUE(other.DbOpen(dev).ok());
  const auto read = [&db](std::int16_t n) {
    DbReadRequest q{3213, 1, n, 1, 0};
    EXPECT_TRUE(db.DbDepartmentRequest(q).ok());
    return db.DepartmentRecord().Description;
  };
  const auto write = [](LedrinCtl& ctl, std::int16_t n, const std::string& description) {
    DepartmentWriteRequest w;
    w.FunctionCode = 3220;
    w.Number = n;
    w.Description = description;
    EXPECT_TRUE(ctl.DbDepartmentRequest(w).ok());
  };
  ASSERT_TRUE(db.DepartmentTableInfo().ok());
  EXPECT_EQ(read(1), "REPARTO 1");
  write(db, 2, "CHANGED 2");
  ASSERT_TRUE(db.DepartmentTableInfo().ok());
  EXPECT_EQ(read(2), "CHANGED 2");

  // Read ahead from 3 on; detached; changed meanwhile by another component; attached again.
  EXPECT_EQ(read(3), "REPARTO 3");
  db.DbClose();
  write(other, 4, "CHANGED 4");
  ASSERT_TRUE(db.DbOpen(dev).ok());
  ASSERT_TRUE(db.DepartmentTableInfo().ok());
  EXPECT_EQ(read(4), "CHANGED 4");
}

}  // namespace
}  // namespace zuv::kit
