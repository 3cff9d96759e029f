#include "driver/conversion/sl_conversion.h"

// The conversions are not built yet: every one reports failure and writes nothing.
namespace zuv::driver {

bool Convert_SL_Dump_Articles_To_Varnholt(const std::string&, const std::string&, bool) { return false; }
bool Convert_SL_Dump_Departments_To_Varnholt(const std::string&, const std::string&, bool) { return false; }
bool Convert_SL_Dump_InternalPlu_To_Varnholt(const std::string&, const std::string&, bool) { return false; }
bool Convert_SL_Load_Articles_To_Varnholt(const std::string&, const std::string&) { return false; }
bool Convert_SL_Load_Department_To_Varnholt(const std::string&, const std::string&) { return false; }
bool Convert_SL_Load_InternalPlu_To_Varnholt(const std::string&, const std::string&) { return false; }

}  // namespace zuv::driver
