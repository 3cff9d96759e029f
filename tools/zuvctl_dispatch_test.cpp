/*
 * Tests the dispatcher against Recorder, a class with one member of each shape, and then against
 * the driver's real ComSetting and IO tables. DispatchTest registers Recorder's members in a fresh
 * Registry per test, and RunLine runs one line with cleared output streams. The Recorder tests
 * cover argument conversion, value formatting, call order, written parameters, malformed lines,
 * False results, failing calls and faulty tables. The driver-table tests check help output,
 * agreement with docs/zuvctl.md and that calls reach the thread's settings.
 */
#include "tools/zuvctl_dispatch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/com_error.h"
#include "driver/device/thread_context.h"
#include "tools/zuvctl_driver_tables.h"

namespace zuv::tools {
namespace {

// A class with one operation of each shape, recording what was called.
class Recorder {
 public:
  // std::to_string on a bool prints 1 or 0, so the log shows "Flag 1" even though the output line
  // shows True.
  bool Flag(bool b) {
    log.push_back("Flag " + std::to_string(b));
    return b;
  }
  std::int16_t Short(std::int16_t v) {
    log.push_back("Short " + std::to_string(v));
    return v;
  }
  std::int32_t Long(std::int32_t v) {
    log.push_back("Long " + std::to_string(v));
    return v;
  }
  void Text(const std::string& a, const std::string& b) { log.push_back("Text [" + a + "][" + b + "]"); }
  std::string Echo(const std::string& s) { return s; }
  // outstr is a non-const reference, so Bind makes it kOut. The call takes one word and prints
  // outstr afterwards, and the result is always False.
  bool Answer(const std::string& cmd, std::string& outstr) {
    log.push_back("Answer " + cmd);
    outstr = "answer to " + cmd;
    return false;
  }
  // Logs first, so a test can see the call was reached before the ComError stopped the line.
  std::string Broken() {
    log.push_back("Broken");
    throw ComError(ErrorKind::kObjectNotSet, "no device object");
  }

  std::vector<std::string> log;
};

class DispatchTest : public ::testing::Test {
 protected:
  // Broken has no parameters, so it is bound without a name list.
  DispatchTest() {
    registry_.Add({"Recorder",
                   {Bind(rec_, "Flag", &Recorder::Flag, {"b"}), Bind(rec_, "Short", &Recorder::Short, {"v"}),
                    Bind(rec_, "Long", &Recorder::Long, {"v"}), Bind(rec_, "Text", &Recorder::Text, {"a", "b"}),
                    Bind(rec_, "Echo", &Recorder::Echo, {"s"}), Bind(rec_, "Answer", &Recorder::Answer, {"cmd", "outstr"}),
                    Bind(rec_, "Broken", &Recorder::Broken)}});
  }

  // Streams are cleared so each check sees the output of one run only.
  int RunLine(const std::vector<std::string>& words) {
    out_.str("");
    err_.str("");
    return tools::Run(registry_, words, out_, err_);
  }

