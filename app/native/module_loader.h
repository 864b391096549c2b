#pragma once

#include <string>

namespace zeva {

// The entry point `entry` of this program's module `file` (zeva-window.so,
// zeva-network.so), opened on first use and kept to the end: beside the program in a
// build, else in the program's library folder where it is installed. `failure` begins
// each error ("cannot open the window") and `module` names the module ("window").
// Throws std::runtime_error with one line when the module is missing or is not this
// program's.
void* moduleEntry(const std::string& file, const char* entry, const std::string& failure,
                  const std::string& module);

}  // namespace zeva
