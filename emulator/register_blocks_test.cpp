// The register's block reads: each position answered as its single read is, the table's end
// marked, the block cut at the bytes asked for, the walk left where single steps would leave it,
// nothing but reads executed, and none of it from a register without block reads.
#include <gtest/gtest.h>

#include "emulator/register_engine.h"
#include "emulator/testing/test_image.h"
#include "kit/link_block.h"
#include "platform/fake/fake_clock.h"

namespace zuv::emulator {
namespace {

using kit::Int;
using kit::Items;
using kit::Op;
using kit::Text;

// Departments hold records only at 1, 2, 4 and 10 of 50, so the last readable department is 10;
// the 30 articles get barcodes 1000 to 1029 in order.
RegisterImage Image() {
  RegisterImage img = testing::DefaultImage();
  img.departments.size = 50;
  img.departments.records.clear();
  for (int n : {1, 2, 4, 10}) img.departments.records[n] = {"D" + std::to_string(n), {100 * n, 0, 0}, 1, 0, {n, n}};
  img.articles.records.clear();
  for (int n = 0; n < 30; ++n) {
    Article a;
    a.barcode = std::to_string(1000 + n);
    a.description = "A" + std::to_string(n);
    img.articles.records.push_back(a);
  }
  return img;
}

// clock_ is declared before engine_, so it is constructed before the engine that is given it; the
// bool lets a derived fixture build the engine without block reads.
class BlocksTest : public ::testing::Test {
 protected:
  explicit BlocksTest(bool offered = true) : engine_(Image(), Options(offered), clock_) {}
  static EngineOptions Options(bool offered) {
    EngineOptions o;
    o.block_reads = offered;
    return o;
  }

  // The block of an answer 0, decoded; fails the test otherwise.
  kit::Block BlockOf(const Items& answer, std::size_t parts, std::size_t most = 4000) {
    EXPECT_EQ(kit::IntAt(answer, 0), 0) << kit::Describe(answer);
    std::optional<kit::Block> b = kit::DecodeBlock(kit::AsText(answer, 1), parts, most);
    EXPECT_TRUE(b);
    return b.value_or(kit::Block{});
  }
  // The article walk's next-step read: 3113 with item 1 at 0 is the only article record BlockRead
  // accepts; a 1 there is the walk's start and is refused.
  static Items Walk() {
    return {Int(3113), Int(0), Text("0"), Text(""), Text(""), Text(""), Text(""), Text(""), Text("0"),
            Text("0"), Text("0"), Text("0"), Text(""), Text(""), Int(0), Int(0)};
  }

