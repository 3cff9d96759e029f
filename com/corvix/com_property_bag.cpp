/*
 * Reads and writes the control's saved properties. ComPropertyBag adapts a container's
 * IPropertyBag through VARIANTs. SaveToStream, StreamSize and LoadFromStream turn a
 * MemoryPropertyBag into the byte form described in the header and back. Serialize builds the
 * whole image in memory, so a save issues a single stream write, and StreamReader throws on any
 * short read.
 */
#include "com/corvix/com_property_bag.h"

#include <cstring>

#include "com/toolkit/errors.h"
#include "com/toolkit/text.h"

namespace zuv::com {
namespace {

constexpr char kMagic[4] = {'Z', 'C', 'V', 'X'};
constexpr std::uint32_t kFormat = 1;
// Far beyond any saved property; a larger length means the stream holds something else.
constexpr std::uint32_t kMaxLength = 1 << 20;

class Variant {
 public:
  Variant() { VariantInit(&v_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&v_); }
  VARIANT* get() { return &v_; }

 private:
  VARIANT v_;
};

void Put(std::string& out, const void* data, size_t size) { out.append(static_cast<const char*>(data), size); }

// Lowest byte first: 300 (0x0000012C) is written as 2C 01 00 00.
void PutU32(std::string& out, std::uint32_t value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  Put(out, bytes, 4);
}

// Length, then the bytes with no terminator: the key AppVersion becomes 0A 00 00 00 followed by
// its ten characters.
void PutText(std::string& out, const std::string& text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  Put(out, text.data(), text.size());
}

std::string Serialize(const control::MemoryPropertyBag& bag) {
  std::string out;
  Put(out, kMagic, sizeof kMagic);
  PutU32(out, kFormat);
  PutU32(out, static_cast<std::uint32_t>(bag.values.size()));
  for (const auto& [key, value] : bag.values) {
    PutText(out, key);
    if (const std::string* text = std::get_if<std::string>(&value)) {
      out.push_back('\0');
      PutText(out, *text);
    } else if (const bool* flag = std::get_if<bool>(&value)) {
      out.push_back('\1');
      out.push_back(*flag ? '\1' : '\0');
    } else {
      out.push_back('\2');
      // A negative number goes through its unsigned form: -1 is stored as FF FF FF FF, and
      // LoadFromStream casts it back to -1.
      PutU32(out, static_cast<std::uint32_t>(std::get<std::int32_t>(value)));
    }
  }
  return out;
}

class StreamReader {
 public:
  explicit StreamReader(IStream* stream) : stream_(stream) {}

