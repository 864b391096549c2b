#include "machine/line_file.h"

#include <cerrno>
#include <cstring>

#include "machine/errors.h"

namespace zeva {

namespace {
constexpr std::size_t kBlockBytes = 64 * 1024;
}  // namespace

LineFile::LineFile(std::string path, std::string what, LineDelivery delivery)
    : path_(std::move(path)),
      what_(std::move(what)),
      delivery_(delivery),
      file_(std::fopen(path_.c_str(), "wb"), &std::fclose) {
  if (file_ == nullptr) fail(errno);
  // The lines are gathered here, so that each write is of whole lines.
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
}

LineFile::~LineFile() {
  try {
    flush();
  } catch (const OutputError&) {
  }
}

void LineFile::add(std::string_view lines) {
  pending_ += lines;
  if (delivery_ == LineDelivery::EachLine || pending_.size() >= kBlockBytes) flush();
}

void LineFile::flush() {
  if (file_ == nullptr) pending_.clear();  // failed before: the run is ending over it
  if (pending_.empty()) return;
  errno = 0;
  const std::size_t written = std::fwrite(pending_.data(), 1, pending_.size(), file_.get());
  if (written != pending_.size()) {
    const int error = errno;
    // Nothing more is written to it: the run ends over it.
    file_.reset();
    pending_.clear();
    fail(error);
  }
  pending_.clear();
}

void LineFile::fail(int error) {
  std::string message = "cannot write " + what_ + " " + path_;
  if (error != 0) message += std::string(": ") + std::strerror(error);
  throw OutputError(message);
}

}  // namespace zeva
