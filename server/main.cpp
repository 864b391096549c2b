// zeva-server: the relay of ZEVA's network games, and the page's files.
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "server/options.h"
#include "server/redis_directory.h"
#include "server/relay_server.h"

namespace {

// What the relay may still send once it is asked to stop.
constexpr auto kStopGrace = std::chrono::seconds(2);
// waitForClose() looks at the open sockets again after each such pause.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

// Every connection is a file: take all that the system grants.
void raiseFileLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  // The soft limit goes up to the hard limit, which needs no privilege. A failure is not reported:
  // the server then runs with the limit it has.
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

}  // namespace

int main(int argc, char** argv) {
  zeva::relay::ServerOptions options;
  try {
    options = zeva::relay::readServerOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.directory.empty()) {
      options.settings.directory = std::make_shared<zeva::relay::RedisDirectory>(
          zeva::relay::readRedisAddress(options.directory));
    }
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "zeva-server: %s\n", error.what());
    return 2;
  }
  if (options.help) {
    std::fputs(zeva::relay::serverUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("zeva-server %s\n", ZEVA_VERSION);
    return 0;
  }
  using zeva::relay::LogLevel;
  using zeva::relay::writeLog;
  raiseFileLimit();
  std::signal(SIGPIPE, SIG_IGN);
  try {
    boost::asio::io_context context(1);
    zeva::relay::RelayServer server(context, options.settings);
    const auto endpoint = server.endpoint();
    const std::string where =
        (endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]"
                                    : endpoint.address().to_string()) +
        ":" + std::to_string(endpoint.port());
    std::printf("zeva-server: listening on %s\n", where.c_str());
    std::fflush(stdout);
    writeLog(LogLevel::kNotice,
             "relay started listen=" + where + " version=" + std::string(ZEVA_VERSION));
    if (options.settings.directory) {
      try {
        options.settings.directory->tick();
      } catch (const zeva::relay::DirectoryUnavailable& error) {
        writeLog(LogLevel::kWarning,
                 std::string(error.what()) + "; matching is refused until it answers");
      }
    }
    boost::asio::signal_set signals(context, SIGINT, SIGTERM);
    boost::asio::steady_timer grace(context);
    std::chrono::steady_clock::time_point deadline;
    // Ends as soon as every connection is closed, or at the deadline.
    std::function<void()> waitForClose = [&] {
      if (server.openSockets() == 0 || std::chrono::steady_clock::now() >= deadline) {
        context.stop();
        return;
      }
      grace.expires_after(kStopPoll);
      grace.async_wait([&](const boost::system::error_code& waited) {
        if (!waited) waitForClose();
      });
    };
    // The relay has nothing to reload: a hangup from a closed terminal leaves it running.
    boost::asio::signal_set hangups(context, SIGHUP);
    std::function<void()> ignoreHangups = [&] {
      hangups.async_wait([&](const boost::system::error_code& error, int) {
        if (error) return;
        writeLog(LogLevel::kNotice, "SIGHUP ignored: the relay has nothing to reload");
        ignoreHangups();
      });
    };
    ignoreHangups();
    signals.async_wait([&](const boost::system::error_code& error, int signal) {
      if (error) return;
      writeLog(LogLevel::kNotice,
               std::string("relay stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
      hangups.cancel();
      server.stop();
      deadline = std::chrono::steady_clock::now() + kStopGrace;
      waitForClose();
    });
    context.run();
  } catch (const std::exception& error) {
    writeLog(LogLevel::kError, std::string("zeva-server: ") + error.what());
    return 1;
  }
  writeLog(LogLevel::kNotice, "relay stopped");
  return 0;
}
