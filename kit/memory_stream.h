#pragma once
// An in-memory byte stream pair: what one end writes, the other reads. Thread-safe; each end
// may be used from its own thread. Closing or destroying either end closes both, as hanging up
// a line does: bytes already written can still be read, then reads report kClosed.
#include <memory>
#include <string>

#include "platform/byte_stream.h"

namespace zuv::kit {

struct MemoryPipe {
  std::unique_ptr<platform::ByteStream> a;
  std::unique_ptr<platform::ByteStream> b;
};

MemoryPipe MakeMemoryPipe(const std::string& name = "memory");

}  // namespace zuv::kit
