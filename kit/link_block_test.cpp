// Block reads on the link: the block encoding (what it packs, what its decoder refuses) and
// their negotiation in CONNECT between clients and registers with and without them.
#include "kit/link_block.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/client_session.h"
#include "kit/link_frame.h"
#include "kit/register_session.h"
#include "kit/testing/test_timing.h"

namespace zuv::kit {
namespace {

// An answered part with code 0 and these fields.
BlockPart Ok(Items fields) { return BlockPart{0, std::move(fields)}; }
// A part that a single read refused with this code, with no fields.
BlockPart Refused(std::int64_t code) { return BlockPart{code, {}}; }

TEST(LinkBlock, EveryFieldComesBackAsItWent) {
  struct Case {
    const char* name;
    Block block;
  };
  const Case cases[] = {
      {"empty, more to come", Block{0, {}}},
      {"end of the table after nothing", Block{12, {}}},
      {"a department, both parts",
       Block{0, {BlockEntry{{Ok({Text("REPARTO 1"), Text("1,00"), Text("0,00"), Text("12,50"), Int(1), Int(0)}),
                              Ok({Text("45,60"), Text("12,000")})}}}}},
      {"numeric texts of every length and their characters",
       Block{0, {BlockEntry{{Ok({Text("1,0"), Text("-12.345,67"), Text("0001234567890"), Text(std::string(63, '9'))}),
                              Ok({Text(std::string(64, '1')), Text("12"), Text("")})}}}}},
      {"integers small, large, negative",
       Block{0, {BlockEntry{{Ok({Int(0), Int(63), Int(64), Int(-1), Int(INT64_MIN), Int(INT64_MAX)}), Ok({})}}}}},
      {"texts with any byte, long ones",
       Block{0, {BlockEntry{{Ok({Text(std::string("\x00\xFF|;\r\n", 6)), Text(std::string(300, 'x'))}), Ok({})}}}}},
      {"an article: its text joins description and barcode",
       Block{12, {BlockEntry{{Ok({Text("5,00"), Text("1,290"), Text("ART;A;8000000000017"), Text("8000000000017"), Int(1),
                                  Text("ART;A"), Int(3), Text("1,29"), Text("0,00"), Text("0,00"), Int(0)})}}}}},
      {"a text that only looks like a join", Block{0, {BlockEntry{{Ok({Text("A;B"), Text("A"), Text("C")})}}}}},
      {"refusals between answers",
       Block{0, {BlockEntry{{Refused(12), Ok({Text("x")})}}, BlockEntry{{Ok({}), Refused(-7)}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty block has no entry to count parts from, so 2 is used. With zero entries, any
    // nonzero part count decodes it.
    const std::size_t parts = c.block.entries.empty() ? 2 : c.block.entries[0].parts.size();
    const std::string bytes = EncodeBlock(c.block);
    // 100 is above every case's entry count, so max_entries never rejects a case here.
    EXPECT_EQ(DecodeBlock(bytes, parts, 100), c.block);
  }
}

// Part 1 costs 24 bytes in a block: header 1, "REPARTO 123" 12, three packed amounts of 3 each,
// and two small integers of 1 each. Part 2 costs 9: header 1 and two packed amounts of 4 each.
// Total 33.
TEST(LinkBlock, PacksWhatARecordIsMadeOf) {
  // A department as the register answers its two reads: 42 bytes of items, 33 in a block: numbers
  // two to a byte.
  const Items part1 = {Text("REPARTO 123"), Text("1,00"), Text("2,50"), Text("0,00"), Int(1), Int(2)};
  const Items part2 = {Text("45,60"), Text("12,000")};
  std::string items;
  EncodeItems(part1, &items);
  EncodeItems(part2, &items);
  std::string entry;
  EncodeBlockEntry(BlockEntry{{Ok(part1), Ok(part2)}}, &entry);
  EXPECT_EQ(items.size(), 42u);
  EXPECT_EQ(entry.size(), 33u);
  // The article's "description;barcode" costs three bytes, not its length.
  std::string article;
  EncodeBlockEntry(BlockEntry{{Ok({Text("ARTICOLO 1;8000000000001"), Text("8000000000001"), Text("ARTICOLO 1")})}}, &article);
  // Part header 1, the join 3, the 13-digit barcode packed into a tag and 7 bytes (8), and
  // "ARTICOLO 1" as plain text, a tag and 10 bytes (11).
  EXPECT_EQ(article.size(), 1u + 3u + 8u + 11u);
}

TEST(LinkBlock, TheDecoderTrustsNoLengthAndNoCount) {
  // The corrupted cases below are built from this valid block: cut short, extended, read with 1
  // part, or with max_entries 0.
  const std::string good = EncodeBlock(Block{0, {BlockEntry{{Ok({Text("AB"), Text("1,00")}), Ok({Int(5)})}}}});
  // Checked first, so each failure below comes from the change made to this block and not from the
  // block itself.
  ASSERT_TRUE(DecodeBlock(good, 2, 10));
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t parts;
    std::size_t most;
  };
  const Case cases[] = {
      {"nothing", "", 2, 10},
      {"a count beyond the bytes", std::string("\x00\x7F\x00\x00", 4), 2, 1000},
      {"a huge count", std::string("\x00\xFF\xFF\xFF\xFF\x0F", 6), 2, SIZE_MAX},
      {"more entries than asked for", good, 2, 0},
      {"cut short", good.substr(0, good.size() - 1), 2, 10},
      {"a byte too many", good + "x", 2, 10},
      {"parts of another table", good, 1, 10},
      {"a text longer than what is left", std::string("\x00\x01\x01\x3F" "ab", 6), 1, 10},
      {"a long text longer than what is left", std::string("\x00\x01\x01\xC1\xFF\x7F" "ab", 8), 1, 10},
      {"a varint of more than 64 bits", std::string("\x00\x01\x01\xC0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 14), 1, 10},
      {"a digit that is not one", std::string("\x00\x01\x01\x42\xEE", 5), 1, 10},
      {"a field tag not used", std::string("\x00\x01\x01\xC3", 4), 1, 10},
      {"a part header not used", std::string("\x00\x01\x40", 3), 1, 10},
      {"more fields than bytes", std::string("\x00\x01\x3F\x80", 4), 1, 10},
      {"a refusal that says 0", std::string("\x00\x01\x80\x00", 4), 1, 10},
      {"a join of a field not there", std::string("\x00\x01\x02\xC2\x00\x05\x01x", 8), 1, 10},
      {"a join of itself", std::string("\x00\x01\x02\xC2\x00\x01\x01x", 8), 1, 10},
      {"a join of a join", std::string("\x00\x01\x02\xC2\x01\x01\xC2\x00\x00", 9), 1, 10},
      {"a join of an integer", std::string("\x00\x01\x02\xC2\x01\x01\x85", 7), 1, 10},
      {"a join cut short", std::string("\x00\x01\x01\xC2\x00", 5), 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case must give nothing, not a partial block.
    EXPECT_FALSE(DecodeBlock(c.bytes, c.parts, c.most));
  }
}

// What a client's CONNECT asks and what the register's CONNECTED offers, for every pairing of
// a client that wants block reads or not, with an identity or not, and a register that offers
// them or not, with the exactly-once extension or not.
TEST(LinkBlock, OfferedOnlyWhenBothEndsHaveThem) {
  // Expected results: blocks is client_wants and register_offers together, and once is identity
  // and ledger together.
  struct Case {
    const char* name;
    bool client_wants;
    bool identity;
    bool register_offers;
    bool ledger;
    bool blocks;
    bool once;
  };
  const Case cases[] = {
      {"both have them", true, false, true, false, true, false},
      {"both, with exactly once too", true, true, true, true, true, true},
      {"a register without them", true, false, false, false, false, false},
      {"a register with exactly once only", true, true, false, true, false, true},
      {"a register with block reads only, to a client with an identity", true, true, true, false, true, false},
      {"a client without them", false, false, true, true, false, false},
      {"a client from before them, with an identity", false, true, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LinkTiming timing = testing::FastTiming();
    OnceLedger ledger;
    ClientSession client(timing, 7);
    // The register gets a ledger only when the case has one. Without a ledger the exactly-once
    // extension is not offered, even to a client with an identity.
    RegisterSession reg(timing, c.ledger ? &ledger : nullptr);
    reg.OfferBlockReads(c.register_offers);
    client.SetBlockReads(c.client_wants);
    if (c.identity) client.SetIdentity(0x1122334455667788ull);
    client.BeginConnect(0);
    // One round trip, all at time 0: the client's frames are decoded for the register, and the
    // register's replies go back to the client as raw bytes.
    FrameDecoder to_reg(timing.gap_ms), to_client(timing.gap_ms);
    for (const std::string& bytes : client.TakeFrames()) to_reg.Push(bytes, 0);
    Frame f;
    while (to_reg.Next(&f, 0)) reg.OnFrame(f, 0);
    for (const std::string& bytes : reg.TakeFrames()) client.OnBytes(bytes, 0);
    // Every pairing must still connect. Only the offered flags differ.
    ASSERT_EQ(client.outcome(), CallOutcome::kAnswered);
    EXPECT_EQ(client.blocks_offered(), c.blocks);
    EXPECT_EQ(client.once_offered(), c.once);
  }
}

// A register from before block reads (it echoes what it does not know) leaves a client that
// asked with a session like any other: connected, nothing offered.
TEST(LinkBlock, ARegisterThatEchoesTheConnectOffersNothing) {
  const LinkTiming timing = testing::FastTiming();
  ClientSession client(timing, 9);
  client.SetBlockReads(true);
  client.BeginConnect(0);
  const std::vector<std::string> out = client.TakeFrames();
  ASSERT_EQ(out.size(), 1u);
  FrameDecoder d(timing.gap_ms);
  d.Push(out[0], 0);
  Frame f;
  ASSERT_TRUE(d.Next(&f, 0));
  ASSERT_EQ(f.kind, FrameKind::kConnect);
  EXPECT_EQ(f.payload.size(), 5u);
  EXPECT_EQ(f.payload[4], 4) << "version 4: no identity, block reads wanted";
  // The CONNECT payload is sent back unchanged as CONNECTED, acting as a register that does not
  // know block reads. The client must still connect but treat block reads as not offered.
  client.OnBytes(EncodeFrame(FrameKind::kConnected, 0, f.payload), 0);
  EXPECT_EQ(client.outcome(), CallOutcome::kAnswered);
  EXPECT_TRUE(client.connected());
  EXPECT_FALSE(client.blocks_offered());
}

}  // namespace
}  // namespace zuv::kit
