#include "driver/device/connection.h"

#include <string_view>

#include "driver/device/comm_control.h"
#include "driver/device/procedure_session.h"
#include "kit/components/kit_codes.h"

namespace zuv::driver::device {
namespace {

// One table row: a USB code and the three spellings of EcrModel that select it.
struct UsbModel {
  std::string_view code;
  std::string_view names[3];  // the accepted written forms, compared exactly
};

// GetEcrUSBCode scans the rows in this order, so if a spelling appeared in two rows, the earlier
// row would win.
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
  // Truncate mode makes each OpenPort call replace the whole file, so the file reflects only the
  // latest attempt.
  auto file = platform::ValueOrError(ctx.files.OpenWrite(IdentificationFilePath(ctx), platform::WriteMode::kTruncate), &error);
  if (!file) return;
  // With kDeviceType and kDeviceCode, this line reads "Varnholt Quentra|3".
  file->WriteLine(std::string(kDeviceType) + "|" + std::to_string(kDeviceCode));
  // The second line always says RS232 with the port passed, even when the USB branch programmed
  // the device.
  if (open) file->WriteLine("RS232|" + std::to_string(port));
  file->Close();
}

// Appends why the port could not be opened to the error file, for the host: the caller only
// learns false. A file that cannot be written costs the line only.
void LogOpenFailure(const DriverContext& ctx, std::int16_t port) {
  // A fresh session loads the form again to read the device object's last error after the second
  // attempt failed.
  ProcedureSession session(ctx);
  const zuv::Status loaded = session.LoadForm();
  // If the form itself cannot load, the load status's message serves as the reason.
  std::string reason = loaded.ok() ? session.form().PortakDev1->LastError() : loaded.message();
  if (reason.empty()) reason = "nessuna risposta";
  std::string error;
  auto file = platform::ValueOrError(ctx.files.OpenWrite(ctx.settings.ErrorFilePath, platform::WriteMode::kAppend), &error);
  if (!file) return;
  // For example, port 7 with reason "port 7: no such device" gives "COM7: APERTURA NON RIUSCITA:
  // port 7: no such device".
  file->WriteLine("COM" + std::to_string(port) + ": APERTURA NON RIUSCITA: " + reason);
  file->Close();
}

}  // namespace

std::string IdentificationFilePath(const DriverContext& ctx) {
  // This is plain concatenation, so a LauncherDataDir ending in a separator gets a second one.
  return ctx.settings.LauncherDataDir + ctx.path_style.separator + kIdentificationFileName;
}

std::string GetEcrUSBCode(const SharedSettings& s) {
  for (const UsbModel& model : kUsbModels)
    for (std::string_view name : model.names)
      if (s.EcrModel == name) return std::string(model.code);
  // The empty string is the "no code" signal that ProgrammaPortaSeriale tests before programming
  // anything.
  return {};
}

bool ProgrammaPortaSeriale(const DriverContext& ctx, std::int16_t port) {
  const SharedSettings& s = ctx.settings;
  ProcedureSession session(ctx);
  if (!session.LoadForm().ok()) return false;
  kit::PortakDev& dev = *session.form().PortakDev1;
  if (s.ClientUSBActive) {
    std::string code = GetEcrUSBCode(s);
    // Returning before SetPortNumber leaves the device with its previous port and line settings.
    if (code.empty()) return false;
    // In USB mode the port argument is ignored: the device gets the fixed USB port, and the model
    // code replaces the line settings.
    dev.SetPortNumber(kit::kPortakUsbPort);
    dev.SetLineSettings(code);
    return true;
  }
  dev.SetPortNumber(port);
  // With the defaults 9600, "N", 8 and 1, this builds "9600,N,8,1"; the values are joined without
  // validation.
  dev.SetLineSettings(std::to_string(s.ComBaudRate) + "," + s.ComParity + "," + std::to_string(s.ComDataBit) + "," +
                      std::to_string(s.ComStopBit));
  return true;
}

bool OpenPort(const DriverContext& ctx, std::int16_t port) {
  ProcedureSession session(ctx);
  if (!session.LoadForm().ok()) return false;
  kit::PortakDev& dev = *session.form().PortakDev1;
  // Opening happens only after successful programming, and an open device is not reopened;
  // otherwise the result is the device's current state.
  if (ProgrammaPortaSeriale(ctx, port) && !dev.PortOpen()) dev.SetPortOpen(true);
  const bool open = dev.PortOpen();
  WriteIdentificationFile(ctx, port, open);
  return open;
}

