#pragma once
// The command-line dispatcher of zuvctl: tables of operations, one per class, each entry with
// its name, its parameters and a function that calls it on one object. A command line is a
// sequence of calls separated by ":" words; the whole line is checked before the first call.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zuv::tools {

// Value types at the interfaces: Boolean (16-bit on COM), Integer (16-bit), Long (32-bit),
// String (bytes as stored, Windows-1252 data).
enum class ValueType { kBoolean, kInteger, kLong, kString };
using Value = std::variant<bool, std::int16_t, std::int32_t, std::string>;

// kIn takes one argument word; kOut takes none and is printed after the call; kInOut takes a
// word and is printed after the call.
enum class Direction { kIn, kOut, kInOut };

struct Param {
  std::string name;
  ValueType type;
  Direction direction = Direction::kIn;
};

struct Operation {
  std::string name;
  std::vector<Param> params;
  std::optional<ValueType> result;  // none for an operation without result
  // Calls the operation. args holds one value per parameter, in order; the call writes the
  // kOut/kInOut slots. Returns the result (nothing when the operation has none). May throw
  // ComError for a failed call.
  std::function<std::optional<Value>(std::vector<Value>& args)> invoke;
  // Why the operation answers False, where the driver gives no reason of its own (a procedure
  // not built yet): printed on standard error as "zuvctl: NAME: REASON" after a False result.
  std::string false_reason;
};

struct OperationTable {
  std::string class_name;
  std::vector<Operation> operations;
  // Words that name no operation but look like one of this class (a read-only property
  // written), each with what to tell the user instead of "unknown operation".
  std::vector<std::pair<std::string, std::string>> not_operations = {};
};

class Registry {
 public:
  // Adds a class's table. Throws std::logic_error for an operation name already registered
  // or a parameter without name: a fault of the tables, not of the command line.
  void Add(OperationTable table);
  const Operation* Find(const std::string& name) const;
  const std::vector<OperationTable>& tables() const { return tables_; }
  // What a table says about a word that names no operation (OperationTable::not_operations),
  // or null.
  const std::string* WhyNotAnOperation(const std::string& name) const;

 private:
  std::vector<OperationTable> tables_;
};

// Converts one argument word. Boolean: True/False, true/false, 1/0, -1 (true). Integer and
// Long: decimal with an optional leading "-", within the type's range. String: the word as it
// is (an empty word is an empty string). On failure returns nothing and sets *why.
std::optional<Value> ConvertArgument(ValueType type, const std::string& word, std::string* why);

// Boolean as True/False, numbers in decimal, strings unchanged.
std::string FormatValue(const Value& value);

const char* TypeName(ValueType type);

// "Name param:Type ... [-> Type]", the way --help and the error messages show an operation.
std::string Signature(const Operation& op);

void PrintHelp(const Registry& registry, std::ostream& out);

// Runs a command line (the words after the program name). Exit codes: 0 every call ran (a
// call returning false included); 1 a call failed with an error, after which nothing more is
// called; 2 the line is malformed (unknown operation, wrong argument count, an argument that
// does not convert), in which case nothing is called at all.
int Run(const Registry& registry, const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

// ---------------------------------------------------------------------------------------
// Building table entries from member functions: the parameter and result types come from the
// signature. A parameter by value or const reference is kIn; by non-const reference kOut.

namespace binding {

template <typename T>
struct TypeOf;
template <>
struct TypeOf<bool> {
  static constexpr ValueType value = ValueType::kBoolean;
};
template <>
struct TypeOf<std::int16_t> {
  static constexpr ValueType value = ValueType::kInteger;
};
template <>
struct TypeOf<std::int32_t> {
  static constexpr ValueType value = ValueType::kLong;
};
template <>
struct TypeOf<std::string> {
  static constexpr ValueType value = ValueType::kString;
};

template <typename A>
using Bare = std::remove_cvref_t<A>;

template <typename A>
constexpr Direction DirectionOf() {
  return std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>> ? Direction::kOut
                                                                                        : Direction::kIn;
}

template <typename C, typename R, typename... A, std::size_t... I>
std::optional<Value> Call(C& object, R (C::*method)(A...), std::vector<Value>& args, std::index_sequence<I...>) {
  if constexpr (std::is_void_v<R>) {
    (object.*method)(std::get<Bare<A>>(args[I])...);
    return std::nullopt;
  } else {
    return Value(std::in_place_type<R>, (object.*method)(std::get<Bare<A>>(args[I])...));
  }
}

}  // namespace binding

// Bind(object, "Name", &Class::Name, {"param1", "param2"}): one table entry calling
// object.Name. The object must outlive the table. Throws std::logic_error when the number of
// names differs from the number of parameters.
template <typename C, typename R, typename... A>
Operation Bind(C& object, std::string name, R (C::*method)(A...), std::vector<std::string> param_names = {}) {
  Operation op;
  op.name = std::move(name);
  if (param_names.size() != sizeof...(A))
    throw std::logic_error("zuvctl table: " + op.name + " names " + std::to_string(param_names.size()) +
                           " parameters, the method has " + std::to_string(sizeof...(A)));
  std::size_t i = 0;
  ((op.params.push_back({param_names[i], binding::TypeOf<binding::Bare<A>>::value, binding::DirectionOf<A>()}), ++i),
   ...);
  if constexpr (!std::is_void_v<R>) op.result = binding::TypeOf<R>::value;
  op.invoke = [&object, method](std::vector<Value>& args) {
    return binding::Call(object, method, args, std::index_sequence_for<A...>{});
  };
  return op;
}

}  // namespace zuv::tools
