# The relay protocol's lines, free of sockets: the relay, the game and the page speak them.
add_library(zeva_net_protocol STATIC net/protocol.cpp net/authority.cpp)
target_include_directories(zeva_net_protocol PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(zeva_net_protocol PUBLIC zeva_text)