  Recorder rec_;
  Registry registry_;
  std::ostringstream out_, err_;
};

TEST(ConvertArgumentTest, AcceptsAndRefusesWords) {
  struct Case {
    ValueType type;
    std::string word;
    std::optional<Value> expected;
  };
  const Case cases[] = {
      {ValueType::kBoolean, "True", true},    {ValueType::kBoolean, "true", true},
      {ValueType::kBoolean, "1", true},       {ValueType::kBoolean, "-1", true},
      {ValueType::kBoolean, "False", false},  {ValueType::kBoolean, "false", false},
      {ValueType::kBoolean, "0", false},      {ValueType::kBoolean, "TRUE", std::nullopt},
      {ValueType::kBoolean, "yes", std::nullopt}, {ValueType::kBoolean, "", std::nullopt},
      {ValueType::kBoolean, "2", std::nullopt},   {ValueType::kBoolean, " 1", std::nullopt},
      {ValueType::kInteger, "0", std::int16_t{0}},
      {ValueType::kInteger, "-32768", std::int16_t{-32768}},
      {ValueType::kInteger, "32767", std::int16_t{32767}},
      {ValueType::kInteger, "007", std::int16_t{7}},
      {ValueType::kInteger, "32768", std::nullopt},
      {ValueType::kInteger, "-32769", std::nullopt},
      {ValueType::kInteger, "99999999999999999999999", std::nullopt},
      {ValueType::kInteger, "", std::nullopt},
      {ValueType::kInteger, "-", std::nullopt},
      {ValueType::kInteger, "+1", std::nullopt},
      {ValueType::kInteger, "1 ", std::nullopt},
      {ValueType::kInteger, "1.5", std::nullopt},
      {ValueType::kInteger, "0x10", std::nullopt},
      {ValueType::kLong, "2147483647", std::int32_t{2147483647}},
      {ValueType::kLong, "-2147483648", std::int32_t{-2147483647 - 1}},
      {ValueType::kLong, "9600", std::int32_t{9600}},
      {ValueType::kLong, "2147483648", std::nullopt},
      {ValueType::kLong, "1e3", std::nullopt},
      {ValueType::kString, "", std::string()},
      {ValueType::kString, " a b ", std::string(" a b ")},
      {ValueType::kString, "caff\xE8", std::string("caff\xE8")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TypeName(c.type)) + " '" + c.word + "'");
    std::string why;
    std::optional<Value> v = ConvertArgument(c.type, c.word, &why);
    EXPECT_EQ(v, c.expected);
    // A refused word must appear quoted in the reason; for the empty word that is "''".
    if (!c.expected) {
      EXPECT_NE(why.find("'" + c.word + "'"), std::string::npos) << why;
    }
  }
}

TEST(ConvertArgumentTest, ValuesPrintAsTheirType) {
  EXPECT_EQ(FormatValue(true), "True");
  EXPECT_EQ(FormatValue(false), "False");
  EXPECT_EQ(FormatValue(std::int16_t{-1}), "-1");
  EXPECT_EQ(FormatValue(std::int32_t{115200}), "115200");
  EXPECT_EQ(FormatValue(std::string("caff\xE8 ")), "caff\xE8 ");
}

// 70000 is out of Integer range but valid as a Long. Text has no result and prints "Text=". Echo
// does not log, so six calls leave five log entries.
TEST_F(DispatchTest, CallsRunInOrderAndPrintOneLineEach) {
  EXPECT_EQ(RunLine({"Flag", "-1", ":", "Short", "-5", ":", "Text", "", "x y", ":", "Long", "70000", ":", "Flag", "False",
                 ":", "Echo", ""}),
            0);
  EXPECT_EQ(out_.str(), "Flag=True\nShort=-5\nText=\nLong=70000\nFlag=False\nEcho=\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(rec_.log, (std::vector<std::string>{"Flag 1", "Short -5", "Text [][x y]", "Long 70000", "Flag 0"}));
}

// An empty word is a valid String, so the second Answer runs with an empty cmd.
TEST_F(DispatchTest, WrittenParametersTakeNoWordAndPrintAfterTheResult) {
  EXPECT_EQ(RunLine({"Answer", "STATO", ":", "Answer", ""}), 0);
  EXPECT_EQ(out_.str(),
            "Answer=False\nAnswer.outstr=answer to STATO\n"
            "Answer=False\nAnswer.outstr=answer to \n");
}

TEST_F(DispatchTest, MalformedLineCallsNothing) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> in_message;  // what the error must name
  };
  const Case cases[] = {
      {{}, {"no call"}},
      {{"Flag", "1", ":", "Nope"}, {"unknown operation 'Nope'"}},
      {{"Flag", "1", ":", "flag", "1"}, {"'flag'"}},  // names are exact
      {{"Flag"}, {"Flag takes 1 argument, 0 given", "Flag b:Boolean -> Boolean"}},
      {{"Flag", "1", "1"}, {"Flag takes 1 argument, 2 given"}},
      {{"Answer", "x", "y"}, {"Answer takes 1 argument, 2 given", "Answer cmd:String -> Boolean; writes outstr:String"}},
      {{"Flag", "1", ":", "Short", "32768"}, {"Short: argument v: '32768' is not an Integer", "Short v:Integer"}},
      {{"Flag", "yes"}, {"Flag: argument b: 'yes' is not a Boolean"}},
      {{"Long", "1.0"}, {"'1.0' is not a Long"}},
      {{":", "Flag", "1"}, {"call 1 is empty"}},
      {{"Flag", "1", ":"}, {"call 2 is empty"}},
      {{"Flag", "1", ":", ":", "Flag", "0"}, {"call 2 is empty"}},
      {{"Nope", ":", "Flag"}, {"'Nope'", "Flag takes 1 argument"}},  // every fault is reported
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& w : c.words) line += "[" + w + "]";
    SCOPED_TRACE(line);
    // Every case exits 2 with nothing on out.
    EXPECT_EQ(RunLine(c.words), 2);
    EXPECT_EQ(out_.str(), "");
    for (const auto& m : c.in_message) EXPECT_NE(err_.str().find(m), std::string::npos) << err_.str();
  }
  // Checked once after all cases: no malformed line reached any Recorder member.
  EXPECT_TRUE(rec_.log.empty());
}

