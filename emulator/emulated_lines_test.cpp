// "emu:" and "emu+save:" ports: the emulator registered as a line scheme of the port map, opened
// the way programs open ports, and a write-back that fails reaching whoever closes the line.
#include "emulator/emulated_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "emulator/register_image.h"
#include "kit/components/portak_dev.h"
#include "kit/link_endpoint.h"
#include "kit/link_open.h"
#include "kit/port_map.h"
#include "platform/message_loop.h"
#include "testing/temp_folder.h"

namespace zuv::emulator {
namespace {

namespace fs = std::filesystem;
using kit::Int;
using kit::Op;
using kit::Text;

class EmulatedLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterEmulatedLines();
    image_ = (dir_ / "register.json").string();
    std::string error;
    auto image = ParseImage(DefaultImageJson(), "built-in image", &error);
    ASSERT_TRUE(image) << error;
    ASSERT_TRUE(SaveImage(*image, image_, &error)) << error;
  }

  // Resolves with the settings "9600,N,8,1", looking variables up only in env_; the second lookup
  // always answers nothing, so env_ alone decides the target.
  std::optional<kit::PortTarget> Resolve(int port) {
    error_.clear();
    return kit::ResolvePort(
        port, "9600,N,8,1", &error_,
        [this](const std::string& name) -> std::optional<std::string> {
          auto it = env_.find(name);
          if (it == env_.end()) return std::nullopt;
          return it->second;
        },
        [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  }

  zuv::testing::TempFolder temp_;
  // Declared after temp_ so the reference binds to an already constructed folder.
  const fs::path& dir_ = temp_.path();
  std::string image_;
  std::map<std::string, std::string> env_;
  std::string error_;
};

TEST_F(EmulatedLinesTest, PortVariablesNameEmulatedRegisters) {
  env_ = {{"ZUVNOLVA_COM3", "emu:/tmp/reg.json"},
          {"ZUVNOLVA_COM4", "emu:"},
          {"ZUVNOLVA_COM5", "emu+save:state.json"},
          {"ZUVNOLVA_COM6", "emu+save:"}};
  struct Case {
    int port;
    std::string described;
  } cases[] = {
      {3, "emu:/tmp/reg.json (from ZUVNOLVA_COM3)"},
      {4, "emu:(built-in image) (from ZUVNOLVA_COM4)"},
      {5, "emu+save:state.json (from ZUVNOLVA_COM5)"},
  };
  for (const auto& c : cases) {
    auto t = Resolve(c.port);
    ASSERT_TRUE(t) << c.port << ": " << error_;
    EXPECT_EQ(t->Describe(), c.described);
  }
  // COM6 names emu+save with no file, which the scheme's check refuses with its own reason after
  // the variable.
  EXPECT_FALSE(Resolve(6));
  EXPECT_EQ(error_, "ZUVNOLVA_COM6=emu+save:: emu+save needs an image file to write back to");
}

TEST_F(EmulatedLinesTest, TheEmulatorInThisProcess) {
  // An empty argument and the saved file both answer with the same serial number, because the file
  // was saved from the built-in image.
  for (const std::string& image : {std::string(), image_}) {
    kit::PortTarget target;
    target.kind = kit::PortTarget::Kind::kScheme;
    target.scheme = "emu";
    target.argument = image;
    std::string error;
    kit::OpenedLine line = kit::OpenPortTarget(target, {}, &error);
    ASSERT_TRUE(line.stream) << error;
    EXPECT_FALSE(line.finish) << "an emu: line owes nothing at its end";
    kit::LinkEndpoint link(std::move(line.stream), line.timing);
    kit::Reply serial = link.Ask(Op::kSerialNumber, {});
    EXPECT_EQ(kit::AsText(serial.items, 1), "99QTN012");
  }

  kit::PortTarget target;
  target.kind = kit::PortTarget::Kind::kScheme;
  target.scheme = "emu";
  // The error names the path and, through origin, the variable the port came from.
  target.argument = "/nonexistent/image.json";
  target.origin = "ZUVNOLVA_COM2";
  std::string error;
  EXPECT_FALSE(kit::OpenPortTarget(target, {}, &error).stream);
  EXPECT_EQ(error, "/nonexistent/image.json: cannot be opened (port from ZUVNOLVA_COM2)");
}

// The image is written back when the line closes; when that fails, closing says so with the
// file, and the device object keeps the reason.
TEST_F(EmulatedLinesTest, AWriteBackThatFailsReachesWhoeverClosesTheLine) {
  std::string error;
  kit::OpenedLine line = OpenEmulatedLine(image_, true, {}, &error);
  ASSERT_TRUE(line.stream) << error;
  {
    kit::LinkEndpoint link(std::move(line.stream), line.timing);
    // Writes "SALVATO" to display row 1; the finish step then stops the emulator and saves, so the
    // reloaded image must show it.
    EXPECT_EQ(link.Ask(Op::kDisplayText, {Int(1), Text("SALVATO")}).code, 0);
    ASSERT_TRUE(line.finish);
    EXPECT_TRUE(line.finish(&error)) << error;
  }
  auto saved = LoadImage(image_, &error);
  ASSERT_TRUE(saved) << error;
  EXPECT_EQ(saved->display[0], "SALVATO");

  // The temporary file the save goes through cannot be made: a folder stands in its place.
  fs::create_directories(image_ + ".tmp");
  line = OpenEmulatedLine(image_, true, {}, &error);
  ASSERT_TRUE(line.stream) << error;
  error.clear();
  // Closing runs the finish step, which fails because the temporary path is a folder; the message
  // carries the "emu+save:" prefix added in OpenEmulatedLine.
  EXPECT_FALSE(kit::CloseOpenedLine(line, &error));
  EXPECT_EQ(error, "emu+save:" + image_ + ": the emulated register's state was not written back: " + image_ +
                       ".tmp: cannot be written");

  auto loop = platform::NewSystemMessageLoop();
  // The device opens through this callback, ignoring the port number, so each SetPortOpen(true)
  // starts a new saving emulated line.
  kit::PortakDev dev(*loop, [this](int, const std::string&, std::string* e) {
    return OpenEmulatedLine(image_, true, {}, e);
  });
  dev.SetPortOpen(true);
  ASSERT_TRUE(dev.PortOpen()) << dev.LastError();
  EXPECT_EQ(dev.CloseError(), "");
  dev.SetPortOpen(false);
  EXPECT_FALSE(dev.PortOpen());
  EXPECT_NE(dev.CloseError().find(image_ + ".tmp: cannot be written"), std::string::npos) << dev.CloseError();
  // The failed closing is reported through both CloseError and LastError.
  EXPECT_EQ(dev.LastError(), dev.CloseError());
  // With the folder gone, the next closing can write the image back.
  fs::remove(image_ + ".tmp");
  dev.SetPortOpen(true);
  EXPECT_EQ(dev.CloseError(), "") << "opening again forgets the failed closing";
  dev.SetPortOpen(false);
  EXPECT_EQ(dev.CloseError(), "");
}

}  // namespace
}  // namespace zuv::emulator
