#pragma once
// The control's saved properties in the two forms containers use: a property bag
// (IPersistPropertyBag) and a stream (IPersistStreamInit).
#include <windows.h>
#include <oaidl.h>
#include <objidl.h>

#include "control/property_bag.h"

namespace zuv::com {

// The container's IPropertyBag as the core's PropertyBag. A value missing from the bag, or
// one that cannot be read as the wanted type, reads as its default. Values equal to their
// default are written only when save_all is set.
class ComPropertyBag final : public control::PropertyBag {
 public:
  ComPropertyBag(IPropertyBag* bag, IErrorLog* log, bool save_all) : bag_(bag), log_(log), save_all_(save_all) {}

  std::string ReadText(const std::string& key, const std::string& default_value) override;
  bool ReadBoolean(const std::string& key, bool default_value) override;
  std::int32_t ReadLong(const std::string& key, std::int32_t default_value) override;
  // A refused write throws HresultError.
  void WriteText(const std::string& key, const std::string& value, const std::string& default_value) override;
  void WriteBoolean(const std::string& key, bool value, bool default_value) override;
  void WriteLong(const std::string& key, std::int32_t value, std::int32_t default_value) override;

 private:
  bool Read(const std::string& key, VARTYPE type, VARIANT* value);
  void Write(const std::string& key, VARIANT* value);

  IPropertyBag* bag_;
  IErrorLog* log_;
  bool save_all_;
};

// Stream form: "ZCVX", a 32-bit format number (1) and entry count, then per entry the key
// (32-bit length and Windows-1252 bytes), a type byte (0 text, 1 Boolean, 2 32-bit number)
// and the value (text as length and bytes, Boolean as one byte, number as 4 bytes), all
// little-endian. Only values differing from their defaults are stored.
// Throws HresultError: the stream's own failure; STG_E_READFAULT for a stream that ends
// before its properties do; E_FAIL for a stream that is not in this form. Nothing is stored
// in the control before the whole stream was read, so a failed load keeps its properties.
void SaveToStream(const control::MemoryPropertyBag& bag, IStream* stream);
void LoadFromStream(IStream* stream, control::MemoryPropertyBag& bag);
// The bytes SaveToStream writes for bag.
ULONGLONG StreamSize(const control::MemoryPropertyBag& bag);

}  // namespace zuv::com
