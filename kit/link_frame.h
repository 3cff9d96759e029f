#pragma once
// Frames of the register link (docs/link-protocol.md): the unit that crosses the byte stream.
//
//   SYN | kind<<4 | len>>8 | len & 0xFF | seq | HCHK | payload (len bytes) | CRC16 hi | CRC16 lo
//
// SYN is 0xA5; HCHK is a CRC-8 of the three header bytes after SYN, so that a bogus length is
// refused at once; CRC16 (CCITT, initial 0xFFFF) covers everything after SYN up to the payload's
// end. Seven bytes of framing per message, no byte stuffing: the decoder finds frames again after
// garbage by trying every SYN and rescanning the bytes of a candidate that fails its checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuv::kit {

inline constexpr std::uint8_t kSyn = 0xA5;
inline constexpr std::size_t kFrameOverhead = 7;
inline constexpr std::size_t kHeaderSize = 5;
// The length bound. A header announcing more is refused as garbage.
inline constexpr std::size_t kMaxPayload = 4000;

enum class FrameKind : std::uint8_t {
  kConnect = 1,    // client -> register: start a session (payload: nonce and version)
  kConnected = 2,  // register -> client: session started (payload echoes the connect payload)
  kRequest = 3,    // client -> register: an operation, numbered by seq
  kAnswer = 4,     // register -> client: the answer to request seq (also its acknowledgement)
  kWorking = 5,    // register -> client: request seq arrived, the answer will take a while
  kNoSession = 6,  // register -> client: request seq refused unexecuted, connect first
  kEvent = 7,      // register -> client: an unsolicited message, numbered by seq
  kEventAck = 8,   // client -> register: event seq received
  // Exactly-once extension (offered in CONNECTED, see kit/once_ledger.h):
  kOnce = 9,       // client -> register: a request with the client's request id, executed at most once
  kResolve = 10,   // client -> register: what became of request id? (payload: the id)
  kResolved = 11,  // register -> client: the outcome of the id asked about
};

bool IsKnownKind(std::uint8_t kind);

struct Frame {
  FrameKind kind = FrameKind::kConnect;
  std::uint8_t seq = 0;
  std::string payload;
};

std::uint16_t Crc16(std::string_view bytes, std::uint16_t crc = 0xFFFF);
std::uint8_t Crc8(std::string_view bytes);

// The bytes of one frame. REQUIRES: payload.size() <= kMaxPayload.
std::string EncodeFrame(FrameKind kind, std::uint8_t seq, std::string_view payload);
inline std::string EncodeFrame(const Frame& f) { return EncodeFrame(f.kind, f.seq, f.payload); }

struct DecoderStats {
  std::uint64_t frames = 0;           // frames delivered
  std::uint64_t skipped_bytes = 0;    // bytes that could not start a frame
  std::uint64_t bad_headers = 0;      // candidates refused by kind, length or HCHK
  std::uint64_t bad_crcs = 0;         // complete candidates refused by CRC16
  std::uint64_t stalled = 0;          // candidates given up because the line went quiet
};

// Finds frames in a byte stream. Pure: driven by the bytes and the time they arrived; never
// waits. Memory is bounded by one frame plus one read.
class FrameDecoder {
 public:
  // gap_ms: a candidate frame that receives no byte for this long is given up (its bytes are
  // rescanned), so a truncated frame never holds the decoder.
  explicit FrameDecoder(std::uint32_t gap_ms = 100) : gap_ms_(gap_ms) {}

  // Appends bytes that arrived at time now (milliseconds, see platform::Clock::TickCount).
  void Push(std::string_view bytes, std::uint32_t now);

  // Stores the next complete, valid frame in *out and returns true; false when none is ready.
  bool Next(Frame* out, std::uint32_t now);

  // True while a candidate frame is partly received (an answer may be on its way).
  bool receiving() const { return !buf_.empty(); }
  // When the candidate in progress will be given up; meaningful only while receiving().
  std::uint32_t stall_deadline() const { return last_byte_at_ + gap_ms_; }

  const DecoderStats& stats() const { return stats_; }
  void Reset() { buf_.clear(); }

 private:
  void DropFirstByte();

  std::uint32_t gap_ms_;
  std::uint32_t last_byte_at_ = 0;
  std::string buf_;  // starts at a SYN whenever non-empty after Next()
  DecoderStats stats_;
};

}  // namespace zuv::kit
