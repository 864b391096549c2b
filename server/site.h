#pragma once

// The site folder's files over HTTP: which file a request names, never one outside it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zeva::relay {

struct SiteFile {
  std::filesystem::path path;    // the file to send: the named one or its .gz sibling
  std::string_view contentType;  // the named file's
  std::uintmax_t size = 0;
  std::string entityTag;            // "SIZE-TIME", quoted, of the file sent
  std::string lastModified;         // in HTTP's date form
  bool hasGzip = false;             // a .gz sibling exists: the answer varies with Accept-Encoding
  bool gzipped = false;             // the .gz sibling is sent
  bool folderWithoutSlash = false;  // a folder named without its slash: redirect
};

// The file that a request target (`/`, `/page.js?x=1`) names inside `root` (a canonical
// folder), or nothing when it names none or would leave the folder: no `..`, no hidden
// names, no escapes, no symbolic link that leads out. With `gzipAccepted`, a sibling
// compressed at build time (`page.js.gz`) is taken in its place when there is one.
std::optional<SiteFile> findSiteFile(const std::filesystem::path& root, std::string_view target,
                                     bool gzipAccepted = false);

std::string_view contentTypeOf(const std::filesystem::path& file);

}  // namespace zeva::relay
