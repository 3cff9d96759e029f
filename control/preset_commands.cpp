/*
 * Turns each public preset and keyboard member into one request on the command channel. A constant
 * Member per operation pairs the dispatch id with the sub-code that opens the request. Preset
 * members go through SendPreset under command 1090 and keyboard members through SendKeyboard under
 * command 1091, while the confirmation and keyboard-type members build their request inline. The
 * helpers assemble the text fields and register the strings to fill from numbered response fields.
 * For the keyboard they also attach a range rule that Transact evaluates before sending. Every
 * member returns whatever result code Transact gives.
 */
#include "control/preset_commands.h"

#include <vector>

#include "control/command_dispids.h"
#include "control/frame.h"

namespace zuv::control {
namespace {

// Command numbers written at the head of each request; the sub-code that follows selects the
// operation within the command.
constexpr std::int16_t kPresetCommand = 1090;
constexpr std::int16_t kKeyboardCommand = 1091;

// Response fields of the value read back and of a query's second limit (1090), and of the
// keyboard information (1091).
constexpr std::int16_t kPresetValueField = 4;
// Field 5 is requested only by the two queries that return a pair: the ValoriNumerici limits and
// the Totalizzatori format.
constexpr std::int16_t kPresetSecondLimitField = 5;
constexpr std::int16_t kKeyboardInfoField = 6;

// What sets one member apart from the others of its family.
struct Member {
  // Handed to Transact; the channel reports this id as busy while the member's request is under
  // way.
  std::int32_t dispid;
  // Always the first request field; none of the constants below leave it null.
  const char* sub_code;
};

// Sub-codes are unique within command 1090, so the sub-code alone picks the preset operation; they
// run 1 to 12, then 16 to 19.
constexpr Member kWriteFlags{dispid::kPreset_Write_Flags, "1"};
constexpr Member kReadFlags{dispid::kPreset_Read_Flags, "2"};
constexpr Member kCheckFlags{dispid::kPreset_Check_Flags, "3"};
constexpr Member kWriteValoriNumerici{dispid::kPreset_Write_ValoriNumerici, "4"};
constexpr Member kReadValoriNumerici{dispid::kPreset_Read_ValoriNumerici, "5"};
constexpr Member kCheckValoriNumerici{dispid::kPreset_Check_ValoriNumerici, "6"};
constexpr Member kWriteTotalizzatori{dispid::kPreset_Write_Totalizzatori, "7"};
constexpr Member kReadTotalizzatori{dispid::kPreset_Read_Totalizzatori, "8"};
constexpr Member kCheckTotalizzatori{dispid::kPreset_Check_Totalizzatori, "9"};
constexpr Member kWriteDescrittori{dispid::kPreset_Write_Descrittori, "10"};
constexpr Member kReadDescrittori{dispid::kPreset_Read_Descrittori, "11"};
constexpr Member kCheckDescrittori{dispid::kPreset_Check_Descrittori, "12"};
constexpr Member kWriteData{dispid::kPreset_Write_Data, "16"};
constexpr Member kReadData{dispid::kPreset_Read_Data, "17"};
constexpr Member kCheckData{dispid::kPreset_Check_Data, "18"};
// Shares command 1090 with the presets but sends no Id, so its member calls Transact directly
// instead of SendPreset.
constexpr Member kConfermaWriteDescrPerAmbulante{dispid::kApp_ConfermaWriteDescrPerAmbulante, "19"};

// Keyboard sub-codes start again at 1 because they travel under command 1091, so they cannot be
// confused with preset sub-codes of the same text.
constexpr Member kWriteTastiera{dispid::kPreset_Write_Tastiera, "1"};
constexpr Member kReadTastiera{dispid::kPreset_Read_Tastiera, "2"};
constexpr Member kCheckTastiera{dispid::kPreset_Check_Tastiera, "3"};
constexpr Member kTipoTastiera{dispid::kPreset_Tipo_Tastiera, "4"};

// Command 1090: the sub-code, Id, and the trimmed value when there is one to write. first and
// second (either may be null) receive response fields 4 and 5.
std::int32_t SendPreset(CommandChannel& channel, const Member& member, std::int32_t Id, const std::string* value,
                        std::string* first = nullptr, std::string* second = nullptr) {
  // Id goes out as decimal text right after the sub-code; for example, the Totalizzatori write
  // with Id -1 starts with the fields "7", "-1".
  std::vector<std::string> fields{member.sub_code, DecimalText(Id)};
  // Only writes pass a value, and it is trimmed first, so " 12,50 " is sent as "12,50"; reads and
  // checks send just the sub-code and Id.
  if (value) fields.push_back(TrimSpaces(*value));
  std::vector<OutputField> outputs;
  // Each non-null output is paired with its response field number; the channel fills it only once
  // a response has been read.
  if (first) outputs.push_back({kPresetValueField, first});
  if (second) outputs.push_back({kPresetSecondLimitField, second});
  // Presets have no argument rule, so the request carries no check.
  return channel.Transact(
      {.dispid = member.dispid, .command = kPresetCommand, .fields = std::move(fields), .outputs = std::move(outputs)});
}

// Command 1091: the sub-code, the page, the first key and the key count, and Info unchanged when
// there is one to write; info_out (when not null) receives response field 6. The page must be
// 1 or 2 and, when count_rule, the count at most 48.
std::int32_t SendKeyboard(CommandChannel& channel, const Member& member, std::int16_t Pagina,
                          std::int16_t PosizioneKeyIniziale, std::int16_t count, bool count_rule,
                          const std::string* info_in, std::string* info_out) {
  // Page, first key and count go out in that order as decimal text, keeping their sign, so a first
  // key of -3 becomes "-3".
  std::vector<std::string> fields{member.sub_code, DecimalText(Pagina), DecimalText(PosizioneKeyIniziale),
                                  DecimalText(count)};
  // Unlike a preset value, Info is not trimmed: " K1 K2 " is sent with its spaces.
  if (info_in) fields.push_back(*info_in);
  std::vector<OutputField> outputs;
  if (info_out) outputs.push_back({kKeyboardInfoField, info_out});
  // Captures by value so that Transact can run it after its own lock and busy tests; a result
  // other than kResultDone ends the call before anything is sent.
  auto rule = [Pagina, count, count_rule]() -> std::int32_t {
    // Pages 0 and 3 fail; only 1 and 2 pass.
    if (Pagina < kFirstKeyboardPage || Pagina > kLastKeyboardPage) return kResultKeyboardOutOfRange;
    // With count_rule, 48 passes and 49 fails; a negative count passes because only the upper
    // bound is tested.
    if (count_rule && count > kMaxKeysPerRequest) return kResultKeyboardOutOfRange;
    return kResultDone;
  };
  return channel.Transact({.dispid = member.dispid,
                           .command = kKeyboardCommand,
                           .fields = std::move(fields),
                           .outputs = std::move(outputs),
                           .check = rule});
}

}  // namespace

// --- Flags ---

std::int32_t PresetCommands::Preset_Write_Flags(std::int32_t Id, const std::string& Valore) {
  // Passing &Valore as the value makes this a write; no output is registered.
  return SendPreset(channel(), kWriteFlags, Id, &Valore);
}

std::int32_t PresetCommands::Preset_Read_Flags(std::int32_t Id, std::string& Valore) {
  // No value is sent; Valore is the first output and receives response field 4.
  return SendPreset(channel(), kReadFlags, Id, nullptr, &Valore);
}

std::int32_t PresetCommands::Preset_Check_Flags(std::int32_t Id, const std::string& /*Valore*/) {
  // Valore is neither sent nor written: the request holds only sub-code 3 and Id, and only the
  // result code comes back.
  return SendPreset(channel(), kCheckFlags, Id, nullptr);
}

// --- Numeric values ---

std::int32_t PresetCommands::Preset_Write_ValoriNumerici(std::int32_t Id, const std::string& Valore) {
  return SendPreset(channel(), kWriteValoriNumerici, Id, &Valore);
}

std::int32_t PresetCommands::Preset_Read_ValoriNumerici(std::int32_t Id, std::string& Valore) {
  return SendPreset(channel(), kReadValoriNumerici, Id, nullptr, &Valore);
}

std::int32_t PresetCommands::Preset_Check_ValoriNumerici(std::int32_t Id, std::string& Minimo, std::string& Massimo) {
  // Minimo receives response field 4 and Massimo field 5.
  return SendPreset(channel(), kCheckValoriNumerici, Id, nullptr, &Minimo, &Massimo);
}

// --- Totalizers ---

std::int32_t PresetCommands::Preset_Write_Totalizzatori(std::int32_t Id, const std::string& Ammontare) {
  // Ammontare is trimmed like any preset value before it is sent.
  return SendPreset(channel(), kWriteTotalizzatori, Id, &Ammontare);
}

std::int32_t PresetCommands::Preset_Read_Totalizzatori(std::int32_t Id, std::string& Ammontare) {
  return SendPreset(channel(), kReadTotalizzatori, Id, nullptr, &Ammontare);
}

std::int32_t PresetCommands::Preset_Check_Totalizzatori(std::int32_t Id, std::string& NumDecimali,
                                                        std::string& NumDigit) {
  // NumDecimali receives response field 4 and NumDigit field 5.
  return SendPreset(channel(), kCheckTotalizzatori, Id, nullptr, &NumDecimali, &NumDigit);
}

// --- Descriptors ---

std::int32_t PresetCommands::Preset_Write_Descrittori(std::int32_t Id, const std::string& Valore) {
  return SendPreset(channel(), kWriteDescrittori, Id, &Valore);
}

std::int32_t PresetCommands::Preset_Read_Descrittori(std::int32_t Id, std::string& Valore) {
  return SendPreset(channel(), kReadDescrittori, Id, nullptr, &Valore);
}

std::int32_t PresetCommands::Preset_Check_Descrittori(std::int32_t Id, std::string& Valore) {
  // Unlike the Flags and Data checks, this check copies response field 4 into Valore.
  return SendPreset(channel(), kCheckDescrittori, Id, nullptr, &Valore);
}

// --- Dates ---

std::int32_t PresetCommands::Preset_Write_Data(std::int32_t Id, const std::string& Valore) {
  // Dates take the same trimmed-write path as the other preset values.
  return SendPreset(channel(), kWriteData, Id, &Valore);
}

std::int32_t PresetCommands::Preset_Read_Data(std::int32_t Id, std::string& Valore) {
  return SendPreset(channel(), kReadData, Id, nullptr, &Valore);
}

std::int32_t PresetCommands::Preset_Check_Data(std::int32_t Id, const std::string& /*Valore*/) {
  // As with Preset_Check_Flags, Valore is ignored and nothing is read back.
  return SendPreset(channel(), kCheckData, Id, nullptr);
}

std::int32_t PresetCommands::App_ConfermaWriteDescrPerAmbulante(const std::string& /*Info*/) {
  // Only the sub-code is sent, with no Id; Info is neither sent nor measured, so even a
  // 300-character Info raises no length error.
  return channel().Transact({.dispid = kConfermaWriteDescrPerAmbulante.dispid,
                             .command = kPresetCommand,
                             .fields = {kConfermaWriteDescrPerAmbulante.sub_code}});
}

// --- Keyboard layout ---

std::int32_t PresetCommands::Preset_Write_Tastiera(std::int16_t Pagina, std::int16_t PosizioneKeyIniziale,
                                                   std::int16_t NumeroTastiDaScrivere, const std::string& Info) {
  // count_rule is true, so more than 48 keys are refused; Info is sent unchanged and nothing is
  // read back.
  return SendKeyboard(channel(), kWriteTastiera, Pagina, PosizioneKeyIniziale, NumeroTastiDaScrivere, true, &Info,
                      nullptr);
}

std::int32_t PresetCommands::Preset_Read_Tastiera(std::int16_t Pagina, std::int16_t PosizioneKeyIniziale,
                                                  std::int16_t NumeroTastiDaLeggere, std::string& Info) {
  // Same rule as the write; response field 6 goes to Info.
  return SendKeyboard(channel(), kReadTastiera, Pagina, PosizioneKeyIniziale, NumeroTastiDaLeggere, true, nullptr,
                      &Info);
}

std::int32_t PresetCommands::Preset_Check_Tastiera(std::int16_t Pagina, std::int16_t PosizioneKeyIniziale,
                                                   std::int16_t NumeroTastiDaLeggere, std::string& Info) {
  // count_rule is false, so only the page is tested and a count of 100 is sent.
  return SendKeyboard(channel(), kCheckTastiera, Pagina, PosizioneKeyIniziale, NumeroTastiDaLeggere, false, nullptr,
                      &Info);
}

std::int32_t PresetCommands::Preset_Tipo_Tastiera(std::int16_t IdTastiera, const std::string& /*Info*/) {
  // No argument rule and no outputs: IdTastiera goes out as decimal text, so -32768 becomes
  // "-32768", and Info is left alone.
  return channel().Transact({.dispid = kTipoTastiera.dispid,
                             .command = kKeyboardCommand,
                             .fields = {kTipoTastiera.sub_code, DecimalText(IdTastiera)}});
}

}  // namespace zuv::control
