// slconv_bench KIND IN OUT [append]: runs one SL conversion on real files and prints what it
// did and how long it took. KIND is dump-articles, dump-departments, dump-plu, load-articles,
// load-departments or load-plu. Exit status 0 when the conversion returned true.
#include <chrono>
#include <cstdio>
#include <string>

#include "driver/conversion/sl_convert.h"

int main(int argc, char** argv) {
  using zuv::driver::sl::Table;
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: slconv_bench KIND IN OUT [append]\n");
    return 2;
  }
  std::string kind = argv[1];
  bool dump = kind.rfind("dump-", 0) == 0;
  std::string table_name = kind.substr(5);
  Table table = table_name == "articles"      ? Table::kArticles
                : table_name == "departments" ? Table::kDepartments
                : table_name == "plu"         ? Table::kInternalPlu
                                              : static_cast<Table>(-1);
  if ((!dump && kind.rfind("load-", 0) != 0) || static_cast<int>(table) < 0) {
    std::fprintf(stderr, "slconv_bench: unknown kind %s\n", kind.c_str());
    return 2;
  }
  bool append = argc == 5 && std::string(argv[4]) == "append";
  auto start = std::chrono::steady_clock::now();
  zuv::driver::sl::Outcome o = dump ? zuv::driver::sl::ConvertDump(zuv::platform::DiskFiles(), table, argv[2], argv[3], append)
                                    : zuv::driver::sl::ConvertLoad(zuv::platform::DiskFiles(), table, argv[2], argv[3]);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%s: result %s, %lld counted, %lld written, %lld skipped, %.1f ms%s%s\n", kind.c_str(),
               o.result ? "true" : "false", static_cast<long long>(o.counted), static_cast<long long>(o.written),
               static_cast<long long>(o.skipped), ms, o.error.empty() ? "" : ": ", o.error.c_str());
  return o.result ? 0 : 1;
}
