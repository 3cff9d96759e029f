/*
 * Holds the class tables zuvctl can call and runs one command line against them. Run splits the
 * words at each ":" into calls and looks up each name with Registry::Find. It checks each call's
 * word count and converts every argument word before anything is invoked, so a malformed line
 * reports every fault it finds and calls nothing. Only then does it invoke the planned calls in
 * order. For each call it prints NAME=RESULT, then any reason for a False result on the error
 * stream, then one NAME.PARAM=VALUE line per written parameter. The first exception ends the line
 * with exit 1.
 */
#include "tools/zuvctl_dispatch.h"

#include <charconv>
#include <limits>
#include <ostream>

#include "common/com_error.h"

namespace zuv::tools {

namespace {

constexpr const char* kSeparator = ":";

// A parameter takes an argument word unless it is kOut, and is printed after the call unless it is
// kIn, so kInOut does both.
bool TakesWord(const Param& p) { return p.direction != Direction::kOut; }
bool IsWritten(const Param& p) { return p.direction != Direction::kIn; }

// Counts the words a call must be given: kIn and kInOut parameters only. For Answer(cmd, outstr),
// where outstr is kOut, the count is 1.
std::size_t WordCount(const Operation& op) {
  std::size_t n = 0;
  for (const Param& p : op.params) n += TakesWord(p) ? 1 : 0;
  return n;
}

// Fills a kOut slot before the call. The slot must already hold the parameter's own alternative,
// because the bound method reaches it through std::get of that type.
Value ZeroOf(ValueType type) {
  switch (type) {
    case ValueType::kBoolean:
      return false;
    case ValueType::kInteger:
      return std::int16_t{0};
    case ValueType::kLong:
      return std::int32_t{0};
    case ValueType::kString:
      break;
  }
  return std::string();
}

template <typename T>
std::optional<Value> ParseInteger(const std::string& word, std::string* why) {
  const char* first = word.data();
  const char* last = word.data() + word.size();
  const char* digits = (first != last && *first == '-') ? first + 1 : first;
  bool only_digits = digits != last;
  for (const char* p = digits; p != last; ++p) only_digits = only_digits && *p >= '0' && *p <= '9';
  long long n = 0;
  if (only_digits) {
    auto [end, ec] = std::from_chars(first, last, n);
    if (ec == std::errc() && end == last && n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max())
      return Value(std::in_place_type<T>, static_cast<T>(n));
  }
  *why = "'" + word + "' is not " + (sizeof(T) == 2 ? "an Integer" : "a Long") + " (decimal, " +
         std::to_string(std::numeric_limits<T>::min()) + " to " + std::to_string(std::numeric_limits<T>::max()) + ")";
  return std::nullopt;
}

// One call of the command line, checked and converted.
struct PlannedCall {
  // Points into the Registry's tables, so it stays valid only while the registry is not changed
  // during Run.
  const Operation* op;
  std::vector<Value> args;
};

std::string Usage(const Operation& op) { return "  usage: " + Signature(op) + "\n"; }

}  // namespace

// Checks the whole table before storing any of it, so a throw leaves the registry as it was. A
// name clashes with any operation of a table added earlier, or with an earlier entry of this same
// table.
void Registry::Add(OperationTable table) {
  const auto& ops = table.operations;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const std::string where = "zuvctl table " + table.class_name + ": " + ops[i].name;
    bool twice = Find(ops[i].name) != nullptr;
    for (std::size_t j = 0; j < i; ++j) twice = twice || ops[j].name == ops[i].name;
    if (twice) throw std::logic_error(where + " registered twice");
    for (const Param& p : ops[i].params)
      if (p.name.empty()) throw std::logic_error(where + " has an unnamed parameter");
  }
  tables_.push_back(std::move(table));
}

// Linear scan in registration order with an exact, case-sensitive match, so "flag" does not find
// "Flag".
const Operation* Registry::Find(const std::string& name) const {
  for (const OperationTable& t : tables_)
    for (const Operation& op : t.operations)
      if (op.name == name) return &op;
  return nullptr;
}

