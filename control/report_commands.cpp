/*
 * Builds one command-channel request per report or status command and returns what
 * CommandChannel::Transact returns. Each request names its dispatch id, command number and fields,
 * and for the status reads it also says which response field fills which caller string. Only the
 * print commands 1080 and 1070 ask the channel to follow the call method. The version text is
 * built without the channel.
 */
#include "control/report_commands.h"

#include "control/component_version.h"
#include "control/dispids.h"

namespace zuv::control {

std::int32_t ReportCommands::App_CleanRapporto() {
  return channel().Transact({.dispid = dispid::kApp_CleanRapporto, .command = 1081, .fields = {}});
}

std::int32_t ReportCommands::StampaRapportoZ(const std::string& TipoRapporto) {
  return channel().Transact({.dispid = dispid::kStampaRapportoZ,
                             .command = 1080,
                             .fields = {TipoRapporto},
                             .follows_call_method = true});
}

std::int32_t ReportCommands::StampaRapportoX(const std::string& TipoRapporto) {
  return channel().Transact({.dispid = dispid::kStampaRapportoX,
                             .command = 1070,
                             .fields = {TipoRapporto},
                             .follows_call_method = true});
}

// Returns 2 without touching channel(), so no frame goes out, even while the device is locked.
std::int32_t ReportCommands::StampaRapporti(const std::string&) { return 2; }

std::int32_t ReportCommands::App_GetStatus(std::string& Info_A, std::string& Info_B, std::string& Info_C) {
  // The outputs are emptied before sending, yet a busy refusal (-5) leaves them as they were, so
  // that check comes before the clearing.
  return channel().Transact({.dispid = dispid::kApp_GetStatus,
                             .command = 1033,
                             .fields = {},
                             .outputs = {{2, &Info_A}, {3, &Info_B}, {4, &Info_C}},
                             .clear_outputs_first = true});
}

std::int32_t ReportCommands::GetStatus(std::string* ExtCode) {
  std::vector<OutputField> outputs;
  // Without ExtCode nothing is read but the result. With a code of 0, a field 2 of " 9 " gives the
  // result 9.
  if (ExtCode) outputs.push_back({3, ExtCode});
  return channel().Transact({.dispid = dispid::kGetStatus,
                             .command = 1000,
                             .fields = {},
                             .outputs = std::move(outputs),
                             .value_from_field2 = true});
}

std::int32_t ReportCommands::App_StatoEsecuzioneLastCmd(std::string& Param) {
  return channel().Transact(
      {.dispid = dispid::kApp_StatoEsecuzioneLastCmd, .command = 1086, .fields = {}, .outputs = {{2, &Param}}});
}

std::string FormatOcxVersione(const ComponentVersion& version) {
  return "CorvixCtl.ocx  v. " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.revision);
}

std::string ReportCommands::OcxVersione() const { return FormatOcxVersione(OwnComponentVersion()); }

}  // namespace zuv::control
