#include "driver/device/connection.h"

#include <exception>
#include <string_view>

#include "driver/device/comm_control.h"

namespace zuv::driver::device {
namespace {

struct UsbModel {
  std::string_view code;
  std::string_view names[3];  // the accepted written forms, compared exactly
};

constexpr UsbModel kUsbModels[] = {
    {"0028", {"QUENTRA S1", "QUENTRAS1", "QUENTRA_S1"}},
    {"0026", {"QUENTRA S2", "QUENTRAS2", "QUENTRA_S2"}},
    {"001F", {"QUENTRA S3", "QUENTRAS3", "QUENTRA_S3"}},
    {"0025", {"QUENTRA S4", "QUENTRAS4", "QUENTRA_S4"}},
    {"0024", {"QUENTRA SX", "QUENTRASX", "QUENTRA_SX"}},
    {"001C", {"VOLTIS1FX", "VOLTIS1 FX", "VOLTIS1_FX"}},  // Voltis 1 FX fiscal printer
    {"0027", {"VOLTIS2FX", "VOLTIS2 FX", "VOLTIS2_FX"}},  // Voltis 2 FX fiscal printer
};

// Character n (from 1) of text, or 0 when text is shorter.
char CharAt(const std::string& text, std::size_t n) { return n <= text.size() ? text[n - 1] : '\0'; }

// Line 1 always, line 2 only when the port is open. A file that cannot be written changes
// nothing for the caller.
void WriteIdentificationFile(const DriverContext& ctx, std::int16_t port, bool open) {
  std::string error;
  auto file = ctx.files.OpenWrite(IdentificationFilePath(ctx), platform::WriteMode::kTruncate, &error);
  if (!file) return;
  file->WriteLine(std::string(kDeviceType) + "|" + std::to_string(kDeviceCode));
  if (open) file->WriteLine("RS232|" + std::to_string(port));
  file->Close();
}

// Appends why the port could not be opened to the error file, for the host: the caller only
// learns false. A file that cannot be written costs the line only.
void LogOpenFailure(const DriverContext& ctx, std::int16_t port) {
  std::string reason;
  try {
    reason = ctx.form().PortakDev1->LastError();
  } catch (const std::exception& e) {
    reason = e.what();
  }
  if (reason.empty()) reason = "nessuna risposta";
  std::string error;
  auto file = ctx.files.OpenWrite(ctx.settings.ErrorFilePath, platform::WriteMode::kAppend, &error);
  if (!file) return;
  file->WriteLine("COM" + std::to_string(port) + ": APERTURA NON RIUSCITA: " + reason);
  file->Close();
}

}  // namespace

std::string IdentificationFilePath(const DriverContext& ctx) {
  return ctx.settings.LauncherDataDir + ctx.path_style.separator + kIdentificationFileName;
}

std::string GetEcrUSBCode(const SharedSettings& s) {
  for (const UsbModel& model : kUsbModels)
    for (std::string_view name : model.names)
      if (s.EcrModel == name) return std::string(model.code);
  return {};
}

bool ProgrammaPortaSeriale(const DriverContext& ctx, std::int16_t port) {
  const SharedSettings& s = ctx.settings;
  try {
    kit::PortakDev& dev = *ctx.form().PortakDev1;
    if (s.ClientUSBActive) {
      std::string code = GetEcrUSBCode(s);
      if (code.empty()) return false;
      dev.SetPortNumber(kit::kPortakUsbPort);
      dev.SetLineSettings(code);
      return true;
    }
    dev.SetPortNumber(port);
    dev.SetLineSettings(std::to_string(s.ComBaudRate) + "," + s.ComParity + "," + std::to_string(s.ComDataBit) + "," +
                        std::to_string(s.ComStopBit));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool OpenPort(const DriverContext& ctx, std::int16_t port) {
  bool result = false;
  try {
    kit::PortakDev& dev = *ctx.form().PortakDev1;
    if (ProgrammaPortaSeriale(ctx, port) && !dev.PortOpen()) dev.SetPortOpen(true);
    result = dev.PortOpen();
    WriteIdentificationFile(ctx, port, result);
  } catch (const std::exception&) {
  }
  return result;
}

bool ClosePort(const DriverContext& ctx) {
  try {
    kit::PortakDev& dev = *ctx.form().PortakDev1;
    if (dev.PortOpen()) dev.SetPortOpen(false);
    return !dev.PortOpen();
  } catch (const std::exception&) {
    return false;
  }
}

bool OpenDevice(const DriverContext& ctx, std::int16_t ComPort) {
  SharedSettings& s = ctx.settings;
  if (s.PortIsOpen) return true;
  s.PortIsOpen = OpenPort(ctx, ComPort);
  if (s.PortIsOpen) {
    s.ComPort = ComPort;
    return true;
  }
  ClosePort(ctx);
  s.PortIsOpen = OpenPort(ctx, ComPort);
  if (s.PortIsOpen)
    s.ComPort = ComPort;
  else
    LogOpenFailure(ctx, ComPort);
  return s.PortIsOpen;
}

bool CloseDevice(const DriverContext& ctx) {
  SharedSettings& s = ctx.settings;
  if (!s.PortIsOpen) return true;
  s.PortIsOpen = !ClosePort(ctx);
  if (s.PortIsOpen) return false;
  // Closed, but what the line owed at its end (an emulated register's write-back) was lost.
  try {
    return ctx.form().PortakDev1->CloseError().empty();
  } catch (const std::exception&) {
    return false;
  }
}

bool IsPortOpen(const DriverContext& ctx) { return ctx.settings.PortIsOpen; }

std::string ReadDeviceMatr(const DriverContext& ctx) {
  if (!ctx.settings.PortIsOpen) return {};
  return DoDumpConf(ctx);
}

std::string DoDumpConf(const DriverContext& ctx) {
  std::string result;
  kit::TallexCtl* tallex = nullptr;
  try {
    frmCommControl& form = ctx.form();
    tallex = &form.TallexCtl1;
    if (tallex->FiscalOpen(form.PortakDev1) == 0) {
      std::string serial = tallex->SerialNumber();
      if (serial.size() == 8) result = serial;
    }
    tallex->FiscalClose();
  } catch (const std::exception&) {
    if (tallex) tallex->FiscalClose();  // detached in the error path too
  }
  return result;
}

std::int16_t StatusOf(std::int32_t result, const std::string& info_b, const std::string& info_c) {
  std::int16_t status = kStatusReady;
  if (result == kWrongKeyCode) status = kStatusRequestWrongKey;
  if (CharAt(info_c, 4) == '1') status = kStatusFiscalMemory;
  if (CharAt(info_c, 5) == '2') status = kStatusPaperOrJournal;
  if (CharAt(info_c, 6) == '2') status = kStatusPaperOrJournal;
  if (info_b == "42") status = kStatusClosureRequired;
  return status;
}

std::int16_t GetDeviceStatus(const DriverContext& ctx) {
  if (!ctx.settings.PortIsOpen) return kStatusPortClosed;
  return VerificaStato(ctx);
}

std::int16_t VerificaStato(const DriverContext& ctx) {
  std::int16_t status = kStatusReady;
  frmCommControl* form = nullptr;
  ApplicationControl* control = nullptr;
  try {
    form = &ctx.form();
    control = &form->CorvixCtl1();
  } catch (const std::exception&) {
    return kStatusNotConnected;  // no control to open the channel with: the register is not reachable
  }
  try {
    ApplicationControl& ctl = *control;
    const std::int32_t code = ctl.DevOpen(form->PortakDev1);
    if (code != 0) return code == kWrongKeyCode ? kStatusKeyPosition : kStatusNotConnected;

    std::string info_a, info_b, info_c;
    const std::int32_t result = ctl.App_GetStatus(info_a, info_b, info_c);
    status = StatusOf(result, info_b, info_c);
    ctl.DevClose();
  } catch (const std::exception&) {
  }
  return status;
}

}  // namespace zuv::driver::device