// Run asks this only after Find has failed, so an entry here never hides a real operation.
const std::string* Registry::WhyNotAnOperation(const std::string& name) const {
  for (const OperationTable& t : tables_)
    for (const auto& [word, why] : t.not_operations)
      if (word == name) return &why;
  return nullptr;
}

// Boolean words are matched exactly, so "TRUE", " 1" and "2" are refused. Numbers go through
// ParseInteger. A String is never refused.
std::optional<Value> ConvertArgument(ValueType type, const std::string& word, std::string* why) {
  switch (type) {
    case ValueType::kBoolean:
      if (word == "True" || word == "true" || word == "1" || word == "-1") return Value(true);
      if (word == "False" || word == "false" || word == "0") return Value(false);
      *why = "'" + word + "' is not a Boolean (True, False, true, false, 1, 0 or -1)";
      return std::nullopt;
    case ValueType::kInteger:
      return ParseInteger<std::int16_t>(word, why);
    case ValueType::kLong:
      return ParseInteger<std::int32_t>(word, why);
    case ValueType::kString:
      break;
  }
  return Value(word);
}

// The variant has four alternatives and the first three are tested, so the final std::get always
// finds a string.
std::string FormatValue(const Value& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
  if (const std::int16_t* i = std::get_if<std::int16_t>(&value)) return std::to_string(*i);
  if (const std::int32_t* l = std::get_if<std::int32_t>(&value)) return std::to_string(*l);
  return std::get<std::string>(value);
}

const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::kBoolean:
      return "Boolean";
    case ValueType::kInteger:
      return "Integer";
    case ValueType::kLong:
      return "Long";
    case ValueType::kString:
      break;
  }
  return "String";
}

// A kInOut parameter shows twice: marked "(in/out)" among the words and again after "writes". A
// kOut parameter shows only after "writes". For example: "Answer cmd:String -> Boolean; writes
// outstr:String".
std::string Signature(const Operation& op) {
  std::string s = op.name;
  std::string written;
  for (const Param& p : op.params) {
    std::string decl = p.name + ":" + TypeName(p.type);
    if (TakesWord(p)) s += " " + decl + (IsWritten(p) ? "(in/out)" : "");
    if (IsWritten(p)) written += (written.empty() ? "" : ", ") + decl;
  }
  if (op.result) s += std::string(" -> ") + TypeName(*op.result);
  if (!written.empty()) s += "; writes " + written;
  return s;
}

void PrintHelp(const Registry& registry, std::ostream& out) {
  out << "Usage: zuvctl CALL [ARG...] [: CALL [ARG...]]...\n"
         "Calls operations of the driver's classes in sequence, in one process, on one object of\n"
         "each class, and prints one line NAME=RESULT per call (then NAME.PARAM=VALUE for each\n"
         "parameter the call writes). Each ARG is one word:\n"
         "  Boolean  True, False, true, false, 1, 0 or -1 (true)\n"
         "  Integer  decimal, -32768 to 32767\n"
         "  Long     decimal, -2147483648 to 2147483647\n"
         "  String   the word as it is; an empty word ('') is an empty string\n"
         "The whole line is checked before the first call. Exit status: 0 every call ran (a call\n"
         "returning False included), 1 a call failed with an error, 2 the line is malformed.\n";
  for (const OperationTable& t : registry.tables()) {
    out << "\n" << t.class_name << ":\n";
    for (const Operation& op : t.operations) out << "  " << Signature(op) << "\n";
  }
}

