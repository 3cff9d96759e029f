#pragma once
// How the host platform writes paths: the launcher's configuration rules follow the Windows
// conventions (backslash, case-insensitive names, "/" as a comment mark in values); on POSIX
// the separator is "/" and path values keep their letter case.

namespace zuv::platform {

struct PathStyle {
  char separator;             // folder separator
  bool upper_case_paths;      // path values may be upper-cased (case-insensitive file names)
  bool slash_starts_comment;  // "/" may start a comment in a path value of the configuration
};

inline constexpr PathStyle kWindowsPathStyle{'\\', true, true};
inline constexpr PathStyle kPosixPathStyle{'/', false, false};

// The style of the platform this build runs on.
const PathStyle& NativePathStyle();

}  // namespace zuv::platform
