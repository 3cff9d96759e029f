/*
 * Builds frames and finds them again in a byte stream. EncodeFrame writes the SYN, a packed kind
 * and length header, seq, a CRC-8 header check, the payload and a big-endian CRC16. FrameDecoder
 * needs Push to append timestamped bytes and then repeated Next calls with the current time. Next
 * scans for a SYN and checks the header before waiting for the payload. On any failed check it
 * drops that one SYN and rescans, and the Push times make a quiet partial frame expire.
 */
#include "kit/link_frame.h"

namespace zuv::kit {

// Only kinds 1..11 of the 4-bit field are accepted, so 0 and 12..15 mark a header as garbage.
bool IsKnownKind(std::uint8_t kind) { return kind >= 1 && kind <= 11; }

std::uint16_t Crc16(std::string_view bytes, std::uint16_t crc) {
  for (unsigned char c : bytes) {
    crc ^= static_cast<std::uint16_t>(c << 8);
    // The crc parameter lets callers chain pieces, as EncodeFrame and Next do for the header and
    // then the payload.
    for (int i = 0; i < 8; ++i) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

std::uint8_t Crc8(std::string_view bytes) {
  std::uint8_t crc = 0;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

std::string EncodeFrame(FrameKind kind, std::uint8_t seq, std::string_view payload) {
  std::string out;
  out.reserve(payload.size() + kFrameOverhead);
  const auto len = payload.size();
  out.push_back(static_cast<char>(kSyn));
  // Kind 3 with length 3 gives 0x30 here and 0x03 next. Lengths above 4095 would lose bits, which
  // is why callers keep to kMaxPayload.
  out.push_back(static_cast<char>((static_cast<unsigned>(kind) << 4) | ((len >> 8) & 0x0F)));
  out.push_back(static_cast<char>(len & 0xFF));
  out.push_back(static_cast<char>(seq));
  // Computed before the payload is appended, so substr(1, 3) is exactly kind/length/seq.
  out.push_back(static_cast<char>(Crc8(std::string_view(out).substr(1, 3))));
  out.append(payload);
  std::uint16_t crc = Crc16(std::string_view(out).substr(1, 3));
  crc = Crc16(payload, crc);
  out.push_back(static_cast<char>(crc >> 8));
  out.push_back(static_cast<char>(crc & 0xFF));
  return out;
}

void FrameDecoder::Push(std::string_view bytes, std::uint32_t now) {
  // An empty read leaves last_byte_at_ alone, so silence keeps counting toward the stall gap.
  if (bytes.empty()) return;
  last_byte_at_ = now;
  buf_.append(bytes);
}

void FrameDecoder::DropFirstByte() {
  // Rescan from the byte after the failed SYN: a frame may start inside the refused candidate.
  buf_.erase(0, 1);
}

bool FrameDecoder::Next(Frame* out, std::uint32_t now) {
  for (;;) {
    // Skip to the next SYN.
    std::size_t syn = buf_.find(static_cast<char>(kSyn));
    if (syn == std::string::npos) {
      stats_.skipped_bytes += buf_.size();
      buf_.clear();
      return false;
    }
    if (syn > 0) {
      stats_.skipped_bytes += syn;
      buf_.erase(0, syn);
    }
    auto b = [this](std::size_t i) { return static_cast<std::uint8_t>(buf_[i]); };
    if (buf_.size() < kHeaderSize) {
      // Unsigned subtraction keeps this right across tick-counter wraparound. With gap 50 and the
      // last byte at 1000, the candidate is given up at now 1050.
      if (static_cast<std::uint32_t>(now - last_byte_at_) >= gap_ms_) {
        ++stats_.stalled;
        DropFirstByte();
        continue;
      }
      return false;
    }
    const std::uint8_t kind = b(1) >> 4;
    const std::size_t len = (static_cast<std::size_t>(b(1) & 0x0F) << 8) | b(2);
    // Checked before any payload is awaited, so a corrupted length never makes the decoder wait
    // for bytes.
    if (!IsKnownKind(kind) || len > kMaxPayload || Crc8(std::string_view(buf_).substr(1, 3)) != b(4)) {
      ++stats_.bad_headers;
      DropFirstByte();
      continue;
    }
    // For example, a 3-byte payload gives a 10-byte frame.
    const std::size_t total = len + kFrameOverhead;
    if (buf_.size() < total) {
      if (static_cast<std::uint32_t>(now - last_byte_at_) >= gap_ms_) {
        ++stats_.stalled;
        DropFirstByte();
        continue;
      }
      return false;
    }
    std::uint16_t crc = Crc16(std::string_view(buf_).substr(1, 3));
    crc = Crc16(std::string_view(buf_).substr(kHeaderSize, len), crc);
    const std::uint16_t sent = static_cast<std::uint16_t>((b(total - 2) << 8) | b(total - 1));
    if (crc != sent) {
      ++stats_.bad_crcs;
      DropFirstByte();
      continue;
    }
    out->kind = static_cast<FrameKind>(kind);
    out->seq = b(3);
    out->payload.assign(buf_, kHeaderSize, len);
    // Only this frame is removed; bytes after it remain for the next call.
    buf_.erase(0, total);
    ++stats_.frames;
    return true;
  }
}

}  // namespace zuv::kit