TEST_F(DispatchTest, FalseIsAResultNotAnError) {
  // Answer returns False, yet the third call still runs and the exit status is 0.
  EXPECT_EQ(RunLine({"Flag", "0", ":", "Answer", "x", ":", "Flag", "1"}), 0);
  EXPECT_EQ(rec_.log.size(), 3u);
}

TEST_F(DispatchTest, AFalseWithAKnownReasonSaysItAndAWordThatIsNoOperationSaysWhy) {
  // A separate registry, so the extra table settings do not touch the fixture's registry.
  Registry registry;
  OperationTable table{"Recorder", {Bind(rec_, "Flag", &Recorder::Flag, {"b"})}};
  table.operations[0].false_reason = "not built yet";
  table.not_operations.emplace_back("Let.Flag", "Flag is read-only");
  registry.Add(std::move(table));
  EXPECT_EQ(tools::Run(registry, {"Flag", "1", ":", "Flag", "0"}, out_, err_), 0);
  EXPECT_EQ(out_.str(), "Flag=True\nFlag=False\n");
  // Printed once, for the False call only; the True result says nothing.
  EXPECT_EQ(err_.str(), "zuvctl: Flag: not built yet\n");
  err_.str("");
  // "Let.Flag" is no operation, so the line is malformed, but the message is the table's own text.
  EXPECT_EQ(tools::Run(registry, {"Let.Flag", "1"}, out_, err_), 2);
  EXPECT_EQ(err_.str(), "zuvctl: Let.Flag: Flag is read-only\n");
}

TEST_F(DispatchTest, FailedCallStopsTheLineWithExitOne) {
  EXPECT_EQ(RunLine({"Flag", "1", ":", "Broken", ":", "Flag", "0"}), 1);
  EXPECT_EQ(out_.str(), "Flag=True\n");
  EXPECT_NE(err_.str().find("Broken failed: no device object"), std::string::npos) << err_.str();
  // Flag 0 after Broken never runs.
  EXPECT_EQ(rec_.log, (std::vector<std::string>{"Flag 1", "Broken"}));
}

TEST_F(DispatchTest, TableFaultsAreRefused) {
  // Flag is already in the fixture's registry, so a clash across tables is refused as well as one
  // within a table.
  EXPECT_THROW(registry_.Add({"Other", {Bind(rec_, "Flag", &Recorder::Flag, {"b"})}}), std::logic_error);
  Registry fresh;
  EXPECT_THROW(fresh.Add({"Twice", {Bind(rec_, "A", &Recorder::Echo, {"s"}), Bind(rec_, "A", &Recorder::Echo, {"s"})}}),
               std::logic_error);
  // Bind throws for too few or too many names, before any registry sees the entry.
  EXPECT_THROW(Bind(rec_, "Text", &Recorder::Text, {"a"}), std::logic_error);
  EXPECT_THROW(Bind(rec_, "Flag", &Recorder::Flag, {"a", "b"}), std::logic_error);
  EXPECT_THROW(fresh.Add({"Unnamed", {Bind(rec_, "Flag", &Recorder::Flag, {""})}}), std::logic_error);
}

