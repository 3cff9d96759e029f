#include "kit/link_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zuv::kit {
namespace {

std::vector<Frame> DecodeAll(FrameDecoder& d, std::string_view bytes, std::uint32_t now = 0) {
  d.Push(bytes, now);
  std::vector<Frame> out;
  Frame f;
  while (d.Next(&f, now)) out.push_back(f);
  return out;
}

TEST(LinkFrame, LayoutIsSevenBytesAroundThePayload) {
  std::string f = EncodeFrame(FrameKind::kRequest, 0x42, "abc");
  ASSERT_EQ(f.size(), 3 + kFrameOverhead);
  EXPECT_EQ(static_cast<std::uint8_t>(f[0]), kSyn);
  EXPECT_EQ(static_cast<std::uint8_t>(f[1]), 0x30);  // kind 3, length bits 11..8 = 0
  EXPECT_EQ(static_cast<std::uint8_t>(f[2]), 3);
  EXPECT_EQ(static_cast<std::uint8_t>(f[3]), 0x42);
  EXPECT_EQ(f.substr(5, 3), "abc");
  // CRC-16/CCITT-FALSE check value, so that other implementations can be checked against ours.
  EXPECT_EQ(Crc16("123456789"), 0x29B1);
  EXPECT_EQ(Crc8("123456789"), 0xF4);
}

TEST(LinkFrame, RoundTripsEveryKindAndLength) {
  for (std::size_t len : {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256}, kMaxPayload}) {
    for (std::uint8_t kind = 1; kind <= 11; ++kind) {
      std::string payload(len, '\0');
      for (std::size_t i = 0; i < len; ++i) payload[i] = static_cast<char>(i * 7 + kind);
      FrameDecoder d;
      auto frames = DecodeAll(d, EncodeFrame(static_cast<FrameKind>(kind), static_cast<std::uint8_t>(len), payload));
      ASSERT_EQ(frames.size(), 1u) << "len " << len << " kind " << int(kind);
      EXPECT_EQ(frames[0].kind, static_cast<FrameKind>(kind));
      EXPECT_EQ(frames[0].seq, static_cast<std::uint8_t>(len));
      EXPECT_EQ(frames[0].payload, payload);
    }
  }
}

TEST(LinkFrame, ArrivesInPiecesOfAnySize) {
  std::string two = EncodeFrame(FrameKind::kAnswer, 1, "first") + EncodeFrame(FrameKind::kAnswer, 2, "second");
  for (std::size_t piece = 1; piece <= two.size(); ++piece) {
    FrameDecoder d;
    std::vector<Frame> got;
    for (std::size_t at = 0; at < two.size(); at += piece) {
      auto part = DecodeAll(d, std::string_view(two).substr(at, piece));
      got.insert(got.end(), part.begin(), part.end());
    }
    ASSERT_EQ(got.size(), 2u) << "piece " << piece;
    EXPECT_EQ(got[1].payload, "second");
  }
}

// The decoder must find the next good frame whatever precedes it: noise, SYN bytes with
// nonsense headers, a frame cut short, a frame with a flipped payload bit.
TEST(LinkFrame, ResynchronisesAfterGarbage) {
  const std::string good = EncodeFrame(FrameKind::kAnswer, 9, "payload");
  std::string cut = EncodeFrame(FrameKind::kAnswer, 8, "a longer payload that is cut").substr(0, 12);
  std::string flipped = EncodeFrame(FrameKind::kAnswer, 7, "flip me");
  flipped[7] ^= 0x10;
  std::string bogus_len = EncodeFrame(FrameKind::kAnswer, 6, "x");
  bogus_len[2] = static_cast<char>(0xFF);  // HCHK no longer matches
  struct Case {
    const char* name;
    std::string before;
  } cases[] = {
      {"noise", "\x01\x02hello\xff\xfe"},
      {"lone syns", std::string(5, static_cast<char>(kSyn))},
      {"cut frame", cut},
      {"bad crc", flipped},
      {"bad header", bogus_len},
      {"all of them", "zz" + cut + flipped + bogus_len + std::string(3, static_cast<char>(kSyn))},
  };
  for (const auto& c : cases) {
    FrameDecoder d(100);
    auto frames = DecodeAll(d, c.before + good, 0);
    // A cut frame swallows what follows until the line has been quiet for the gap.
    Frame f;
    while (d.Next(&f, 100)) frames.push_back(f);
    ASSERT_FALSE(frames.empty()) << c.name;
    EXPECT_EQ(frames.back().seq, 9) << c.name;
    EXPECT_EQ(frames.back().payload, "payload") << c.name;
    for (const auto& f : frames) EXPECT_NE(f.seq, 7) << c.name << ": a corrupted frame was delivered";
  }
}

TEST(LinkFrame, RefusesLengthsAboveTheBound) {
  // A header that is self-consistent (good HCHK) but announces 4001 bytes.
  std::string h;
  h.push_back(static_cast<char>(kSyn));
  h.push_back(static_cast<char>(0x40 | ((kMaxPayload + 1) >> 8)));
  h.push_back(static_cast<char>((kMaxPayload + 1) & 0xFF));
  h.push_back(0);
  h.push_back(static_cast<char>(Crc8(std::string_view(h).substr(1, 3))));
  FrameDecoder d;
  auto frames = DecodeAll(d, h + EncodeFrame(FrameKind::kAnswer, 1, "ok"));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].payload, "ok");
  EXPECT_GE(d.stats().bad_headers, 1u);
}

TEST(LinkFrame, GivesUpAFrameThatStopsArriving) {
  // A good header announcing 100 bytes, then silence: after the gap the decoder drops it and
  // the frame that follows later is found.
  std::string partial = EncodeFrame(FrameKind::kAnswer, 3, std::string(100, 'x')).substr(0, 20);
  FrameDecoder d(50);
  d.Push(partial, 1000);
  Frame f;
  EXPECT_FALSE(d.Next(&f, 1010));
  EXPECT_TRUE(d.receiving());
  EXPECT_EQ(d.stall_deadline(), 1050u);
  EXPECT_FALSE(d.Next(&f, 1050));
  EXPECT_FALSE(d.receiving());
  EXPECT_EQ(d.stats().stalled, 1u);
  d.Push(EncodeFrame(FrameKind::kAnswer, 4, "next"), 1200);
  ASSERT_TRUE(d.Next(&f, 1200));
  EXPECT_EQ(f.seq, 4);
}

TEST(LinkFrame, RandomNoiseNeverYieldsAFrameAndLeavesNoBacklog) {
  std::mt19937 rng(12345);
  FrameDecoder d(10);
  std::string noise(20000, '\0');
  for (auto& c : noise) c = static_cast<char>(rng());
  std::uint32_t now = 0;
  Frame f;
  int frames = 0;
  for (std::size_t at = 0; at < noise.size(); at += 64) {
    d.Push(std::string_view(noise).substr(at, 64), now);
    while (d.Next(&f, now)) ++frames;
    now += 1;
  }
  // A random frame passes HCHK and CRC16 with odds of 1 in 2^24 per SYN: none in 20000 bytes.
  EXPECT_EQ(frames, 0);
  now += 100;
  while (d.Next(&f, now)) ++frames;
  EXPECT_FALSE(d.receiving());
}

}  // namespace
}  // namespace zuv::kit
