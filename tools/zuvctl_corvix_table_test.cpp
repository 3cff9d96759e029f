// zuvctl's CorvixCtl table against the control's dispatch table: every member reachable, under
// its published name, in dispatch-table order.
#include "tools/zuvctl_corvix_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "control/corvix_members.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_message_loop.h"

namespace zuv::tools {
namespace {

// Every property shows up twice in the expected list, its read name and then its Let. name,
// matching the order the table is required to keep.
TEST(ZuvctlCorvixTableTest, EveryMemberOfTheDispatchTableInItsOrder) {
  platform::FakeClock clock;
  platform::FakeMessageLoop loop(clock);
  // CorvixSession creates the control on the calling thread's message loop, so the fake loop must
  // be made current first.
  platform::ScopedCurrentMessageLoop current(loop);
  CorvixSession session;
  OperationTable table = CorvixTable(session);

  std::vector<std::string> expected;
  for (const control::DispatchMember& m : control::kCorvixCtlDispatch) {
    expected.push_back("Corvix." + std::string(m.name));
    if (m.kind == control::MemberKind::kProperty) expected.push_back("Corvix.Let." + std::string(m.name));
  }
  std::vector<std::string> names;
  for (const Operation& op : table.operations) names.push_back(op.name);
  EXPECT_EQ(names, expected);

  Registry registry;
  // Add refuses duplicate names and unnamed parameters, so this also checks the table is well
  // formed.
  EXPECT_NO_THROW(registry.Add(std::move(table)));
}

TEST(ZuvctlCorvixTableTest, PropertiesReadAndWriteTheControl) {
  platform::FakeClock clock;
  platform::FakeMessageLoop loop(clock);
  platform::ScopedCurrentMessageLoop current(loop);
  CorvixSession session;
  Registry registry;
  registry.Add(CorvixTable(session));
  std::ostringstream out, err;
  const std::vector<std::string> line = {
      "Corvix.TimeOut", ":", "Corvix.Let.TimeOut", "7999", ":", "Corvix.TimeOut", ":", "Corvix.Let.TimeOut", "12000",
      ":", "Corvix.TimeOut", ":", "Corvix.Let.AppVersion", "X 1", ":", "Corvix.AppVersion", ":", "Corvix.BinaryMode",
      ":", "Corvix.StampaRapporti", "10", ":", "Corvix.OcxVersione"};
  // Setting TimeOut to 7999 leaves it reading 8000, while 12000 is taken as given; AppVersion
  // reads back what was written.
  EXPECT_EQ(tools::Run(registry, line, out, err), 0) << err.str();
  const std::string text = out.str();
  const std::string expected =
      "Corvix.TimeOut=8000\nCorvix.Let.TimeOut=\nCorvix.TimeOut=8000\nCorvix.Let.TimeOut=\nCorvix.TimeOut=12000\n"
      "Corvix.Let.AppVersion=\nCorvix.AppVersion=X 1\nCorvix.BinaryMode=False\nCorvix.StampaRapporti=2\n"
      "Corvix.OcxVersione=CorvixCtl.ocx  v. ";
  // Only the text up to "v. " is compared; what follows is not pinned.
  EXPECT_EQ(text.substr(0, expected.size()), expected);
}

}  // namespace
}  // namespace zuv::tools
