#pragma once
// A failed system call turned into a Status once, where it happened, with its context.
#include <cerrno>
#include <cstring>
#include <string>

#include "common/status.h"

namespace zuv::platform {

// "<context>: <cause>"; kNotFound when err says that a file or a folder on its path does not
// exist, kIoError otherwise.
inline Status PosixStatus(const std::string& context, int err) {
  std::string message = context + ": " + std::strerror(err);
  if (err == ENOENT || err == ENOTDIR) return Status::NotFound(std::move(message));
  return Status::IoError(std::move(message));
}

}  // namespace zuv::platform
