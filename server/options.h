#pragma once

// zeva-server's command line.
#include <optional>
#include <string>
#include <vector>

#include "server/relay_server.h"

namespace zeva::relay {

struct ServerOptions {
  ServerSettings settings;
  bool help = false;
  bool version = false;
  std::string directory;  // redis://HOST:PORT, read by the program that links Redis's client
};

// Reads the options, or throws std::invalid_argument with a one-line reason.
ServerOptions readServerOptions(const std::vector<std::string>& arguments);
std::string serverUsage();

}  // namespace zeva::relay
