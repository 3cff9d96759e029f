// The driver on systems without COM: the classes of the shared library libZuv_WM_DLL.so,
// called directly, one method per member row (driver/interface/members.h). An exception
// escaping the library is a call that failed.
#include <exception>

#include "driver/interface/class_comsetting.h"
#include "driver/interface/class_io.h"
#include "launcher/driver_factory.h"

namespace zuv::launcher {
namespace {

template <typename F>
auto Guarded(const char* name, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    throw DriverCallFailed(std::string(name) + ": " + e.what());
  }
}

class LibraryDriver final : public DriverOperations {
 public:
  LibraryDriver() : io_(std::make_unique<driver::Class_IO>()), set_(std::make_unique<driver::Class_ComSetting>()) {}

#define ZUV_LIBRARY_CALL(object, name, result, params)                              \
  result name(ZUV_MEMBER_PARAMETERS(params)) override {                            \
    return Guarded(#name, [&] { return object->name(ZUV_MEMBER_ARGUMENTS(params)); }); \
  }
#define ZUV_SETTING_CALL(name, id, kind, result, params) ZUV_LIBRARY_CALL(set_, name, result, params)
#define ZUV_IO_CALL(name, id, kind, result, params) ZUV_LIBRARY_CALL(io_, name, result, params)
  ZUV_CLASS_COMSETTING_MEMBERS(ZUV_SETTING_CALL)
  ZUV_CLASS_IO_MEMBERS(ZUV_IO_CALL)
#undef ZUV_IO_CALL
#undef ZUV_SETTING_CALL
#undef ZUV_LIBRARY_CALL

 private:
  std::unique_ptr<driver::Class_IO> io_;
  std::unique_ptr<driver::Class_ComSetting> set_;
};

}  // namespace

std::unique_ptr<DriverOperations> CreateDriver(std::string* error) {
  try {
    return std::make_unique<LibraryDriver>();
  } catch (const std::exception& e) {
    if (error) *error = std::string("Zuv_WM_DLL: ") + e.what();
    return nullptr;
  }
}

}  // namespace zuv::launcher
