/*
 * Turns the target of an HTTP request into a file on disk and gathers what the answer's headers
 * need. The target is first checked name by name as text, then the resulting path is resolved
 * through its symbolic links and compared with the root. Size, tag and date are read last, from
 * the file that will really be sent. Nothing is kept between calls, so each request sees the
 * folder as it is then.
 */
#include "server/site.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

namespace zeva::relay {
namespace {

constexpr std::string_view kIndex = "index.html";
constexpr std::string_view kGzipSuffix = ".gz";
constexpr std::string_view kUnknownType = "application/octet-stream";
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kContentTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".txt", "text/plain; charset=utf-8"},
    {".rec", "text/plain; charset=utf-8"},
    {".data", "application/octet-stream"},
}};

bool safeName(std::string_view name) {
  // Refusing a leading dot covers `.` and `..` as well as hidden names.
  if (name.empty() || name.front() == '.') return false;
  for (const char character : name) {
    const auto byte = static_cast<unsigned char>(character);
    // Percent escapes are not decoded: the page's files have plain names.
    if (byte <= ' ' || byte >= 127 || character == '\\' || character == '%' || character == ':') {
      return false;
    }
  }
  return true;
}

// A symbolic link may not lead out of the folder.
bool inside(const std::filesystem::path& root, const std::filesystem::path& real) {
  // Compares whole path components, not characters: with root `/srv/site`, `/srv/site2/a` differs
  // at the last component of the root and is outside.
  const auto [rootEnd, realAt] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  return rootEnd == root.end();
}

}  // namespace

std::string_view contentTypeOf(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  for (const auto& [suffix, type] : kContentTypes) {
    if (extension == suffix) return type;
  }
  return kUnknownType;
}

std::optional<SiteFile> findSiteFile(const std::filesystem::path& root, std::string_view target,
                                     bool gzipAccepted) {
  if (target.empty() || target.front() != '/') return std::nullopt;
  // The target starts with a slash, so at least that is left after the cut; `/` alone skips the
  // loop and names the root folder.
  target = target.substr(0, target.find_first_of("?#"));
  std::filesystem::path path = root;
  std::size_t at = 1;
  while (at < target.size()) {
    const std::size_t slash = target.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? target.size() : slash;
    const std::string_view name = target.substr(at, end - at);
    // Only the last name may be empty: a folder's own address ends with a slash.
    if (!safeName(name)) return std::nullopt;
    path /= std::string(name);
    at = end + 1;
  }
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    if (!target.ends_with('/')) {
      // A folder that a link leads out to is answered as if it did not exist, not with a redirect.
      if (!inside(root, std::filesystem::canonical(path, error)) || error) return std::nullopt;
      SiteFile folder;
      folder.folderWithoutSlash = true;
      return folder;
    }
    path /= std::string(kIndex);
  }
  const auto real = std::filesystem::canonical(path, error);
  if (error || !std::filesystem::is_regular_file(real, error) || !inside(root, real)) {
    return std::nullopt;
  }
  SiteFile file;
  file.path = real;
  // Taken before the path may change to the sibling, whose `.gz` ending would give the unknown
  // type.
  file.contentType = contentTypeOf(real);
  auto packed = real;
  packed += std::string(kGzipSuffix);
  // A missing sibling only sets `error`; the plain file is then sent.
  const auto packedReal = std::filesystem::canonical(packed, error);
  file.hasGzip =
      !error && std::filesystem::is_regular_file(packedReal, error) && inside(root, packedReal);
  if (file.hasGzip && gzipAccepted) {
    file.path = packedReal;
    file.gzipped = true;
  }
  struct stat status {};
  if (::stat(file.path.c_str(), &status) != 0) return std::nullopt;
  file.size = static_cast<std::uintmax_t>(status.st_size);
  char tag[64];
  // Size and time in nanoseconds, both in hexadecimal: 255 bytes changed 1 second after the epoch
  // give `"ff-3b9aca00"`. The `-gz` ending keeps the two forms of a file apart even when both
  // numbers agree.
  std::snprintf(tag, sizeof tag, "\"%jx-%jx%s\"", static_cast<std::uintmax_t>(status.st_size),
                static_cast<std::uintmax_t>(status.st_mtim.tv_sec) * 1000000000u +
                    static_cast<std::uintmax_t>(status.st_mtim.tv_nsec),
                file.gzipped ? "-gz" : "");
  file.entityTag = tag;
  tm utc{};
  gmtime_r(&status.st_mtim.tv_sec, &utc);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  file.lastModified = date;
  return file;
}

}  // namespace zeva::relay
