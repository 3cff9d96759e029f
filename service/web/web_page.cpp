/*
 * Route patterns, content types and path checks for the embedded page's assets, each worked out
 * from an asset's URL or file name.
 */
#include "service/web/web_page.h"

#include <cstring>

namespace zuv::service {

std::string WebRoutePattern(const WebAsset& asset) {
  std::string pattern;
  for (const char* c = asset.url; *c; ++c) {
    // Each regex metacharacter gets a backslash so that the pattern matches only the URL itself:
    // "/web/app.js" becomes "/web/app\.js".
    if (std::strchr(".+*?()[]{}|^$\\", *c)) pattern += '\\';
    pattern += *c;
  }
  return pattern;
}

const char* WebContentType(const WebAsset& asset) {
  const std::string file = asset.file;
  auto ends = [&](const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return file.size() >= n && file.compare(file.size() - n, n, suffix) == 0;
  };
  // The type comes from the file name's ending, not the URL. Any other ending gets the generic
  // binary type below.
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

bool IsWebPagePath(const std::string& path) {
  for (const WebAsset& asset : WebAssets())
    if (path == asset.url) return true;
  return false;
}

}  // namespace zuv::service