// The real tables: both classes load, and help shows every operation with its parameters.
TEST(DriverTablesTest, HelpListsEveryOperationOfBothClasses) {
  // Class objects whose tables are loaded together the way zuvctl loads them.
  driver::Class_ComSetting settings;
  driver::Class_IO io;
  Registry registry;
  ASSERT_NO_THROW(registry.Add(ComSettingTable(settings)));
  ASSERT_NO_THROW(registry.Add(ClassIOTable(io)));
  std::ostringstream out, err;
  EXPECT_EQ(tools::Run(registry, {"--help"}, out, err), 0);
  const std::string help = out.str();
  std::size_t listed = 0;
  for (const OperationTable& t : registry.tables()) {
    EXPECT_NE(help.find("\n" + t.class_name + ":\n"), std::string::npos);
    for (const Operation& op : t.operations) {
      // Each signature must appear as a whole line of its own, with the leading indent.
      EXPECT_NE(help.find("\n  " + Signature(op) + "\n"), std::string::npos) << op.name;
      ++listed;
    }
  }
  EXPECT_EQ(listed, 64u);  // 32 operations in each interface
  EXPECT_NE(help.find("  SetComBaudRate baud:Long\n"), std::string::npos);
  EXPECT_NE(help.find("  GetDeviceDGFE_forDatesNumSco DataI:String DataF:String NumScoI:Integer NumScoF:Integer -> Boolean\n"),
            std::string::npos);
  EXPECT_NE(help.find("  DoDeviceGenericCommand cmd:String -> Boolean; writes outstr:String\n"), std::string::npos);
}

// docs/zuvctl.md lists the operations that answer False without a reason of their own, with
// the same names and kinds as the tables.
TEST(DriverTablesTest, TheDocumentListsTheOperationsThatAnswerFalse) {
  // Parses table rows of the form "| `Name` | reason |" inside the named section only. The name
  // lies between the backticks, and the reason runs from two characters past the next "|" up to "
  // |". A later "## " heading ends the section.
  std::ifstream doc(ZUV_ZUVCTL_DOC);
  ASSERT_TRUE(doc) << ZUV_ZUVCTL_DOC;
  std::set<std::pair<std::string, std::string>> listed, expected;
  bool in_section = false;
  for (std::string line; std::getline(doc, line);) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Operations that report failure in this edition";
    if (!in_section || line.rfind("| `", 0) != 0) continue;
    const std::size_t end = line.find('`', 3);
    const std::string why = line.substr(line.find('|', end) + 2);
    listed.emplace(line.substr(3, end - 3), why.substr(0, why.find(" |")));
  }
  // The expected list comes from the table code's kNoDeviceAction, each entry paired with the one
  // reason the tables use.
  for (const std::string& name : kNoDeviceAction) expected.emplace(name, "no device action for this register");
  EXPECT_EQ(listed, expected);

  // An IO operation has a false_reason exactly when it is on that list, so the document, the list
  // and the tables must all agree.
  driver::Class_IO io;
  for (const Operation& op : ClassIOTable(io).operations)
    EXPECT_EQ(!op.false_reason.empty(), expected.count({op.name, "no device action for this register"}) > 0)
        << op.name;
}

TEST(DriverTablesTest, CallsReachTheThreadSettings) {
  // The settings belong to the thread and outlive a test, so they are reset before this test and
  // again after it.
  driver::device::ThreadContext().settings = driver::SharedSettings{};
  driver::Class_ComSetting settings;
  driver::Class_IO io;
  Registry registry;
  registry.Add(ComSettingTable(settings));
  registry.Add(ClassIOTable(io));
  std::ostringstream out, err;
  EXPECT_EQ(tools::Run(registry,
                {"GetComBaudRate", ":", "SetDeviceDefaults", "d", ":", "SetComBaudRate", "19200", ":", "GetComBaudRate",
                 ":", "SetClientUSBActive", "-1", ":", "GetDeviceStatus", ":", "DoDeviceGenericCommand", "x"},
                out, err),
            0)
      << err.str();
  // The baud rate reads 0 until it is set. SetClientUSBActive with -1 answers True and sets the
  // flag. DoDeviceGenericCommand answers False with an empty outstr.
  EXPECT_EQ(out.str(),
            "GetComBaudRate=0\nSetDeviceDefaults=\nSetComBaudRate=\nGetComBaudRate=19200\nSetClientUSBActive=True\n"
            "GetDeviceStatus=-1\nDoDeviceGenericCommand=False\nDoDeviceGenericCommand.outstr=\n");
  EXPECT_TRUE(driver::device::ThreadContext().settings.ClientUSBActive);
  driver::device::ThreadContext().settings = driver::SharedSettings{};
}

}  // namespace
}  // namespace zuv::tools
