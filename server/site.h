#pragma once

// The site folder's files over HTTP: which file a request names, never one outside it.
#include <filesystem>
#include <optional>
#include <string_view>

namespace zeva::relay {

struct SiteFile {
  std::filesystem::path path;
  std::string_view contentType;
};

// The file that a request target (`/`, `/page.js?x=1`) names inside `root` (a canonical
// folder), or nothing when it names none or would leave the folder: no `..`, no hidden
// names, no escapes, no symbolic link that leads out.
std::optional<SiteFile> findSiteFile(const std::filesystem::path& root, std::string_view target);

std::string_view contentTypeOf(const std::filesystem::path& file);

}  // namespace zeva::relay
