/*
 * Builds the form's components and implements its journal event handlers and the helpers that open
 * and close the journal file those handlers write to. The constructor makes the shared device
 * object, registers the form as TallexCtl1's event sink and clears PortIsOpen. While a download
 * runs, each journal line goes to SharedSettings::JournalFile, and any failed write is remembered
 * in JournalWriteFailed.
 */
#include "driver/device/comm_control.h"

#include <utility>

namespace zuv::driver::device {

frmCommControl::frmCommControl(SharedSettings& s, platform::MessageLoop& loop, kit::LineOpener opener,
                               ApplicationControlFactory make_control)
    : PortakDev1(std::make_shared<kit::PortakDev>(loop, std::move(opener))),
      s_(s),
      loop_(loop),
      make_control_(std::move(make_control)) {
  TallexCtl1.SetEventSink(this);
  s_.PortIsOpen = false;
}

frmCommControl::~frmCommControl() {
  PortakDev1->SetPortOpen(false);
  std::int16_t result = 0;
  PortakDev1->UnregisterClient(control::kApplicationChannel, &result);  // the control may still be bound
  TallexCtl1.SetEventSink(nullptr);
  corvix_.reset();  // before the device object it may still hold
}

ApplicationControl& frmCommControl::CorvixCtl1() {
  if (!corvix_) corvix_ = make_control_(loop_);
  return *corvix_;
}

void frmCommControl::TallexCtl1_DataFromEJ(const std::string& line) {
  s_.JournalIdleTicks = 0;
  if (s_.JournalFile && !s_.JournalFile->WriteLine(line)) s_.JournalWriteFailed = true;
}

void frmCommControl::TallexCtl1_EndDataFromEJ() { s_.JournalReceiving = false; }

void frmCommControl::TallexCtl1_LineLostDuringEJ() {
  s_.JournalLineLost = true;
  s_.JournalReceiving = false;
}

bool OpenJournalFile(const DriverContext& ctx, const std::string& path, platform::WriteMode mode, std::string* error) {
  SharedSettings& s = ctx.settings;
  // The earlier file's result is discarded here, so lines lost in it are not reported by this
  // call.
  CloseJournalFile(s);
  s.JournalWriteFailed = false;
  s.JournalFile = platform::ValueOrError(ctx.files.OpenWrite(path, mode), error);
  return s.JournalFile != nullptr;
}

bool CloseJournalFile(SharedSettings& s) {
  if (!s.JournalFile) return true;
  // Close() is evaluated before the flag, so the file is closed even after a failed write; the
  // result is false if either failed.
  const bool kept = s.JournalFile->Close() && !s.JournalWriteFailed;
  s.JournalFile.reset();
  return kept;
}

}  // namespace zuv::driver::device
