#include "service/http_service.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/temp_folder.h"

namespace zuv::service {
namespace {

std::unique_ptr<Service> BoundService(const zuv::testing::TempFolder& temp) {
  ServiceOptions options;
  options.port = 0;
  options.dataDir = (temp.path() / "data").string();
  StatusOr<std::unique_ptr<Service>> s = Service::Create(options, [](std::string*) { return nullptr; });
  EXPECT_TRUE(s.ok()) << s.status().message();
  if (!s.ok()) return nullptr;
  StatusOr<int> port = (*s)->Bind();
  EXPECT_TRUE(port.ok()) << port.status().message();
  return std::move(*s);
}

// A stop that comes before the server listens (a signal right after the start) still ends Serve:
// the service must not go on listening with its registers' threads already stopped.
TEST(ServiceStopTest, AStopBeforeServingEndsServe) {
  zuv::testing::TempFolder temp;
  std::unique_ptr<Service> s = BoundService(temp);
  ASSERT_TRUE(s);
  s->Stop();
  s->Serve();  // returns; a hang here is the fault
}

TEST(ServiceStopTest, AStopFromAnotherThreadAsServingBeginsEndsServe) {
  // The stop lands anywhere around the server's start, as a signal does.
  for (int round = 0; round < 50; ++round) {
    zuv::testing::TempFolder temp;
    std::unique_ptr<Service> s = BoundService(temp);
    ASSERT_TRUE(s);
    std::thread stopper([&] { s->Stop(); });
    s->Serve();
    stopper.join();
  }
}

}  // namespace
}  // namespace zuv::service
