#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace zeva {

// When the lines reach the file: each at once (a file that can be followed as it grows,
// and that a killed program leaves whole up to its end), or in blocks of whole lines
// where a write per line would cost more than the run (the last block when flushed).
enum class LineDelivery { EachLine, InBlocks };

// A file of text lines the run was asked to write: a trace, a recording, a state file.
// One policy for all of them: a file that cannot be created or written is an error of
// the run, thrown as OutputError "cannot write the WHAT PATH: REASON", which ends it with
// status 2. A file the person asked for is never given up on quietly.
class LineFile {
 public:
  // `what` names the file for the person ("the trace"). Throws OutputError.
  LineFile(std::string path, std::string what, LineDelivery delivery = LineDelivery::EachLine);
  // Writes what is left; a failure there can no longer be told.
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // One or more whole lines, each ending in '\n'. Throws OutputError.
  void add(std::string_view lines);
  // Everything added is written. Throws OutputError.
  void flush();

 private:
  [[noreturn]] void fail(int error);

  std::string path_;
  std::string what_;
  LineDelivery delivery_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  std::string pending_;  // whole lines not yet written
};

}  // namespace zeva
