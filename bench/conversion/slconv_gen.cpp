// slconv_gen KIND COUNT FILE: writes a large input for the SL conversions, deterministic for a
// given COUNT. KIND is one of
//   dump-articles, dump-departments, dump-plu   download files (header line, then COUNT records)
//   load-articles, load-departments, load-plu   SL load files (COUNT records)
// Lines end in CR LF, as the register's downloads and SL hosts write them.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::uint64_t state = 0x2545F4914F6CDD1DULL;

std::uint64_t Next() {  // xorshift64*
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}

unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }

const char* const kWords[] = {"PASTA", "LATTE", "PANE", "ACQUA", "CAFFE", "RISO", "OLIO", "VINO",
                              "SURGELATI", "FRUTTA", "VERDURA", "BIBITE", "DOLCI", "CARNE"};

std::string Description() {
  std::string d = kWords[Below(14)];
  if (Below(2)) d += std::string(" ") + kWords[Below(14)];
  return d;
}

// Barcodes as each side holds them: downloads carry in-store barcodes cut to 7 characters,
// SL load files carry them whole (13 characters, zeros in 8 to 12), some with leading zeros.
std::string Barcode(std::uint64_t i, bool download) {
  char buf[32];
  switch (Below(5)) {
    case 0:
      if (download) std::snprintf(buf, sizeof buf, "2%06" PRIu64, i % 1000000);
      else std::snprintf(buf, sizeof buf, "2%06" PRIu64 "000005", i % 1000000);
      break;
    case 1: std::snprintf(buf, sizeof buf, "8%07" PRIu64, i % 10000000); break;
    case 2: std::snprintf(buf, sizeof buf, "08%011" PRIu64, i % 100000000000); break;  // 12 after the zero
    default: std::snprintf(buf, sizeof buf, "80%011" PRIu64, i % 100000000000); break;
  }
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: slconv_gen KIND COUNT FILE\n");
    return 2;
  }
  std::string kind = argv[1];
  std::uint64_t count = std::strtoull(argv[2], nullptr, 10);
  std::FILE* f = std::fopen(argv[3], "wb");
  if (!f) {
    std::perror(argv[3]);
    return 1;
  }
  if (kind == "dump-articles") std::fputs("DataCode|DataDescription|Quantity|Sold|Barcode\r\n", f);
  else if (kind == "dump-departments" || kind == "dump-plu")
    std::fputs("DataCode|DataDescription|Description|Quantity|Sold|Index\r\n", f);
  for (std::uint64_t i = 1; i <= count; ++i) {
    unsigned qty = Below(500), cents = Below(1000000);
    if (kind == "dump-articles") {
      std::fprintf(f, "42|TOT. PLU_BCR |%u,%03u|%u,%02u|%s\r\n", qty, Below(1000) * (qty % 2), cents / 100,
                   cents % 100, Barcode(i, true).c_str());
    } else if (kind == "dump-departments" || kind == "dump-plu") {
      bool dep = kind == "dump-departments";
      std::fprintf(f, "%s|%s%" PRIu64 "|%s|%u,000|%u,%02u|%" PRIu64 "\r\n", dep ? "41" : "43",
                   dep ? "TOT. REPARTO N." : "TOT. PLU_INT N.", i, Description().c_str(), qty, cents / 100,
                   cents % 100, i);
    } else if (kind == "load-articles") {
      std::fprintf(f, "LOAD,@B,C%s,:%s;,P%u,X%u,R%u,B%u;\r\n", Barcode(i, false).c_str(), Description().c_str(),
                   cents % 10000, cents % 9000, 1 + Below(20), Below(2));
    } else if (kind == "load-departments") {
      std::fprintf(f, "LOAD,@R,N%" PRIu64 ",:%s,P%u,V%u,G%u;\r\n", i, Description().c_str(), cents % 10000,
                   1 + Below(5), 1 + Below(9));
    } else if (kind == "load-plu") {
      std::fprintf(f, "LOAD,@P,C%" PRIu64 ",:%s,P%u,V%u;\r\n", i, Description().c_str(), cents % 10000,
                   1 + Below(5));
    } else {
      std::fprintf(stderr, "slconv_gen: unknown kind %s\n", kind.c_str());
      return 2;
    }
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
