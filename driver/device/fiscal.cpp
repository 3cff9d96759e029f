#include "driver/device/fiscal.h"

#include <cstdlib>
#include <exception>
#include <memory>

#include "driver/device/comm_control.h"
#include "driver/device/once_acts.h"
#include "kit/link_message.h"

namespace zuv::driver::device {

const FiscalCounterRow kFiscalCounterRows[15] = {
    {20, 29, "TOT. RISCOSSO GIORN."},
    {21, 28, "TOT. NON RISCOSSO GIORN."},
    {22, 25, "TOT. BONIFICO"},
    {24, 13, "TOT. STORNI"},
    {33, 11, "TOT. RESI"},
    {26, 5, "TOT. SCONTI"},
    {28, 10, "TOT. MAGGIORAZIONI"},
    {30, 80, "NUM. SCONTR. FISCALI"},
    {31, 81, "NUM. SCONTR. NON FISCALI"},
    {32, 82, "NUM. RAPP. MEM.FISC."},
    {40, 83, "NUM. CHIUSURE FISC."},
    {42, 2, "GRAN TOTALE"},
    {43, 88, "NUM. FATTURE + RIC.FISC"},
    {44, 17, "TOT. FATTURE + RIC.FISC"},
    {45, 84, "NUM. RIPRISTINI"},
};

namespace {

// Runs one step of a report; an error the component raises skips the step.
template <typename Step>
void Try(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

// Starts the procedure's act on the device object. True, with *done, when an earlier run of the
// act lost the answer of `final_request` and the register says it executed it with 0: the act
// is done and is not done again. False when the earlier request's outcome cannot be learnt
// now: the act must not run. Otherwise true with *done false: run it.
bool StartAct(const DriverContext& ctx, frmCommControl& form, const char* act, const std::string& final_request,
              bool* done) {
  *done = false;
  bool may_run = false;
  Try([&] {
    // A record that cannot be read refuses the act's requests (PortakDev::Ask) to a register
    // with the extension; ReportUnsent says why.
    std::string unread;
    UseOnceRecord(ctx, form, &unread);
    std::optional<kit::PortakDev::LostAct> lost = form.PortakDev1->BeginAct(act);
    if (!lost) {
      may_run = true;
      return;
    }
    using State = kit::PortakDev::LostAct::State;
    if (lost->state == State::kUnresolved) return;
    may_run = true;
    *done = lost->state == State::kExecuted && lost->request == final_request && lost->reply.code == 0;
  });
  return may_run;
}

// An act whose request the device object refused unsent (kCodeNotSent): says why in the
// error journal, as nothing else would tell the shop that its Z or clearing cannot be made.
void ReportUnsent(const DriverContext& ctx, frmCommControl& form, std::int32_t code, const char* act) {
  if (code != kit::kCodeNotSent) return;
  std::string why;
  Try([&] {
    kit::OnceJournal& journal = form.PortakDev1->once_journal();
    if (journal.Load(&why)) why = journal.save_error();
  });
  if (why.empty()) why = OnceFilePath(ctx) + ": the register refused the request unsent (its id went to another client)";
  WriteOnceNotice(ctx, why + "; " + act + " not sent");
}

}  // namespace

bool ReadAllFiscalData(const DriverContext& ctx, const std::string& path, bool InAppend) {
  kit::PortakDev* dev = nullptr;
  kit::TallexCtl* tallex = nullptr;
  std::unique_ptr<platform::TextWriter> file;
  try {
    frmCommControl& form = ctx.form();
    dev = form.PortakDev1.get();
    tallex = &form.TallexCtl1;
    if (!dev->PortOpen()) dev->SetPortOpen(true);
    if (tallex->FiscalOpen(form.PortakDev1) != 0) {
      dev->SetPortOpen(false);
      return false;  // no file created or touched
    }
    std::string error;
    file = ctx.files.OpenWrite(path, InAppend ? platform::WriteMode::kAppend : platform::WriteMode::kTruncate, &error);
    bool written = file != nullptr;
    for (const FiscalCounterRow& row : kFiscalCounterRows) {
      if (!written) break;
      std::string value;
      const std::int32_t code = tallex->ReadFiscalCounter(row.counter_id, value);
      // A counter the register refuses is left out of the file. A read that never reached the
      // register (time-out, hang-up, unreadable answer) fails the download instead: the file
      // would read as complete while short of a counter the register keeps.
      if (code < 0) {
        written = false;
        break;
      }
      if (code != 0) continue;
      written = file->WriteLine(std::to_string(row.line_code) + "|" + row.label + "|" + value);
    }
    if (written && file->Close()) {
      tallex->FiscalClose();
      return true;
    }
  } catch (const std::exception&) {
  }
  // The error path: whatever was written stays; the component detaches and the line closes.
  if (tallex) Try([&] { tallex->FiscalClose(); });
  if (dev) Try([&] { dev->SetPortOpen(false); });
  if (file) file->Close();
  return false;
}

bool ExecuteFiscalReport(const DriverContext& ctx, bool IsXReport) {
  std::string code = "-1";
  frmCommControl* form = nullptr;
  Try([&] { form = &ctx.form(); });
  if (!form) return false;
  if (!IsXReport) {
    kit::TallexCtl& tallex = form->TallexCtl1;
    std::int32_t attach = -1;
    Try([&] { attach = tallex.FiscalOpen(form->PortakDev1); });
    if (attach == 0) {
      // A Z whose closing step executed in an earlier run that lost its answer is that Z.
      bool done = false;
      if (StartAct(ctx, *form, kZReportAct, kit::EncodeRequest(kit::Op::kFiscalClosureEnd, {}), &done)) {
        if (done) {
          code.assign(1, '0');  // (assign: g++ 12 warns falsely on = "0" here)
        } else {
          Try([&] { code = std::to_string(tallex.FiscalClosure()); });
          if (code == "0") Try([&] { code = std::to_string(tallex.FiscalClosureEnd()); });
          ReportUnsent(ctx, *form, std::atoi(code.c_str()), "Z report");
        }
      }
      form->PortakDev1->EndAct();
      Try([&] { tallex.FiscalClose(); });
    }
  } else {
    ApplicationControl* control = nullptr;
    Try([&] { control = &form->CorvixCtl1(); });
    if (!control) return false;
    std::int32_t attach = -1;
    Try([&] { attach = control->DevOpen(form->PortakDev1); });
    if (attach == 0) {
      Try([&] { code = std::to_string(control->StampaRapportoX(kXReportType)); });
      Try([&] { control->DevClose(); });
    }
  }
  return code == "0";
}

bool ExecuteClearFileReparti(const DriverContext& ctx) {
  bool result = false;
  frmCommControl* form = nullptr;
  Try([&] { form = &ctx.form(); });
  if (!form) return false;
  kit::LedrinCtl& ledrin = form->LedrinCtl1;
  std::int32_t attach = -1;
  Try([&] { attach = ledrin.DbOpen(form->PortakDev1); });
  if (attach != 0) return false;
  // A clearing that executed in an earlier run that lost its answer is this clearing: done
  // again it would clear totals nobody has downloaded since.
  bool done = false;
  const std::string clear = kit::EncodeRequest(
      kit::Op::kDbClearTotals, {kit::Int(static_cast<int>(kit::Table::kDepartments)), kit::Int(kClearKind)});
  if (StartAct(ctx, *form, kClearDepartmentsAct, clear, &done)) {
    if (done) {
      result = true;
    } else {
      std::int32_t code = -1;
      Try([&] { code = ledrin.DbClearDepartmentTotals(kClearKind); });
      result = code == 0;
      ReportUnsent(ctx, *form, code, "department totals clearing");
    }
  }
  form->PortakDev1->EndAct();
  Try([&] { ledrin.DbClose(); });
  return result;
}

}  // namespace zuv::driver::device
