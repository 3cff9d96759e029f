#include "driver/device/connection.h"

#include <exception>
#include <string_view>

#include "driver/device/comm_control.h"
#include "platform/files.h"
#include "platform/path_style.h"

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
void WriteIdentificationFile(const SharedSettings& s, std::int16_t port, bool open) {
  std::string error;
  auto file = platform::DiskFiles().OpenWrite(IdentificationFilePath(s), platform::WriteMode::kTruncate, &error);
  if (!file) return;
  file->WriteLine(std::string(kDeviceType) + "|" + std::to_string(kDeviceCode));
  if (open) file->WriteLine("RS232|" + std::to_string(port));
  file->Close();
}

}  // namespace

std::string IdentificationFilePath(const SharedSettings& s) {
  return s.LauncherDataDir + platform::NativePathStyle().separator + kIdentificationFileName;
}

std::string GetEcrUSBCode(const SharedSettings& s) {
  for (const UsbModel& model : kUsbModels)
    for (std::string_view name : model.names)
      if (s.EcrModel == name) return std::string(model.code);
  return {};
}

bool ProgrammaPortaSeriale(SharedSettings& s, std::int16_t port) {
  try {
    kit::PortakDev& dev = *CommControl(s).PortakDev1;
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

bool OpenPort(SharedSettings& s, std::int16_t port) {
  bool result = false;
  try {
    kit::PortakDev& dev = *CommControl(s).PortakDev1;
    if (ProgrammaPortaSeriale(s, port) && !dev.PortOpen()) dev.SetPortOpen(true);
    result = dev.PortOpen();
    WriteIdentificationFile(s, port, result);
  } catch (const std::exception&) {
  }
  return result;
}

bool ClosePort(SharedSettings& s) {
  try {
    kit::PortakDev& dev = *CommControl(s).PortakDev1;
    if (dev.PortOpen()) dev.SetPortOpen(false);
    return !dev.PortOpen();
  } catch (const std::exception&) {
    return false;
  }
}

bool OpenDevice(SharedSettings& s, std::int16_t ComPort) {
  if (s.PortIsOpen) return true;
  s.PortIsOpen = OpenPort(s, ComPort);
  if (s.PortIsOpen) {
    s.ComPort = ComPort;
    return true;
  }
  ClosePort(s);
  s.PortIsOpen = OpenPort(s, ComPort);
  if (s.PortIsOpen) s.ComPort = ComPort;
  return s.PortIsOpen;
}

bool CloseDevice(SharedSettings& s) {
  if (!s.PortIsOpen) return true;
  s.PortIsOpen = !ClosePort(s);
  if (s.PortIsOpen) return false;
  // Closed, but what the line owed at its end (an emulated register's write-back) was lost.
  try {
    return CommControl(s).PortakDev1->CloseError().empty();
  } catch (const std::exception&) {
    return false;
  }
}

bool IsPortOpen(const SharedSettings& s) { return s.PortIsOpen; }

std::string ReadDeviceMatr(SharedSettings& s) {
  if (!s.PortIsOpen) return {};
  return DoDumpConf(s);
}

std::string DoDumpConf(SharedSettings& s) {
  std::string result;
  kit::TallexCtl* tallex = nullptr;
  try {
    frmCommControl& form = CommControl(s);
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

std::int16_t GetDeviceStatus(SharedSettings& s) {
  if (!s.PortIsOpen) return kStatusPortClosed;
  return VerificaStato(s);
}

std::int16_t VerificaStato(SharedSettings& s) {
  std::int16_t status = kStatusReady;
  frmCommControl* form = nullptr;
  ApplicationControl* control = nullptr;
  try {
    form = &CommControl(s);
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
