#include "driver/interface/class_io.h"

#include <utility>

#include "driver/conversion/sl_conversion.h"
#include "driver/device/connection.h"
#include "driver/device/fiscal.h"
#include "driver/device/journal.h"
#include "driver/device/thread_context.h"
#include "driver/tables/tables.h"

namespace zuv::driver {

Class_IO::Class_IO() : Class_IO(device::ThreadContext()) {}

Class_IO::Class_IO(device::DriverContext ctx) : ctx_(std::move(ctx)) {}

// --- Connection --------------------------------------------------------------------------

bool Class_IO::OpenDevice(std::int16_t ComPort) { return device::OpenDevice(ctx_, ComPort); }

bool Class_IO::CloseDevice() { return device::CloseDevice(ctx_); }

std::string Class_IO::ReadDeviceMatr() { return device::ReadDeviceMatr(ctx_); }

bool Class_IO::IsPortOpen() { return device::IsPortOpen(ctx_); }

std::int16_t Class_IO::GetDeviceStatus() { return device::GetDeviceStatus(ctx_); }

// --- Electronic journal ------------------------------------------------------------------
// The journal and report methods end with the key-position step through the public
// interface; its result never changes theirs.

bool Class_IO::GetDeviceDGFE_forDates(const std::string& DataI, const std::string& DataF) {
  bool done = device::GetDeviceDGFE_forDates(ctx_, DataI, DataF);
  SetDeviceRegKey();
  return done;
}

bool Class_IO::GetDeviceDGFE_forDatesNumSco(const std::string& DataI, const std::string& DataF, std::int16_t NumScoI,
                                            std::int16_t NumScoF) {
  bool done = device::GetDeviceDGFE_forDatesNumSco(ctx_, DataI, DataF, NumScoI, NumScoF);
  SetDeviceRegKey();
  return done;
}

// --- Fiscal totals and reports -----------------------------------------------------------

bool Class_IO::GetDeviceFiscalData(bool InAppend) {
  return device::ReadAllFiscalData(ctx_, ctx_.settings.FiscalDataFilePath, InAppend);
}

bool Class_IO::DoDeviceFiscalReport() {
  bool done = device::ExecuteFiscalReport(ctx_, false);
  SetDeviceRegKey();
  return done;
}

// doPrint is not used: the X report is always printed.
bool Class_IO::DoDeviceReadFiscalReport(bool /*doPrint*/) {
  bool done = device::ExecuteFiscalReport(ctx_, true);
  SetDeviceRegKey();
  return done;
}

bool Class_IO::DoDeviceClearFileReparti(bool /*doPrint*/) {
  bool done = device::ExecuteClearFileReparti(ctx_);
  SetDeviceRegKey();
  return done;
}

// No generic command exists for this register, so there is never an answer to hand back.
bool Class_IO::DoDeviceGenericCommand(const std::string& /*cmd*/, std::string& outstr) {
  outstr.clear();
  return false;
}

// --- Table downloads ---------------------------------------------------------------------

bool Class_IO::GetDeviceDepartmentFile(bool InAppend) {
  return tables::ReadDepartmentsData(ctx_, ctx_.settings.DepartmentsFilePath, InAppend);
}
bool Class_IO::GetDeviceVATFile(bool InAppend) { return tables::ReadVATData(ctx_, ctx_.settings.VatsFilePath, InAppend); }
bool Class_IO::GetDevicePluFile(bool InAppend) { return tables::ReadPluData(ctx_, ctx_.settings.PluFilePath, InAppend); }
bool Class_IO::GetDevicePaymentsFile(bool InAppend) {
  return tables::ReadPaymentsData(ctx_, ctx_.settings.PaymentsFilePath, InAppend);
}

// Operators, the combined download and the key-position step have no device action for
// this register: they report failure and write nothing.
bool Class_IO::GetDeviceOperatorsFile(bool InAppend) {
  return tables::ReadOperatorsData(ctx_, ctx_.settings.OperatorsFilePath, InAppend);
}
bool Class_IO::GetDeviceAllData(bool Dinamici, bool Statici, bool InAppend) {
  return tables::ReadAllData(ctx_, Dinamici, Statici, InAppend);
}
bool Class_IO::SetDeviceRegKey() { return false; }

// --- Table uploads -----------------------------------------------------------------------

bool Class_IO::TransmitArticlesFileToEcr(const std::string& InputFile, const std::string& EcrNum, bool PreCancel) {
  return tables::ExecuteTransmitArticlesFileToEcr(ctx_, InputFile, EcrNum, PreCancel);
}

// The one method that traps errors itself: whatever goes wrong in the upload is a failure.
bool Class_IO::TransmitGenericFileToEcr(const std::string& sDataType, const std::string& sInputFile) {
  try {
    return tables::ExecuteTransmitGenericFileToEcr(ctx_, sDataType, sInputFile);
  } catch (...) {
    return false;
  }
}

bool Class_IO::DownloadArticlesFileFromEcr(const std::string& EcrNum, bool InAppend) {
  return tables::ExecuteDownloadArticlesFileFromEcr(ctx_, EcrNum, InAppend);
}

// --- SL conversions ----------------------------------------------------------------------
// Load conversions always write a fresh file: InAppend is not passed on.

bool Class_IO::Do_SL_LoadArticles_Conversion(const std::string& sInp, const std::string& sOut,
                                             bool /*InAppend*/) {
  return Convert_SL_Load_Articles_To_Varnholt(ctx_.files, sInp, sOut);
}

// The type is compared exactly, letter case included.
bool Class_IO::Do_SL_LoadGeneric_Conversion(const std::string& sDataType, const std::string& sInp,
                                            const std::string& sOut, bool /*InAppend*/) {
  if (sDataType == "REPARTI") return Convert_SL_Load_Department_To_Varnholt(ctx_.files, sInp, sOut);
  if (sDataType == "PLU") return Convert_SL_Load_InternalPlu_To_Varnholt(ctx_.files, sInp, sOut);
  return false;
}

bool Class_IO::Do_SL_DumpArticles_Conversion(const std::string& sInp, const std::string& sOut, bool InAppend) {
  return Convert_SL_Dump_Articles_To_Varnholt(ctx_.files, sInp, sOut, InAppend);
}

bool Class_IO::Do_SL_DumpDepartments_Conversion(const std::string& sInp, const std::string& sOut,
                                                bool InAppend) {
  return Convert_SL_Dump_Departments_To_Varnholt(ctx_.files, sInp, sOut, InAppend);
}

bool Class_IO::Do_SL_InternalPlu_Conversion(const std::string& sInp, const std::string& sOut, bool InAppend) {
  return Convert_SL_Dump_InternalPlu_To_Varnholt(ctx_.files, sInp, sOut, InAppend);
}

// --- Operations of the general interface with no action for this register ----------------

bool Class_IO::Do_VOLA_LoadArticles_Conversion(const std::string& /*sInp*/, const std::string& /*sOut*/,
                                               bool /*InAppend*/) {
  return false;
}
bool Class_IO::Do_VOLA_DumpPeriodArticles_Conversion(const std::string& /*sInp*/, const std::string& /*sOut*/,
                                                     bool /*InAppend*/) {
  return false;
}
bool Class_IO::ReceiveGenericFileFromEcr(const std::string& /*FileId*/, bool /*InAppend*/) { return false; }
bool Class_IO::DownloadPeriodicArticlesFileFromEcr(const std::string& /*EcrNum*/, bool /*InAppend*/) {
  return false;
}
bool Class_IO::ResetAllArticlesFile(const std::string& /*EcrNum*/) { return false; }

}  // namespace zuv::driver
