#include "driver/conversion/sl_conversion.h"

#include "driver/conversion/sl_convert.h"

namespace zuv::driver {

using sl::Table;

bool Convert_SL_Dump_Articles_To_Varnholt(const std::string& sInp, const std::string& sOut, bool InAppend) {
  return sl::ConvertDump(platform::DiskFiles(), Table::kArticles, sInp, sOut, InAppend).result;
}

bool Convert_SL_Dump_Departments_To_Varnholt(const std::string& sInp, const std::string& sOut, bool InAppend) {
  return sl::ConvertDump(platform::DiskFiles(), Table::kDepartments, sInp, sOut, InAppend).result;
}

bool Convert_SL_Dump_InternalPlu_To_Varnholt(const std::string& sInp, const std::string& sOut, bool InAppend) {
  return sl::ConvertDump(platform::DiskFiles(), Table::kInternalPlu, sInp, sOut, InAppend).result;
}

bool Convert_SL_Load_Articles_To_Varnholt(const std::string& sInp, const std::string& sOut) {
  return sl::ConvertLoad(platform::DiskFiles(), Table::kArticles, sInp, sOut).result;
}

bool Convert_SL_Load_Department_To_Varnholt(const std::string& sInp, const std::string& sOut) {
  return sl::ConvertLoad(platform::DiskFiles(), Table::kDepartments, sInp, sOut).result;
}

bool Convert_SL_Load_InternalPlu_To_Varnholt(const std::string& sInp, const std::string& sOut) {
  return sl::ConvertLoad(platform::DiskFiles(), Table::kInternalPlu, sInp, sOut).result;
}

}  // namespace zuv::driver
