#pragma once
// The connection to the register: programming and opening the device object PortakDev1 as a
// serial line (from the serial parameters of the settings) or as a USB link (from the model's
// USB code), the driver's own port-open flag PortIsOpen, the identification file in the
// launcher's data folder, the serial-number read and the status check. Class_IO's OpenDevice,
// CloseDevice, IsPortOpen, ReadDeviceMatr and GetDeviceStatus are these procedures.
//
// Every procedure works on the settings, host window and files of its context, reaching the
// components through a ProcedureSession (procedure_session.h): none of them throws.
#include <cstdint>
#include <string>

#include "driver/device/driver_context.h"
#include "driver/device/shared_settings.h"

namespace zuv::driver::device {

// GetDeviceStatus results.
inline constexpr std::int16_t kStatusPortClosed = -1;       // PortIsOpen false: nothing contacted
inline constexpr std::int16_t kStatusReady = 0;             // answered, no condition below
inline constexpr std::int16_t kStatusClosureRequired = 1;   // Info_B "42"
inline constexpr std::int16_t kStatusPaperOrJournal = 3;    // Info_C "2" at character 5 or 6
inline constexpr std::int16_t kStatusFiscalMemory = 4;      // Info_C "1" at character 4
inline constexpr std::int16_t kStatusNotConnected = 5;      // the control did not open the channel
inline constexpr std::int16_t kStatusKeyPosition = 6;       // the control's open answered 999
inline constexpr std::int16_t kStatusRequestWrongKey = 8;   // the status request answered 999

// The register code the driver reads as "key in the wrong position".
inline constexpr std::int32_t kWrongKeyCode = 999;

// What the identification file says about the device family.
inline constexpr const char* kDeviceType = "Varnholt Quentra";
inline constexpr std::int16_t kDeviceCode = 3;
// The identification file's name in the launcher's data folder.
inline constexpr const char* kIdentificationFileName = "DLLNOLVA_ID.TXT";

// --- Entry points of Class_IO ---

// Opens the link on ComPort, or does nothing and returns true when PortIsOpen is already set.
// Tries twice (closing the port in between); on success PortIsOpen is set and ComPort stored
// in the settings. Each attempt rewrites the identification file. When both fail, the reason
// (the port, file or address and the system's cause) is appended to ErrorFilePath as
// "COM<n>: APERTURA NON RIUSCITA: <reason>".
bool OpenDevice(const DriverContext& ctx, std::int16_t ComPort);
// Closes the link when PortIsOpen; true when the port is closed afterwards and its closing
// lost nothing (PortakDev1's CloseError is empty: an emu+save line wrote its image back).
bool CloseDevice(const DriverContext& ctx);
// PortIsOpen: true from a successful OpenDevice until CloseDevice, and false again once a
// procedure found the line lost and the device object could not heal it, or failed after its
// line was lost (ProcedureSession). So a caller that holds
// the line open tells, after a function returned false, "the line was lost" (false: OpenDevice
// opens a new line, and the function may be repeated) from "the register refused, a file failed"
// (still true: a repeat would fail alike).
bool IsPortOpen(const DriverContext& ctx);
// The register's serial number when PortIsOpen and it is 8 characters long; otherwise "".
std::string ReadDeviceMatr(const DriverContext& ctx);
// kStatusPortClosed unless PortIsOpen, otherwise VerificaStato().
std::int16_t GetDeviceStatus(const DriverContext& ctx);

// --- Internal procedures ---

// The USB code of EcrModel (exact, case-sensitive comparison), "" for any other model.
std::string GetEcrUSBCode(const SharedSettings& s);
// Programs PortakDev1 (does not open it): port 10 and the USB code when ClientUSBActive (false,
// and nothing programmed, for a model without code), otherwise port and the serial parameters
// as "baud,parity,data bits,stop bits".
bool ProgrammaPortaSeriale(const DriverContext& ctx, std::int16_t port);
// Programs and opens PortakDev1, then writes the identification file through ctx.files;
// returns whether the port reads open.
bool OpenPort(const DriverContext& ctx, std::int16_t port);
// Closes PortakDev1; true when it reads closed afterwards.
bool ClosePort(const DriverContext& ctx);
// The serial number through TallexCtl1 ("" unless exactly 8 characters).
std::string DoDumpConf(const DriverContext& ctx);
// Opens the application channel on CorvixCtl1, asks for the status and maps it to a code.
std::int16_t VerificaStato(const DriverContext& ctx);

// The status code for the answer of the status request: its result code and its second and
// third fields. Each matching rule in turn, a later match overriding an earlier one: result
// 999 gives 8; Info_C "1" at character 4 gives 4; "2" at character 5 or 6 gives 3; Info_B "42"
// gives 1; none gives 0.
std::int16_t StatusOf(std::int32_t result, const std::string& info_b, const std::string& info_c);

// LauncherDataDir, the context's separator and kIdentificationFileName.
std::string IdentificationFilePath(const DriverContext& ctx);

}  // namespace zuv::driver::device