  platform::FakeClock clock_;
  RegisterEngine engine_;
};

TEST_F(BlocksTest, EveryPositionAsItsSingleReadUpToTheTablesEnd) {
  // Departments (table 1) from 2 to 50 with room for 4000 bytes; the record 3213, 1, 0, 0, 0 gets
  // each position and part put into items 2 and 3.
  const Items answer = engine_.Execute(Op::kDbBlockRead, {Int(1), Int(2), Int(50), Int(4000), Int(3213), Int(1),
                                                          Int(0), Int(0), Int(0)});
  const kit::Block b = BlockOf(answer, 2);
  // Positions 3, 5 to 9 have no record but still get an entry, holding whatever code their single
  // read gives; position 11 is past the last record, so the block ends there with kNotFound.
  ASSERT_EQ(b.entries.size(), 9u);  // 2 to 10: the last record is 10
  EXPECT_EQ(b.rest, code::kNotFound);
  for (int n = 2; n <= 10; ++n) {
    for (int part = 1; part <= 2; ++part) {
      SCOPED_TRACE("department " + std::to_string(n) + " part " + std::to_string(part));
      // Built as BlockRead builds each single read: the table in front, the position at item 3 and
      // the part at item 4.
      const Items single = engine_.Execute(Op::kDbRequest, {Int(1), Int(3213), Int(1), Int(n), Int(part), Int(0)});
      const kit::BlockPart& got = b.entries[static_cast<std::size_t>(n - 2)].parts[static_cast<std::size_t>(part - 1)];
      EXPECT_EQ(got.code, kit::IntAt(single, 0));
      if (got.code == 0) {
        EXPECT_EQ(got.fields, Items(single.begin() + 1, single.end()));
      }
    }
  }
}

TEST_F(BlocksTest, ABlockStopsAtTheBytesAskedFor) {
  const Items walk = Walk();
  // Articles (table 3) from 0 to 1000 with 100 bytes: 100 less the 16 of the head leaves 84 bytes
  // of entries, so the cut comes from size, not from the table's end, and the rest stays 0.
  Items args = {Int(3), Int(0), Int(1000), Int(100)};
  args.insert(args.end(), walk.begin(), walk.end());
  const kit::Block first = BlockOf(engine_.Execute(Op::kDbBlockRead, args), 1);
  EXPECT_LT(kit::EncodeBlock(first).size(), 100u);
  ASSERT_GT(first.entries.size(), 0u);
  EXPECT_EQ(first.rest, 0) << "more articles follow";
  // The register's walk is after the last article given: a single step reads the next one.
  const Items next = engine_.Execute(Op::kDbRequest, [&] {
    Items single = walk;
    single.insert(single.begin(), Int(3));
    return single;
  }());
  // The first entry is article 0 with barcode 1000, so after n entries the next single step gives
  // barcode 1000 + n; with 3 entries it reads 1003.
  EXPECT_EQ(kit::AsText(next, 4), std::to_string(1000 + first.entries.size()));
  // Asked again from a position, the walk goes from there: the same block again.
  EXPECT_EQ(BlockOf(engine_.Execute(Op::kDbBlockRead, args), 1), first);
}

TEST_F(BlocksTest, OnlyReadsAreRepeatedForABlock) {
  struct Case {
    const char* name;
    Items args;
    int code;
  };
  // Only the last three cases get past ReadRecord: the byte limit 3 is under twice the 16-byte
  // head, position 0 is below 1, and a missing third item fails before the table is looked at.
  const Case cases[] = {
      {"a department write", {Int(1), Int(1), Int(5), Int(4000), Int(3220), Int(1), Text("X")}, code::kUnknown},
      {"the walk's start", {Int(3), Int(0), Int(5), Int(4000), Int(3113), Int(1), Text("")}, code::kUnknown},
      {"an article addition", {Int(3), Int(0), Int(5), Int(4000), Int(3112), Int(1), Text("123")}, code::kUnknown},
      {"no table", {Int(9), Int(1), Int(5), Int(4000), Int(3213)}, code::kUnknown},
      {"no bytes to fill", {Int(1), Int(1), Int(5), Int(3), Int(3213), Int(1), Int(0), Int(0), Int(0)}, code::kOutOfRange},
      {"position 0", {Int(1), Int(0), Int(5), Int(4000), Int(3213), Int(1), Int(0), Int(0), Int(0)}, code::kOutOfRange},
      {"items missing", {Int(1), Int(1)}, code::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kit::IntAt(engine_.Execute(Op::kDbBlockRead, c.args), 0), c.code);
  }
  // Department 1 keeps its description, showing the refused write was never executed.
  EXPECT_EQ(engine_.image().departments.records.at(1).description, "D1");
}

class WithoutBlocksTest : public BlocksTest {
 protected:
  // Both block operations then answer kUnknown before any of their arguments are checked.
  WithoutBlocksTest() : BlocksTest(false) {}
};

TEST_F(WithoutBlocksTest, ARegisterWithoutThemDoesNotKnowTheOperations) {
  EXPECT_EQ(kit::IntAt(engine_.Execute(Op::kDbBlockRead, {Int(1), Int(1), Int(5), Int(4000), Int(3213), Int(1),
                                                          Int(0), Int(0), Int(0)}),
                       0),
            code::kUnknown);
  EXPECT_EQ(kit::IntAt(engine_.Execute(Op::kFiscalCounters, {Int(20), Int(21)}), 0), code::kUnknown);
}

}  // namespace
}  // namespace zuv::emulator
