#include "driver/device/testing/procedure_host.h"

#include <stdexcept>
#include <utility>

namespace zuv::driver::device::testing {

ProcedureHost::ProcedureHost(const platform::PathStyle& path_style)
    : ctx_{settings,
           [this]() -> frmCommControl& {
             if (!form_) throw std::logic_error("ProcedureHost: no host window loaded");
             return *form_;
           },
           files, path_style} {}

ProcedureHost::~ProcedureHost() { Unload(); }

void ProcedureHost::Load(platform::MessageLoop& loop, kit::LineOpener opener, ApplicationControlFactory make_control) {
  Unload();  // one form at a time: the old one closes its line before the new one opens any
  form_ = std::make_unique<frmCommControl>(settings, loop, std::move(opener), std::move(make_control));
}

void ProcedureHost::Unload() { form_.reset(); }

}  // namespace zuv::driver::device::testing
