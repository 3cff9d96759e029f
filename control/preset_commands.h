#pragma once
// Preset and keyboard commands of CorvixCtl: read, write and query the limits of the
// register's presets (descriptors, totalizers, numeric values, dates, flags), confirm the
// descriptor write of the itinerant-vendor configuration, and read, write and query the
// keyboard layout.
//
// Every preset member is command 1090 and every keyboard member command 1091; the first field
// is the member's sub-code, then its numbers as decimal text ("-" for negatives, no spaces) and
// the value to write without its leading and trailing spaces (the keyboard Info of
// Preset_Write_Tastiera goes unchanged). Each member is one synchronous transaction of the
// command channel, whatever the call method, and returns the register's result code
// (kResultBusy, kResultRefused and kResultNoResponse as the channel gives them).
//
// Output parameters receive their response field's text unchanged once a response has been
// read, whatever its result code ("" for an absent field); when no response is read (busy,
// refused, no response, argument rule) they keep their values. Parameters passed as const are
// never written, even where the register returns something.
//
// Every member throws ComError(kInvalidArgument) before anything is sent when a value or Info
// to send is longer than 223 characters, and otherwise as CommandChannel::Transact.
//
// Like every command family this is a base class of CorvixCtl, which provides channel().
#include <cstdint>
#include <string>

#include "control/command_channel.h"

namespace zuv::control {

// Keyboard members: Pagina or the key count is out of range; nothing was sent.
inline constexpr std::int32_t kResultKeyboardOutOfRange = 3;

// The keyboard pages and the most keys one keyboard request reads or writes.
inline constexpr std::int16_t kFirstKeyboardPage = 1;
inline constexpr std::int16_t kLastKeyboardPage = 2;
inline constexpr std::int16_t kMaxKeysPerRequest = 48;

class PresetCommands {
 public:
  // --- Presets, command 1090. Id is sent after the sub-code; writes add the value trimmed;
  // reads store response field 4 (and a query's second limit, field 5). ---
  // Flags: sub-codes "1" write, "2" read, "3" check (Valore is never written).
  std::int32_t Preset_Write_Flags(std::int32_t Id, const std::string& Valore);
  std::int32_t Preset_Read_Flags(std::int32_t Id, std::string& Valore);
  std::int32_t Preset_Check_Flags(std::int32_t Id, const std::string& Valore);
  // Numeric values: "4" write, "5" read, "6" limits (field 4 Minimo, field 5 Massimo).
  std::int32_t Preset_Write_ValoriNumerici(std::int32_t Id, const std::string& Valore);
  std::int32_t Preset_Read_ValoriNumerici(std::int32_t Id, std::string& Valore);
  std::int32_t Preset_Check_ValoriNumerici(std::int32_t Id, std::string& Minimo, std::string& Massimo);
  // Totalizers: "7" write, "8" read, "9" format (field 4 decimals, field 5 digits).
  std::int32_t Preset_Write_Totalizzatori(std::int32_t Id, const std::string& Ammontare);
  std::int32_t Preset_Read_Totalizzatori(std::int32_t Id, std::string& Ammontare);
  std::int32_t Preset_Check_Totalizzatori(std::int32_t Id, std::string& NumDecimali, std::string& NumDigit);
  // Descriptors: "10" write, "11" read, "12" check (field 4 to Valore).
  std::int32_t Preset_Write_Descrittori(std::int32_t Id, const std::string& Valore);
  std::int32_t Preset_Read_Descrittori(std::int32_t Id, std::string& Valore);
  std::int32_t Preset_Check_Descrittori(std::int32_t Id, std::string& Valore);
  // Dates: "16" write, "17" read, "18" check (Valore is never written).
  std::int32_t Preset_Write_Data(std::int32_t Id, const std::string& Valore);
  std::int32_t Preset_Read_Data(std::int32_t Id, std::string& Valore);
  std::int32_t Preset_Check_Data(std::int32_t Id, const std::string& Valore);
  // Sub-code "19" alone; Info is accepted and not sent.
  std::int32_t App_ConfermaWriteDescrPerAmbulante(const std::string& Info);

  // --- Keyboard layout, command 1091 ---
  // The argument rule is applied after the lock and busy test: Pagina outside 1..2, or (for
  // write and read) a key count above 48, returns kResultKeyboardOutOfRange at once. A
  // negative count passes to the register.
  // Sub-code "1": Pagina, PosizioneKeyIniziale, NumeroTastiDaScrivere, Info unchanged.
  std::int32_t Preset_Write_Tastiera(std::int16_t Pagina, std::int16_t PosizioneKeyIniziale,
                                     std::int16_t NumeroTastiDaScrivere, const std::string& Info);
  // Sub-code "2": Pagina, PosizioneKeyIniziale, NumeroTastiDaLeggere; field 6 to Info.
  std::int32_t Preset_Read_Tastiera(std::int16_t Pagina, std::int16_t PosizioneKeyIniziale,
                                    std::int16_t NumeroTastiDaLeggere, std::string& Info);
  // Sub-code "3", as Preset_Read_Tastiera but with no rule on the key count.
  std::int32_t Preset_Check_Tastiera(std::int16_t Pagina, std::int16_t PosizioneKeyIniziale,
                                     std::int16_t NumeroTastiDaLeggere, std::string& Info);
  // Sub-code "4": IdTastiera. Info is accepted and never written.
  std::int32_t Preset_Tipo_Tastiera(std::int16_t IdTastiera, const std::string& Info);

 protected:
  PresetCommands() = default;
  ~PresetCommands() = default;
  virtual CommandChannel& channel() = 0;
};

}  // namespace zuv::control
