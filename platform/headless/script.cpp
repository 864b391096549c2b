#include "platform/headless/script.h"
// STUB: to be written.
namespace zeva {
std::vector<ScriptLine> parseScript(std::istream&, const std::string&) { return {}; }
std::vector<ScriptLine> readScriptFile(const std::string&) { return {}; }
std::optional<std::string> keyFromName(std::string_view) { return std::nullopt; }
std::string nameOfKey(const std::string& key) { return key; }
}  // namespace zeva
