/*
 * Gives each PathSetter the name of the driver setter it stands for. The fake driver records path
 * calls under these names, so a test expects, for example, SetPluFilePath(path) for kPluFile.
 */
#include "launcher/driver_operations.h"

namespace zuv::launcher {

const char* PathSetterName(PathSetter setter) {
  switch (setter) {
    case PathSetter::kInputFile: return "SetInputFilePath";
    case PathSetter::kOutputFile: return "SetOutputFilePath";
    case PathSetter::kErrorFile: return "SetErrorFilePath";
    case PathSetter::kLogFile: return "SetLogFilePath";
    case PathSetter::kAzzFiscFile: return "SetAzzFiscFilePath";
    case PathSetter::kDepartmentsFile: return "SetDepartmentsFilePath";
    case PathSetter::kVatsFile: return "SetVatsFilePath";
    case PathSetter::kPluFile: return "SetPluFilePath";
    case PathSetter::kPaymentsFile: return "SetPaymentsFilePath";
    case PathSetter::kOperatorsFile: return "SetOperatorsFilePath";
    case PathSetter::kFiscalDataFile: return "SetFiscalDataFilePath";
    case PathSetter::kArticlesDataFile: return "SetArticlesDataFilePath";
    case PathSetter::kLauncherDir: return "SetLauncherDirPath";
  }
  // Reached only by a value that no case names, such as one cast from an out-of-range integer.
  return "?";
}

}  // namespace zuv::launcher
