#pragma once
// Carries the link's 8-bit frames over a line with 7 data bits: bytes 0x00-0x7D travel as
// they are, 0x7E-0xFB as 0x7E and the byte minus 0x7E, 0xFC-0xFF as 0x7F and the byte minus
// 0xFC. Both ends of a 7-bit line use it (docs/link-protocol.md).
#include <memory>
#include <string>

#include "platform/byte_stream.h"

namespace zuv::kit {

std::string SevenBitEncode(std::string_view bytes);

// Decodes across read boundaries: a prefix byte at the end of one read is completed by the
// next. A prefix followed by a byte above 0x7F (noise) yields a byte that fails the frame checks.
class SevenBitDecoder {
 public:
  std::string Decode(std::string_view bytes);

 private:
  int pending_ = 0;  // 0, or the prefix 0x7E / 0x7F waiting for its second byte
};

class SevenBitStream final : public platform::ByteStream {
 public:
  explicit SevenBitStream(std::unique_ptr<platform::ByteStream> inner) : inner_(std::move(inner)) {}
  platform::IoStatus Write(std::string_view data) override { return inner_->Write(SevenBitEncode(data)); }
  platform::IoStatus Read(std::string* out, std::size_t max, std::uint32_t timeout_ms) override;
  void Close() override { inner_->Close(); }
  std::string error() const override { return inner_->error(); }
  std::string name() const override { return inner_->name(); }

 private:
  std::unique_ptr<platform::ByteStream> inner_;
  SevenBitDecoder decoder_;
};

}  // namespace zuv::kit
