#pragma once
// SL conversions: download files of the register turned into SL dump files, and SL load
// files turned into the register's load files. They work on files only and never touch the
// register.
//
// Each returns true when at least one record of its kind was converted and every file
// operation succeeded (the dump conversions: and no record of the kind was skipped); false when sInp does not exist (then sOut is not touched), when a file
// cannot be opened, read or written, or when sInp holds no record of the kind. The dump
// conversions append to sOut when InAppend is true, else create or truncate it; the load
// conversions always create sOut anew, beginning with the load file's header line. An sOut
// that is sInp itself (by any path) replaces sInp only when the result is true; appending to
// sInp is refused.
// Every file is opened through files (the DriverContext's: the disk for a client, MemoryFiles
// in tests). sl_convert.h has the same conversions with counts and messages.
#include <string>

#include "platform/files.h"

namespace zuv::driver {

bool Convert_SL_Dump_Articles_To_Varnholt(platform::Files& files,
                                          const std::string& sInp, const std::string& sOut, bool InAppend);
bool Convert_SL_Dump_Departments_To_Varnholt(platform::Files& files,
                                             const std::string& sInp, const std::string& sOut, bool InAppend);
bool Convert_SL_Dump_InternalPlu_To_Varnholt(platform::Files& files,
                                             const std::string& sInp, const std::string& sOut, bool InAppend);

bool Convert_SL_Load_Articles_To_Varnholt(platform::Files& files, const std::string& sInp, const std::string& sOut);
bool Convert_SL_Load_Department_To_Varnholt(platform::Files& files, const std::string& sInp, const std::string& sOut);
bool Convert_SL_Load_InternalPlu_To_Varnholt(platform::Files& files, const std::string& sInp, const std::string& sOut);

}  // namespace zuv::driver
