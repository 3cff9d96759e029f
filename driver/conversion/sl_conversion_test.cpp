// The six procedures on the machine's files.
#include "driver/conversion/sl_conversion.h"
#include "driver/conversion/sl_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace zuv::driver {
namespace {

namespace fs = std::filesystem;

// Each test runs the public procedures on the real disk through platform::DiskFiles inside one
// temporary folder, and reads the results back by name from that folder.
class SlConversionFilesTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return temp_.Path(name); }
  void Write(const char* name, const std::string& bytes) const { temp_.Write(name, bytes); }
  std::string Read(const char* name) const { return temp_.Read(name); }
  // Looks at the folder directly, so a procedure that must leave no output can be seen to have
  // created none.
  bool Exists(const char* name) const { return fs::exists(dir_ / name); }

  zuv::testing::TempFolder temp_;
  // Must stay declared after temp_: members are initialised in declaration order, so temp_ exists
  // before dir_ binds to its path.
  const fs::path& dir_ = temp_.path();
};

// A department record: quantity 12,000 becomes Q12.000, amount 45,60 becomes V4560 in cents, index
// 3 becomes N3 and the description is copied. The first run truncates and the second appends, so
// the same line appears twice.
TEST_F(SlConversionFilesTest, DumpWritesCrLfLinesAndAppends) {
  Write("in.txt",
        "DataCode|DataDescription|Description|Quantity|Sold|Index\r\n"
        "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3\r\n");
  ASSERT_TRUE(Convert_SL_Dump_Departments_To_Varnholt(platform::DiskFiles(), Path("in.txt"), Path("out.txt"), false));
  ASSERT_TRUE(Convert_SL_Dump_Departments_To_Varnholt(platform::DiskFiles(), Path("in.txt"), Path("out.txt"), true));
  EXPECT_EQ(Read("out.txt"),
            "RDUM,@R,N3,:SURGELATI,Q12.000,V4560,E,A1;\r\n"
            "RDUM,@R,N3,:SURGELATI,Q12.000,V4560,E,A1;\r\n");
  // Lines ended by CR alone. The 43 line has six fields and the 42 line five, so each table takes
  // only its own kind and passes over the other.
  Write("in.txt", "43|TOT. PLU_INT N.1|A|1,000|1,00|1\r42|TOT. PLU_BCR |1,000|1,00|8\r");
  EXPECT_TRUE(Convert_SL_Dump_InternalPlu_To_Varnholt(platform::DiskFiles(), Path("in.txt"), Path("out.txt"), false));
  EXPECT_EQ(Read("out.txt"), "RDUM,@P,N1,:A,Q1.000,V100,E,A1;\r\n");
  // The article's N is its running number, 1 here, not its barcode 8.
  EXPECT_TRUE(Convert_SL_Dump_Articles_To_Varnholt(platform::DiskFiles(), Path("in.txt"), Path("out.txt"), false));
  EXPECT_EQ(Read("out.txt"), "RDUM,@B,N1,C8,Q1.000,V100,B1,E,A1;\r\n");
}

// out.txt already holds a line, so the expected contents show that a load conversion replaces the
// file rather than appending to it.
TEST_F(SlConversionFilesTest, LoadCreatesTheFileAnew) {
  Write("out.txt", "old\r\n");
  Write("in.txt", "LOAD,@P,C12,:PANE,P250;\n");
  // C12 gives PLU 12 and P250 gives the price 2,50 with a decimal comma; the levels and the VAT
  // code that are not given come out as 0.
  EXPECT_TRUE(Convert_SL_Load_InternalPlu_To_Varnholt(platform::DiskFiles(), Path("in.txt"), Path("out.txt")));
  EXPECT_EQ(Read("out.txt"), "Plu|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode\r\n12|PANE|2,50|0|0|0\r\n");
  Write("in.txt", "LOAD,@R,N5,:FRUTTA;VERDURA,P100,V1,G2;\r\n");
  // The ';' inside the description does not reach the load file, and V1 and G2 fill VatCode and
  // Group.
  EXPECT_TRUE(Convert_SL_Load_Department_To_Varnholt(platform::DiskFiles(), Path("in.txt"), Path("out.txt")));
  EXPECT_EQ(Read("out.txt"),
            "Department|Description|PriceLevel1|PriceLevel2|PriceLevel3|VatCode|Group\r\n"
            "5|FRUTTAVERDURA|1,00|0|0|1|2\r\n");
  Write("in.txt", "LOAD,@B,C8001234567890,:PASTA;,P129,R3;\r\n");
  // The thirteen-digit barcode comes out with BarcodeType 1, and R3 comes out as Department 3.
  EXPECT_TRUE(Convert_SL_Load_Articles_To_Varnholt(platform::DiskFiles(), Path("in.txt"), Path("out.txt")));
  EXPECT_EQ(Read("out.txt"),
            "Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem\r\n"
            "8001234567890|1|PASTA|3|1,29|0|0|0\r\n");
}

