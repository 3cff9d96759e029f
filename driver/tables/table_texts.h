#pragma once
// The texts the table procedures show on the register's display while they run; the run itself
// (line, attachment, display, progress) is a device::ProcedureSession.
#include <string>

namespace zuv::driver::tables {

inline constexpr const char* kInProgress = "... IN CORSO ...";

// n formatted with at least `digits` digits ("0020").
std::string Counter(long n, int digits);

}  // namespace zuv::driver::tables
