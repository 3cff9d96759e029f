/*
 * Builds the table tests' fixture. The constructor presets the serial settings and file paths, and
 * an image in which departments, PLUs and payments have size zero. Start later builds the emulated
 * register from image_ and loads the host window on it, so tests adjust image_ before calling
 * Start.
 */
#include "driver/tables/testing/table_fixture.h"

namespace zuv::driver::device::testing {

TableFixture::TableFixture() : loop_(platform::NewSystemMessageLoop()) {
  SharedSettings& s = host_.settings;
  s.ComPort = 1;
  s.ComBaudRate = 9600;
  s.ComParity = "N";
  s.ComDataBit = 8;
  s.ComStopBit = 1;
  s.ErrorFilePath = "SRW_ERR.TXT";
  s.ArticlesDataFilePath = "art.txt";
  image_.departments.size = 0;
  image_.plus.size = 0;
  image_.articles.size = 100;
  image_.vat_rates.size = 4;
  image_.payments.size = 0;
}

void TableFixture::Start(emulator::ServerOptions options, kit::LinkTiming timing) {
  reg_ = std::make_unique<kit::testing::TestRegister>(image_, options);
  host_.Load(*loop_, reg_->Opener(0, timing));
}

}  // namespace zuv::driver::device::testing
