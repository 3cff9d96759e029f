/*
 * Implements the escape scheme described in the header. Encoding is stateless and at most doubles
 * the size. Decoding keeps a pending prefix inside the decoder, so a SevenBitStream read can split
 * an escape pair across two inner reads. Writes encode the whole buffer in one call; reads decode
 * whatever the inner stream returns.
 */
#include "kit/seven_bit_stream.h"

#include <chrono>

namespace zuv::kit {

std::string SevenBitEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    // For example, 0xA5 is at least 0x7E and below 0xFC, so it goes out as 0x7E followed by 0x27.
    if (b < 0x7E) {
      out.push_back(static_cast<char>(b));
    } else if (b < 0xFC) {
      out.push_back(0x7E);
      out.push_back(static_cast<char>(b - 0x7E));
    } else {
      out.push_back(0x7F);
      out.push_back(static_cast<char>(b - 0xFC));
    }
  }
  return out;
}

std::string SevenBitDecoder::Decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c) & 0x7F;  // the line carries 7 bits; an eighth is noise
    if (pending_) {
      // A 0x7F prefix only carries 0 to 3, so just the two low bits of its second byte are used.
      out.push_back(static_cast<char>(pending_ == 0x7E ? b + 0x7E : (b & 0x03) + 0xFC));
      pending_ = 0;
    } else if (b >= 0x7E) {
      pending_ = static_cast<int>(b);
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  return out;
}

platform::IoStatus SevenBitStream::Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) {
  // A read that brings only a prefix byte has delivered nothing yet: keep waiting for the
  // rest of the time allowed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::string raw;
    auto st = inner_->Read(&raw, max, timeout_ms);
    if (st != platform::IoStatus::kOk) return st;
    std::string decoded = decoder_.Decode(raw);
    if (!decoded.empty()) {
      out->append(decoded);
      return platform::IoStatus::kOk;
    }
    // Each retry gets only the time still left, so the whole call stays within the original
    // timeout_ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return platform::IoStatus::kTimeout;
    timeout_ms = static_cast<std::uint32_t>(left);
  }
}

}  // namespace zuv::kit
