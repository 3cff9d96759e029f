#pragma once
// zuvd's web page: GET / and its assets under /web/, embedded in the program at build time from
// service/web/ (docs/service.md, "The web page"). The page reaches the registers only through
// the API under /api/v1.
#include <cstddef>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace zuv::service {

struct WebAsset {
  const char* url;          // "/", "/web/app.js", ...
  const char* file;         // its name in service/web/
  const unsigned char* data;
  std::size_t size;
};

// The page's files (generated from service/web/ by embed.cmake).
const std::vector<WebAsset>& WebAssets();

// Serves the page's files with GET.
void AddWebPage(httplib::Server& server);

// True for a path of the page's own files: they hold no register's data, so a browser loads
// them without the bearer token, and the page then asks for it.
bool IsWebPagePath(const std::string& path);

}  // namespace zuv::service
