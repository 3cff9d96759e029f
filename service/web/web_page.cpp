#include "service/web/web_page.h"

#include <httplib.h>

#include <cstring>

namespace zuv::service {
namespace {

const char* ContentType(const std::string& file) {
  auto ends = [&](const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return file.size() >= n && file.compare(file.size() - n, n, suffix) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace

void AddWebPage(httplib::Server& server) {
  for (const WebAsset& asset : WebAssets()) {
    std::string pattern;
    for (const char* c = asset.url; *c; ++c) {
      if (std::strchr(".+*?()[]{}|^$\\", *c)) pattern += '\\';
      pattern += *c;
    }
    server.Get(pattern, [&asset](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      // Nothing from another host, no inline script: the page works offline and runs only the
      // service's own code.
      res.set_header("Content-Security-Policy",
                     "default-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'");
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_header("Cache-Control", "no-cache");
      res.set_content(reinterpret_cast<const char*>(asset.data), asset.size, ContentType(asset.file));
    });
  }
}

bool IsWebPagePath(const std::string& path) {
  for (const WebAsset& asset : WebAssets())
    if (path == asset.url) return true;
  return false;
}

}  // namespace zuv::service
