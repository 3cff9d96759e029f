/*
 * Checks the link message codec. Each single item encodes to an exact byte count and decodes back
 * equal. A six-integer request stays at nine bytes. Malformed item bytes and an empty message are
 * refused. Typed reads tell a missing index apart from a wrong type.
 */
#include "kit/link_message.h"

#include <gtest/gtest.h>

#include <climits>

namespace zuv::kit {
namespace {

TEST(LinkMessage, ItemsRoundTripWithTheirEncodedSize) {
  // size is the exact encoded length of that one item: Int(127) takes 1 byte but Int(128) takes 3,
  // and a 63-byte text takes 64 but a 64-byte text takes 66.
  struct Case {
    Item item;
    std::size_t size;
  } cases[] = {
      {Int(0), 1},
      {Int(127), 1},
      {Int(128), 3},
      {Int(-1), 2},
      {Int(3213), 3},
      {Int(INT64_MAX), 11},
      {Int(INT64_MIN), 11},
      {Text(""), 1},
      {Text(std::string(63, 'a')), 64},
      {Text(std::string(64, 'b')), 66},
      {Text(std::string(4000, 'c')), 4003},
      {Text(std::string("\0\xA5\xFF", 3)), 4},
  };
  for (const auto& c : cases) {
    std::string bytes;
    EncodeItems({c.item}, &bytes);
    EXPECT_EQ(bytes.size(), c.size) << Describe({c.item});
    auto back = DecodeItems(bytes);
    ASSERT_TRUE(back) << Describe({c.item});
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ((*back)[0], c.item);
  }
}

TEST(LinkMessage, DepartmentReadIsCompact) {
  // function 3213, word 1, department 7, part 2, final word 0
  std::string req = EncodeRequest(Op::kDbRequest, {Int(1), Int(3213), Int(1), Int(7), Int(2), Int(0)});
  // By the sizes in the first test the six items take 8 bytes (3213 takes 3, each small value 1),
  // leaving one byte for the rest of the request.
  EXPECT_EQ(req.size(), 9u);
  auto m = DecodeMessage(req);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->head, static_cast<std::uint8_t>(Op::kDbRequest));
  EXPECT_EQ(Describe(m->items), "[1, 3213, 1, 7, 2, 0]");
}

TEST(LinkMessage, RefusesMalformedItems) {
  const std::string cases[] = {
      std::string("\x85" "abc"),            // text of 5 with 3 bytes
      std::string("\xC0"),                  // varint missing
      std::string("\xC0\x80\x80"),          // varint runs off the end
      std::string("\xC1\x05xy"),            // long text runs off the end
      std::string("\xC2"),                  // unused tag
      std::string("\xFF"),                  // unused tag
      std::string("\xC0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F"),  // more than 64 bits
  };
  // The rejected bytes are printed as a text item so a failure shows which case passed.
  for (const auto& c : cases) EXPECT_FALSE(DecodeItems(c)) << Describe({Text(c)});
  EXPECT_FALSE(DecodeMessage(""));
}

TEST(LinkMessage, TypedReadsTellAbsentAndWrongTypesApart) {
  Items items{Int(0), Text("99QTN012"), Int(-5)};
  EXPECT_EQ(IntAt(items, 0), 0);
  EXPECT_EQ(TextAt(items, 1), "99QTN012");
  // IntAt on a text item gives no value, just as it does past the end.
  EXPECT_FALSE(IntAt(items, 1));
  EXPECT_FALSE(TextAt(items, 0));
  EXPECT_FALSE(IntAt(items, 3));
  // AsText renders an integer as decimal text and gives an empty string past the end.
  EXPECT_EQ(AsText(items, 2), "-5");
  EXPECT_EQ(AsText(items, 9), "");
}

}  // namespace
}  // namespace zuv::kit
