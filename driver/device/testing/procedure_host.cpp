#include "driver/device/testing/procedure_host.h"

#include <future>
#include <memory>
#include <stdexcept>
#include <utility>

#include "kit/components/portak_dev.h"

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

void ProcedureHost::SettleLine() {
  if (!form_) return;
  // The jobs ahead of this one ran when it runs.
  auto ran = std::make_shared<std::promise<void>>();
  std::future<void> done = ran->get_future();
  if (!form_->PortakDev1->RunOnLine([ran](kit::LinkWorker&, kit::LinkEndpoint&) { ran->set_value(); })) return;
  done.wait();  // a job dropped unrun breaks the promise, which ends the wait as well
}

}  // namespace zuv::driver::device::testing
