/*
 * Each command family is one X-macro table expanded twice: once into an inline constexpr int32
 * constant per row inside namespace dispid, and once into a DispatchMember array built from the
 * row's stringized name, id and kind. Because a member's name, id and kind are written only once,
 * the constant and the dispatch row cannot drift apart. Both expansion helpers are undefined at
 * the end, so only the two table macros remain visible to includers.
 */
#pragma once
// Dispatch identifiers of CorvixCtl's sales, payment, preset and keyboard members, in the form
// of dispids.h: each X(name, id, kind) row names a member exactly as published, and
// dispid::k<name> is its identifier. kSalesCommandMembers and kPresetCommandMembers are the
// rows that CorvixCtl's dispatch interface adds to kCorvixCtlMembers.
#include "control/dispids.h"

namespace zuv::control {

// Rows are in listing order, not id order: App_CambioMerce (0x60030021) comes before
// App_AnnulloCambioMerce (0x60030020). The arrays built from this table keep that order, so a
// lookup by id cannot assume sorted rows.
#define ZUV_SALES_COMMAND_MEMBERS(X)                      \
  /* Sale lines */                                        \
  X(App_Vendita, 0x6003001d, kMethod)                     \
  X(App_AnnulloVendita, 0x6003001f, kMethod)              \
  X(App_CambioMerce, 0x60030021, kMethod)                 \
  X(App_AnnulloCambioMerce, 0x60030020, kMethod)          \
  X(App_VenditaA, 0x60030048, kMethod)                    \
  X(App_AnnulloVenditaA, 0x60030054, kMethod)             \
  X(App_CambioMerceA, 0x6003004e, kMethod)                \
  X(App_AnnulloCambioMerceA, 0x6003005a, kMethod)         \
  /* Receipt, payments and the rest of a sale */          \
  X(App_AperturaScontrino, 0x6003001c, kMethod)           \
  X(App_AperturaScontrinoA, 0x60030042, kMethod)          \
  X(App_ScontoMaggiorazione, 0x60030024, kMethod)         \
  X(App_AnnulloScontoMaggiorazione, 0x60030023, kMethod)  \
  X(App_Correzione, 0x60030027, kMethod)                  \
  X(App_SubTotale, 0x60030028, kMethod)                   \
  X(App_AperturaCassetto, 0x6003002a, kMethod)            \
  X(App_Pagamento, 0x6003001e, kMethod)                   \
  X(App_PagamentoContoCliente, 0x60030035, kMethod)       \
  X(App_AnnulloPagamento, 0x60030022, kMethod)            \
  X(App_AnnulloPagamentoContoCliente, 0x60030036, kMethod) \
  X(App_CodiceFiscale, 0x60030029, kMethod)               \
  X(App_ScontrinoMultiplo, 0x60030031, kMethod)           \
  X(App_Operatore, 0x60030034, kMethod)                   \
  X(App_RestartAnomaliaCarta, 0x60030030, kMethod)

// Like the sales table, every row here is kMethod. A new row needs a name that is unique across
// both tables, because each row becomes a dispid::k<name> constant in the same namespace and a
// repeated name would be a redefinition.
#define ZUV_PRESET_COMMAND_MEMBERS(X)                       \
  /* Presets (command 1090) */                              \
  X(Preset_Write_Flags, 0x6003000e, kMethod)                \
  X(Preset_Read_Flags, 0x6003000d, kMethod)                 \
  X(Preset_Check_Flags, 0x6003000c, kMethod)                \
  X(Preset_Write_ValoriNumerici, 0x60030017, kMethod)       \
  X(Preset_Read_ValoriNumerici, 0x60030016, kMethod)        \
  X(Preset_Check_ValoriNumerici, 0x60030015, kMethod)       \
  X(Preset_Write_Totalizzatori, 0x60030013, kMethod)        \
  X(Preset_Read_Totalizzatori, 0x60030014, kMethod)         \
  X(Preset_Check_Totalizzatori, 0x60030012, kMethod)        \
  X(Preset_Write_Descrittori, 0x60030011, kMethod)          \
  X(Preset_Read_Descrittori, 0x60030010, kMethod)           \
  X(Preset_Check_Descrittori, 0x6003000f, kMethod)          \
  X(Preset_Write_Data, 0x6003002b, kMethod)                 \
  X(Preset_Read_Data, 0x6003002c, kMethod)                  \
  X(Preset_Check_Data, 0x6003002d, kMethod)                 \
  X(App_ConfermaWriteDescrPerAmbulante, 0x60030032, kMethod) \
  /* Keyboard layout (command 1091) */                      \
  X(Preset_Write_Tastiera, 0x6003001a, kMethod)             \
  X(Preset_Read_Tastiera, 0x60030019, kMethod)              \
  X(Preset_Check_Tastiera, 0x60030018, kMethod)             \
  X(Preset_Tipo_Tastiera, 0x60030033, kMethod)

// The kind argument is ignored here, and the name is token-pasted, so the row App_Vendita becomes
// dispid::kApp_Vendita with the value 0x6003001d.
#define ZUV_COMMAND_DISPID_CONSTANT(name, id, kind) inline constexpr std::int32_t k##name = id;
// #name turns the row's name into the string stored in the dispatch row, and MemberKind::kind
// turns kMethod into MemberKind::kMethod. The trailing comma lets the expansion sit directly
// inside a brace initializer.
#define ZUV_COMMAND_DISPID_ROW(name, id, kind) DispatchMember{#name, id, MemberKind::kind},

namespace dispid {
// Inline constexpr lets every translation unit that includes this header share one definition of
// each constant.
ZUV_SALES_COMMAND_MEMBERS(ZUV_COMMAND_DISPID_CONSTANT)
ZUV_PRESET_COMMAND_MEMBERS(ZUV_COMMAND_DISPID_CONSTANT)
}  // namespace dispid

// The array bounds are deduced from the tables: kSalesCommandMembers has 23 entries and
// kPresetCommandMembers has 20. Adding a row grows the array with no other edit.
inline constexpr DispatchMember kSalesCommandMembers[] = {ZUV_SALES_COMMAND_MEMBERS(ZUV_COMMAND_DISPID_ROW)};
inline constexpr DispatchMember kPresetCommandMembers[] = {ZUV_PRESET_COMMAND_MEMBERS(ZUV_COMMAND_DISPID_ROW)};

#undef ZUV_COMMAND_DISPID_CONSTANT
#undef ZUV_COMMAND_DISPID_ROW

}  // namespace zuv::control