bool ClosePort(const DriverContext& ctx) {
  ProcedureSession session(ctx);
  if (!session.LoadForm().ok()) return false;
  kit::PortakDev& dev = *session.form().PortakDev1;
  // Closing only when open makes a call on a closed device a no-op that returns true.
  if (dev.PortOpen()) dev.SetPortOpen(false);
  return !dev.PortOpen();
}

bool OpenDevice(const DriverContext& ctx, std::int16_t ComPort) {
  SharedSettings& s = ctx.settings;
  // The flag alone decides: when it is set, nothing loads the form or contacts the device.
  if (s.PortIsOpen) return true;
  s.PortIsOpen = OpenPort(ctx, ComPort);
  if (s.PortIsOpen) {
    s.ComPort = ComPort;
    return true;
  }
  // The device is closed between the two attempts, and the result of that close is ignored.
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
  // If the device still reads open, the flag stays set and a later OpenDevice returns true without
  // reopening.
  s.PortIsOpen = !ClosePort(ctx);
  if (s.PortIsOpen) return false;
  // Closed, but what the line owed at its end (an emulated register's write-back) was lost.
  ProcedureSession session(ctx);
  // The flag is already cleared here, yet a load failure or a non-empty CloseError still makes the
  // result false.
  return session.LoadForm().ok() && session.form().PortakDev1->CloseError().empty();
}

bool IsPortOpen(const DriverContext& ctx) { return ctx.settings.PortIsOpen; }

std::string ReadDeviceMatr(const DriverContext& ctx) {
  if (!ctx.settings.PortIsOpen) return {};
  return DoDumpConf(ctx);
}

std::string DoDumpConf(const DriverContext& ctx) {
  ProcedureSession session(ctx);
  if (!session.AttachFiscal().ok()) return {};
  zuv::StatusOr<std::string> serial = session.fiscal().SerialNumber();
  // For example, "99QTN012" (8 characters) is returned, while "99QTN01" (7 characters) yields "".
  if (!serial.ok() || serial->size() != 8) return {};
  return *serial;
}

// Example: result 999, info_b "00" and info_c "10010000" first give 8, then character 4 is '1', so
// the result becomes 4.
std::int16_t StatusOf(std::int32_t result, const std::string& info_b, const std::string& info_c) {
  std::int16_t status = kStatusReady;
  if (result == kWrongKeyCode) status = kStatusRequestWrongKey;
  // CharAt yields '\0' past the end, so an info_c of "100" matches none of these rules.
  if (CharAt(info_c, 4) == '1') status = kStatusFiscalMemory;
  if (CharAt(info_c, 5) == '2') status = kStatusPaperOrJournal;
  if (CharAt(info_c, 6) == '2') status = kStatusPaperOrJournal;
  // The whole field is compared, so "042" does not match.
  if (info_b == "42") status = kStatusClosureRequired;
  return status;
}

std::int16_t GetDeviceStatus(const DriverContext& ctx) {
  if (!ctx.settings.PortIsOpen) return kStatusPortClosed;
  return VerificaStato(ctx);
}

std::int16_t VerificaStato(const DriverContext& ctx) {
  ProcedureSession session(ctx);
  const zuv::Status opened = session.AttachControl();
  // No control to open the channel with: the register is not reachable.
  if (opened.code() == zuv::StatusCode::kUnavailable) return kStatusNotConnected;
  // A control that raised an error instead of answering DevOpen leaves the status as ready.
  if (opened.code() == zuv::StatusCode::kIoError) return kStatusReady;
  // For any other open failure, wire code 999 means key position and anything else means not
  // connected.
  if (!opened.ok()) return kit::WireCode(opened) == kWrongKeyCode ? kStatusKeyPosition : kStatusNotConnected;

  std::string info_a, info_b, info_c;
  const zuv::Status result = session.CallControl(
      "App_GetStatus", [&](ApplicationControl& c) { return c.App_GetStatus(info_a, info_b, info_c); });
  // As with the open, an I/O error from the request itself reads as ready; info_a never takes part
  // in the mapping.
  if (result.code() == zuv::StatusCode::kIoError) return kStatusReady;
  return StatusOf(kit::WireCode(result), info_b, info_c);
}

}  // namespace zuv::driver::device