int Run(const Registry& registry, const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  if (words.empty()) {
    err << "zuvctl: no call given\nUsage: zuvctl CALL [ARG...] [: CALL [ARG...]]...   (zuvctl --help lists the calls)\n";
    return 2;
  }
  // Help is given only when it is the sole word; "--help" with other words is looked up as an
  // operation and refused as unknown.
  if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
    PrintHelp(registry, out);
    return 0;
  }

  // Check and convert the whole line first: a malformed line calls nothing.
  std::vector<PlannedCall> plan;
  bool malformed = false;
  std::size_t i = 0;
  std::size_t position = 0;
  // The loop runs while i equals words.size() so that a trailing ":" yields one more, empty call.
  // For {"Flag","1",":"}, the first pass ends at index 2 and i becomes 3. The second pass finds
  // end == i and reports "call 2 is empty", then i becomes 4 and the loop stops.
  while (i <= words.size()) {
    std::size_t end = i;
    while (end < words.size() && words[end] != kSeparator) ++end;
    // Calls are numbered from 1, empty ones included, so the messages point at the right segment.
    ++position;
    if (end == i) {
      err << "zuvctl: call " << position << " is empty (a \":\" with no call name)\n";
      malformed = true;
    } else {
      const std::string& name = words[i];
      const Operation* op = registry.Find(name);
      std::vector<std::string> given(words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                     words.begin() + static_cast<std::ptrdiff_t>(end));
      if (!op) {
        // A word the table marks as no operation (such as a read-only property written with Let.)
        // gets the table's own explanation.
        if (const std::string* why = registry.WhyNotAnOperation(name))
          err << "zuvctl: " << name << ": " << *why << "\n";
        else
          err << "zuvctl: unknown operation '" << name << "' (zuvctl --help lists them)\n";
        malformed = true;
      } else if (given.size() != WordCount(*op)) {
        err << "zuvctl: " << name << " takes " << WordCount(*op) << " argument" << (WordCount(*op) == 1 ? "" : "s")
            << ", " << given.size() << " given\n"
            << Usage(*op);
        malformed = true;
      } else {
        // One value per parameter in declaration order, so args[k] later matches params[k] when
        // written values are printed.
        PlannedCall call{op, {}};
        std::size_t w = 0;
        for (const Param& p : op->params) {
          if (!TakesWord(p)) {
            call.args.push_back(ZeroOf(p.type));
            continue;
          }
          std::string why;
          // Argument words are used up in order, only by parameters that take one; the count check
          // above guarantees there are enough.
          std::optional<Value> v = ConvertArgument(p.type, given[w++], &why);
          if (!v) {
            err << "zuvctl: " << name << ": argument " << p.name << ": " << why << "\n" << Usage(*op);
            malformed = true;
            // After the first bad argument the rest of this call is not converted. The partial
            // call still goes into the plan, but malformed makes Run return before any call runs.
            break;
          }
          call.args.push_back(std::move(*v));
        }
        plan.push_back(std::move(call));
      }
    }
    i = end + 1;
  }
  // By this point every call of the line has been checked, so one run reports all of its faults.
  if (malformed) return 2;

  for (PlannedCall& call : plan) {
    const Operation& op = *call.op;
    std::optional<Value> result;
    try {
      result = op.invoke(call.args);
    } catch (const ComError& e) {
      // Output is flushed before writing to err so the result lines of earlier calls come out
      // ahead of the error when both streams share a terminal.
      out.flush();
      err << "zuvctl: " << op.name << " failed: " << e.what() << "\n";
      return 1;
    } catch (const std::exception& e) {
      out.flush();
      err << "zuvctl: " << op.name << " failed: " << e.what() << "\n";
      return 1;
    }
    // An operation without a result prints "NAME=" with nothing after it.
    out << op.name << "=" << (result ? FormatValue(*result) : std::string()) << "\n";
    // The reason is printed only for an operation that has one and only when the call answered a
    // bool False. The False result line itself has already been printed, and the exit status stays
    // 0.
    if (!op.false_reason.empty() && result && std::holds_alternative<bool>(*result) && !std::get<bool>(*result)) {
      out.flush();
      err << "zuvctl: " << op.name << ": " << op.false_reason << "\n";
    }
    // The bound method wrote the kOut and kInOut slots through references into call.args, so the
    // values printed here are those the call left.
    for (std::size_t k = 0; k < op.params.size(); ++k)
      if (IsWritten(op.params[k])) out << op.name << "." << op.params[k].name << "=" << FormatValue(call.args[k]) << "\n";
    out.flush();
  }
  return 0;
}

}  // namespace zuv::tools
