/*
 * Loads the network module on the first call and keeps its entry in a static, tried again if
 * loading threw; the raw link returned becomes the caller's unique_ptr.
 */
#include "app/native/network_loader.h"

#include "app/native/module_loader.h"
#include "app/native/network_module.h"

namespace zeva {

std::unique_ptr<RelayLink> connectToRoom(const Options& options, std::ostream& out,
                                         RoomConnection& room) {
  static const auto connect = reinterpret_cast<ConnectToRoom>(moduleEntry(
      ZEVA_NETWORK_MODULE_FILE, kConnectToRoomEntry, "cannot play over the network", "network"));
  return std::unique_ptr<RelayLink>(connect(options, out, room));
}

}  // namespace zeva