// A missing path, an empty path and a folder all fail as input, and no output file may appear in
// any case, whether or not append was asked.
TEST_F(SlConversionFilesTest, MissingInputGivesFalseAndNoOutput) {
  EXPECT_FALSE(Convert_SL_Dump_Articles_To_Varnholt(platform::DiskFiles(), Path("none.txt"), Path("out1.txt"), false));
  EXPECT_FALSE(Convert_SL_Dump_Departments_To_Varnholt(platform::DiskFiles(), Path("none.txt"), Path("out2.txt"), true));
  EXPECT_FALSE(Convert_SL_Load_Articles_To_Varnholt(platform::DiskFiles(), Path("none.txt"), Path("out3.txt")));
  EXPECT_FALSE(Convert_SL_Load_InternalPlu_To_Varnholt(platform::DiskFiles(), "", Path("out4.txt")));
  EXPECT_FALSE(Exists("out1.txt") || Exists("out2.txt") || Exists("out3.txt") || Exists("out4.txt"));
  // A folder is no input file.
  EXPECT_FALSE(Convert_SL_Load_Department_To_Varnholt(platform::DiskFiles(), dir_.string(), Path("out5.txt")));
  EXPECT_FALSE(Exists("out5.txt"));
}

// The input holds one department record and one PLU load line, so each call fails only because its
// output cannot be opened: a missing folder, a folder itself, or an empty path.
TEST_F(SlConversionFilesTest, OutputInAMissingFolderGivesFalse) {
  Write("in.txt", "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3\r\nLOAD,@P,C12;\r\n");
  std::string out = (dir_ / "no such folder" / "out.txt").string();
  EXPECT_FALSE(Convert_SL_Dump_Departments_To_Varnholt(platform::DiskFiles(), Path("in.txt"), out, false));
  EXPECT_FALSE(Convert_SL_Dump_Departments_To_Varnholt(platform::DiskFiles(), Path("in.txt"), out, true));
  EXPECT_FALSE(Convert_SL_Load_InternalPlu_To_Varnholt(platform::DiskFiles(), Path("in.txt"), out));
  EXPECT_FALSE(Convert_SL_Load_InternalPlu_To_Varnholt(platform::DiskFiles(), Path("in.txt"), dir_.string()));
  EXPECT_FALSE(Convert_SL_Dump_Departments_To_Varnholt(platform::DiskFiles(), Path("in.txt"), "", false));
  EXPECT_EQ(Read("in.txt"), "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3\r\nLOAD,@P,C12;\r\n");
}

