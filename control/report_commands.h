#pragma once
// Report and status commands of CorvixCtl: print or clean the register's reports, read its
// status, and the component's version text. A command family is a base class of CorvixCtl
// that reaches the control's command channel through channel().
#include <cstdint>
#include <string>

#include "control/command_channel.h"
#include "control/component_version.h"

namespace zuv::control {

class ReportCommands {
 public:
  // Command 1081, no field.
  std::int32_t App_CleanRapporto();
  // Commands 1080 (Z) and 1070 (X) with the field TipoRapporto, untrimmed. They follow the
  // call method like AppOutput; synchronously the result is the result code alone.
  std::int32_t StampaRapportoZ(const std::string& TipoRapporto);
  std::int32_t StampaRapportoX(const std::string& TipoRapporto);
  // Sends nothing and returns 2, whatever the state of the channel.
  std::int32_t StampaRapporti(const std::string& TipoRapporto);
  // Command 1033. Info_A to Info_C receive fields 2 to 4 of the response whatever its code;
  // they are emptied before sending, so that they are empty after any failure.
  std::int32_t App_GetStatus(std::string& Info_A, std::string& Info_B, std::string& Info_C);
  // Command 1000. ExtCode (when given) receives field 3 whatever the code. The result is the
  // code, or the leading number of field 2 when the code is 0.
  std::int32_t GetStatus(std::string* ExtCode = nullptr);
  // Command 1086; Param receives field 2 whatever the code.
  std::int32_t App_StatoEsecuzioneLastCmd(std::string& Param);
  // "CorvixCtl.ocx  v. " and the component's major.minor.revision.
  std::string OcxVersione() const;

 protected:
  ReportCommands() = default;
  ~ReportCommands() = default;
  virtual CommandChannel& channel() = 0;
};

// The text OcxVersione returns for a component version: major, minor and revision (the build
// number is not shown).
std::string FormatOcxVersione(const ComponentVersion& version);

}  // namespace zuv::control