  void Bytes(void* data, ULONG size) {
    ULONG read = 0;
    HRESULT hr = stream_->Read(data, size, &read);
    ThrowIfFailed(hr, "reading the control's saved properties");
    if (read != size) throw HresultError(STG_E_READFAULT, "the saved properties of the control are cut short");
  }
  std::uint32_t U32() {
    unsigned char b[4];
    Bytes(b, 4);
    // b[3] is widened to 32-bit unsigned before the shift, because as a promoted int a shift by 24
    // could reach the sign bit.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }
  std::string Text() {
    std::uint32_t size = U32();
    // The limit is checked before the string is allocated, so a damaged length cannot request a
    // huge buffer.
    if (size > kMaxLength) throw HresultError(E_FAIL, "the saved properties of the control are damaged");
    std::string text(size, '\0');
    if (size > 0) Bytes(text.data(), size);
    return text;
  }
  unsigned char Byte() {
    unsigned char b = 0;
    Bytes(&b, 1);
    return b;
  }

 private:
  IStream* stream_;
};

}  // namespace

bool ComPropertyBag::Read(const std::string& key, VARTYPE type, VARIANT* value) {
  std::wstring name = Widen(key);
  // IPropertyBag::Read takes the caller's vt as the wanted type. After a failed read the VARIANT
  // is reset, so the VariantClear of its owner meets VT_EMPTY.
  V_VT(value) = type;
  if (FAILED(bag_->Read(name.c_str(), value, log_))) {
    VariantInit(value);
    return false;
  }
  // A different type that comes back is converted in place: TimeOut stored as the text 30 reads as
  // 30, while text that is not a number gives the default.
  if (V_VT(value) != type && FAILED(VariantChangeType(value, value, 0, type))) return false;
  return true;
}

std::string ComPropertyBag::ReadText(const std::string& key, const std::string& default_value) {
  Variant v;
  return Read(key, VT_BSTR, v.get()) ? FromBstr(V_BSTR(v.get())) : default_value;
}

bool ComPropertyBag::ReadBoolean(const std::string& key, bool default_value) {
  Variant v;
  return Read(key, VT_BOOL, v.get()) ? FromVariantBool(V_BOOL(v.get())) : default_value;
}

std::int32_t ComPropertyBag::ReadLong(const std::string& key, std::int32_t default_value) {
  Variant v;
  return Read(key, VT_I4, v.get()) ? V_I4(v.get()) : default_value;
}

void ComPropertyBag::Write(const std::string& key, VARIANT* value) {
  std::wstring name = Widen(key);
  ThrowIfFailed(bag_->Write(name.c_str(), value), "saving a property of the control");
}

void ComPropertyBag::WriteText(const std::string& key, const std::string& value, const std::string& default_value) {
  // When save_all_ is false, a value equal to its default is left out of the bag, and loading it
  // later yields that default again.
  if (value == default_value && !save_all_) return;
  Variant v;
  V_VT(v.get()) = VT_BSTR;
  // The BSTR belongs to v and is freed by its VariantClear whether Write returns or throws.
  V_BSTR(v.get()) = ToBstr(value);
  Write(key, v.get());
}

void ComPropertyBag::WriteBoolean(const std::string& key, bool value, bool default_value) {
  if (value == default_value && !save_all_) return;
  Variant v;
  V_VT(v.get()) = VT_BOOL;
  V_BOOL(v.get()) = ToVariantBool(value);
  Write(key, v.get());
}

void ComPropertyBag::WriteLong(const std::string& key, std::int32_t value, std::int32_t default_value) {
  if (value == default_value && !save_all_) return;
  Variant v;
  V_VT(v.get()) = VT_I4;
  V_I4(v.get()) = value;
  Write(key, v.get());
}

void SaveToStream(const control::MemoryPropertyBag& bag, IStream* stream) {
  const std::string bytes = Serialize(bag);
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  // A write that reports success but stores fewer bytes than asked is treated as a full medium.
  if (SUCCEEDED(hr) && written != bytes.size()) hr = STG_E_MEDIUMFULL;
  ThrowIfFailed(hr, "saving the control's properties");
}

ULONGLONG StreamSize(const control::MemoryPropertyBag& bag) { return Serialize(bag).size(); }

void LoadFromStream(IStream* stream, control::MemoryPropertyBag& bag) {
  StreamReader in(stream);
  char magic[4] = {};
  in.Bytes(magic, 4);
  if (std::memcmp(magic, kMagic, 4) != 0 || in.U32() != kFormat) {
    throw HresultError(E_FAIL, "the stream holds no saved properties of the control");
  }
  const std::uint32_t count = in.U32();
  if (count > kMaxLength) throw HresultError(E_FAIL, "the saved properties of the control are damaged");
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string key = in.Text();
    switch (in.Byte()) {
      case 0:
        // Entries go into bag as soon as they are read, and a repeated key overwrites its earlier
        // value. A throw later in the loop therefore leaves the entries already read in bag.
        bag.values[key] = in.Text();
        break;
      case 1:
        bag.values[key] = in.Byte() != 0;
        break;
      case 2:
        bag.values[key] = static_cast<std::int32_t>(in.U32());
        break;
      default:
        throw HresultError(E_FAIL, "the saved properties of the control are damaged");
    }
  }
}

}  // namespace zuv::com