TEST_F(SlConversionFilesTest, AnOutputThatIsTheInputFileNeverDestroysIt) {
  // The same file by its own path, by another spelling and by a hard link: the input is read
  // whole before the output takes the place of the file named, and stays as it was when
  // nothing is converted. (The output replaces the file: a hard link to the input keeps the
  // input.)
  const std::string download = "DataCode|DataDescription|Description|Quantity|Sold|Index\r\n"
                               "41|TOT. REPARTO N.3|SURGELATI|12,000|45,60|3\r\n";
  const std::string dumped = "RDUM,@R,N3,:SURGELATI,Q12.000,V4560,E,A1;\r\n";
  fs::create_directories(dir_ / "sub");
  // Three names for one file: the plain path, a path through sub/.. and ., and a hard link made
  // anew on each pass.
  for (const std::string& out : {Path("same.txt"), (dir_ / "sub" / ".." / "." / "same.txt").string(), Path("hard.txt")}) {
    SCOPED_TRACE(out);
    Write("same.txt", download);
    fs::remove(dir_ / "hard.txt");
    fs::create_hard_link(dir_ / "same.txt", dir_ / "hard.txt");
    // Appending to the input is refused outright, and the input keeps its bytes.
    EXPECT_FALSE(Convert_SL_Dump_Departments_To_Varnholt(platform::DiskFiles(), Path("same.txt"), out, true));
    EXPECT_EQ(Read("same.txt"), download);
    // There is no 42 record, so the articles conversion counts nothing, returns false and must not
    // put an empty file in the input's place.
    EXPECT_FALSE(Convert_SL_Dump_Articles_To_Varnholt(platform::DiskFiles(), Path("same.txt"), out, false));
    EXPECT_EQ(Read("same.txt"), download);
    EXPECT_TRUE(Convert_SL_Dump_Departments_To_Varnholt(platform::DiskFiles(), Path("same.txt"), out, false));
    std::ifstream written(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), dumped);
    // Writing through the hard link replaced only that name: same.txt still holds the download.
    if (out == Path("hard.txt")) {
      EXPECT_EQ(Read("same.txt"), download);
    }
  }
  Write("load.txt", "LOAD,@B,C8001234567890,:PASTA;,P129,R3;\r\n");
  // The only record is @B, so the department conversion finds nothing and the load file survives.
  EXPECT_FALSE(Convert_SL_Load_Department_To_Varnholt(platform::DiskFiles(), Path("load.txt"), Path("load.txt")));
  EXPECT_EQ(Read("load.txt"), "LOAD,@B,C8001234567890,:PASTA;,P129,R3;\r\n");
  EXPECT_TRUE(Convert_SL_Load_Articles_To_Varnholt(platform::DiskFiles(), Path("load.txt"), Path("load.txt")));
  EXPECT_EQ(Read("load.txt"),
            "Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem\r\n"
            "8001234567890|1|PASTA|3|1,29|0|0|0\r\n");
  // No temporary file is left behind.
  std::vector<std::string> names;
  // Lists the folder after every run; any extra name would be a temporary file left by the
  // replacement.
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"hard.txt", "load.txt", "same.txt", "sub"}));
}

#if defined(__linux__)
TEST_F(SlConversionFilesTest, AnInputThatCannotBeReadGivesFalseAndSaysWhy) {
  // /proc/self/mem is a regular file whose first page cannot be read (EIO): a real read error.
  const sl::Outcome dump = sl::ConvertDump(platform::DiskFiles(), sl::Table::kDepartments, "/proc/self/mem", Path("out.txt"), false);
  EXPECT_FALSE(dump.result);
  EXPECT_NE(dump.error.find("/proc/self/mem: read failed"), std::string::npos) << dump.error;
  const sl::Outcome load = sl::ConvertLoad(platform::DiskFiles(), sl::Table::kArticles, "/proc/self/mem", Path("out.txt"));
  EXPECT_FALSE(load.result);
  EXPECT_NE(load.error.find("/proc/self/mem: read failed"), std::string::npos) << load.error;
}
#endif

TEST_F(SlConversionFilesTest, MegabyteLinesPassThrough) {
  const std::string big(1 << 20, 'A');
  // A record with a 1 MB description is converted whole; 1 MB lines of noise are passed over.
  Write("in.txt", big + "\r\n41|T|" + big + "|1,000|1,00|1\r\n" + std::string(1 << 20, '|') + "\r\n41" +
                      std::string(1 << 20, '9') + "\r\n");
  // The line of A's has no bar, the line of bars has an empty first field, and the last line's
  // single field is 41 followed by a million nines, so none of them is a department record. The
  // true result also shows that none was skipped.
  EXPECT_TRUE(Convert_SL_Dump_Departments_To_Varnholt(platform::DiskFiles(), Path("in.txt"), Path("out.txt"), false));
  EXPECT_EQ(Read("out.txt"), "RDUM,@R,N1,:" + big + ",Q1.000,V100,E,A1;\r\n");

  Write("in.txt", "LOAD,@B,C12345678,:" + big + ";\r\nLOAD,@B,C" + std::string(1 << 20, '1') + "\r\nLOAD,@B,C12345678,P" +
                      std::string(1 << 20, '1') + "\r\n" + std::string(1 << 20, ',') + "\r\n");
  // Only the first LOAD line gives a row. With no R field its Department comes out as 1, and the
  // eight-digit barcode gets BarcodeType 2.
  EXPECT_TRUE(Convert_SL_Load_Articles_To_Varnholt(platform::DiskFiles(), Path("in.txt"), Path("out.txt")));
  EXPECT_EQ(Read("out.txt"),
            "Barcode|BarcodeType|Description|Department|PriceLevel1|PriceLevel2|PriceLevel3|SingleItem\r\n"
            "12345678|2|" + big + "|1|0|0|0|0\r\n");
}

}  // namespace
}  // namespace zuv::driver
