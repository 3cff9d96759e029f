/*
 * Six entry points, each fixing one table (articles, departments or internal PLU) and passing the
 * file system and paths on to sl::ConvertDump or sl::ConvertLoad. Only the dump conversions take
 * an append flag. Each returns just the result member of what the converter gives back, so
 * anything else it reports is dropped here.
 */
#include "driver/conversion/sl_conversion.h"

#include "driver/conversion/sl_convert.h"

namespace zuv::driver {

using sl::Table;

bool Convert_SL_Dump_Articles_To_Varnholt(platform::Files& files,
                                          const std::string& sInp, const std::string& sOut, bool InAppend) {
  return sl::ConvertDump(files, Table::kArticles, sInp, sOut, InAppend).result;
}

bool Convert_SL_Dump_Departments_To_Varnholt(platform::Files& files,
                                             const std::string& sInp, const std::string& sOut, bool InAppend) {
  return sl::ConvertDump(files, Table::kDepartments, sInp, sOut, InAppend).result;
}

bool Convert_SL_Dump_InternalPlu_To_Varnholt(platform::Files& files,
                                             const std::string& sInp, const std::string& sOut, bool InAppend) {
  return sl::ConvertDump(files, Table::kInternalPlu, sInp, sOut, InAppend).result;
}

// The load form has no append flag; otherwise it matches the dump wrappers above.
bool Convert_SL_Load_Articles_To_Varnholt(platform::Files& files, const std::string& sInp, const std::string& sOut) {
  return sl::ConvertLoad(files, Table::kArticles, sInp, sOut).result;
}

bool Convert_SL_Load_Department_To_Varnholt(platform::Files& files, const std::string& sInp, const std::string& sOut) {
  return sl::ConvertLoad(files, Table::kDepartments, sInp, sOut).result;
}

bool Convert_SL_Load_InternalPlu_To_Varnholt(platform::Files& files, const std::string& sInp, const std::string& sOut) {
  return sl::ConvertLoad(files, Table::kInternalPlu, sInp, sOut).result;
}

}  // namespace zuv::driver
