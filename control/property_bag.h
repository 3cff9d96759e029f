#pragma once
// The host's store of a control's saved properties, and an in-memory one. The Windows COM
// layer adapts the container's property bag to this interface.
#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "common/com_error.h"

namespace zuv::control {

class PropertyBag {
 public:
  virtual ~PropertyBag() = default;
  // The stored value of key, or default_value when key is missing.
  virtual std::string ReadText(const std::string& key, const std::string& default_value) = 0;
  virtual bool ReadBoolean(const std::string& key, bool default_value) = 0;
  virtual std::int32_t ReadLong(const std::string& key, std::int32_t default_value) = 0;
  // Stores value under key; a value equal to default_value need not be stored.
  virtual void WriteText(const std::string& key, const std::string& value, const std::string& default_value) = 0;
  virtual void WriteBoolean(const std::string& key, bool value, bool default_value) = 0;
  virtual void WriteLong(const std::string& key, std::int32_t value, std::int32_t default_value) = 0;
};

// Keeps the values in memory; a value equal to its default is not stored (its key is removed).
class MemoryPropertyBag final : public PropertyBag {
 public:
  using Value = std::variant<std::string, bool, std::int32_t>;

  std::string ReadText(const std::string& key, const std::string& default_value) override {
    return Read<std::string>(key, default_value);
  }
  bool ReadBoolean(const std::string& key, bool default_value) override { return Read<bool>(key, default_value); }
  std::int32_t ReadLong(const std::string& key, std::int32_t default_value) override {
    return Read<std::int32_t>(key, default_value);
  }
  void WriteText(const std::string& key, const std::string& value, const std::string& default_value) override {
    Write<std::string>(key, value, default_value);
  }
  void WriteBoolean(const std::string& key, bool value, bool default_value) override {
    Write<bool>(key, value, default_value);
  }
  void WriteLong(const std::string& key, std::int32_t value, std::int32_t default_value) override {
    Write<std::int32_t>(key, value, default_value);
  }

  // The stored values by key, as written.
  std::map<std::string, Value> values;

 private:
  template <typename T>
  T Read(const std::string& key, const T& default_value) const {
    auto it = values.find(key);
    if (it == values.end()) return default_value;
    if (const T* value = std::get_if<T>(&it->second)) return *value;
    throw ComError(ErrorKind::kTypeMismatch, "the saved property \"" + key + "\" holds a value of another type");
  }

  template <typename T>
  void Write(const std::string& key, const T& value, const T& default_value) {
    if (value == default_value) {
      values.erase(key);
    } else {
      values[key] = value;
    }
  }
};

}  // namespace zuv::control
