#pragma once
// SL conversions: download files of the register turned into SL dump files, and SL load
// files turned into the register's load files. They work on files only and never touch the
// register. Each returns true when the output file was written.
#include <string>

namespace zuv::driver {

bool Convert_SL_Dump_Articles_To_Varnholt(const std::string& sInp, const std::string& sOut, bool InAppend);
bool Convert_SL_Dump_Departments_To_Varnholt(const std::string& sInp, const std::string& sOut, bool InAppend);
bool Convert_SL_Dump_InternalPlu_To_Varnholt(const std::string& sInp, const std::string& sOut, bool InAppend);

bool Convert_SL_Load_Articles_To_Varnholt(const std::string& sInp, const std::string& sOut);
bool Convert_SL_Load_Department_To_Varnholt(const std::string& sInp, const std::string& sOut);
bool Convert_SL_Load_InternalPlu_To_Varnholt(const std::string& sInp, const std::string& sOut);

}  // namespace zuv::driver
