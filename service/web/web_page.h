#pragma once
// zuvd's web page: GET / and its assets under /web/, embedded in the program at build time from
// service/web/ (docs/service.md, "The web page"). The page reaches the registers only through
// the API under /api/v1.
#include <cstddef>
#include <string>
#include <vector>

namespace zuv::service {

struct WebAsset {
  const char* url;   // "/", "/web/app.js", ...
  const char* file;  // its name in service/web/
  const unsigned char* data;
  std::size_t size;
};

// The page's files (generated from service/web/ by embed.cmake).
const std::vector<WebAsset>& WebAssets();

// The asset's URL as a route pattern: the URL itself, its special characters escaped.
std::string WebRoutePattern(const WebAsset& asset);
const char* WebContentType(const WebAsset& asset);
// Nothing from another host, no inline script: the page works offline and runs only the
// service's own code.
inline constexpr const char* kWebContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// Serves the page's files with GET. A template on the server type, so that the HTTP library is
// compiled once, in the service's own file, with its options.
template <class Server>
void AddWebPage(Server& server) {
  for (const WebAsset& asset : WebAssets()) {
    server.Get(WebRoutePattern(asset), [&asset](const auto&, auto& res) {
      res.status = 200;
      res.set_header("Content-Security-Policy", kWebContentSecurityPolicy);
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_header("Cache-Control", "no-cache");
      res.set_content(reinterpret_cast<const char*>(asset.data), asset.size, WebContentType(asset));
    });
  }
}

// True for a path of the page's own files: they hold no register's data, so a browser loads
// them without the bearer token, and the page then asks for it.
bool IsWebPagePath(const std::string& path);

}  // namespace zuv::service
