# The libraries the window, the headless runner and the page share: one for each folder,
# linked in the direction the includes run, so a link line shows the layering too.
# ZEVA_FONT_TABLE is the generated glyph table.

# Under the sanitizers the game's own libraries are optimised a little: their tests play
# whole battles and searches, five times faster so. The WebSocket code stays at -O0,
# where it compiles in half the time.
function(zeva_game_code name)
  if(ZEVA_SANITIZE)
    target_compile_options(${name} PRIVATE -O1)
  endif()
endfunction()

# A static library of every .cpp in a folder, linked to the libraries below it.
function(zeva_folder_library name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARGN})
  zeva_game_code(${name})
endfunction()

include(cmake/text.cmake)

# The emulated machine links nothing but the standard library and the font table.
file(GLOB ZEVA_MACHINE_SOURCES CONFIGURE_DEPENDS machine/*.cpp)
add_library(zeva_machine STATIC ${ZEVA_MACHINE_SOURCES} "${ZEVA_FONT_TABLE}")
target_include_directories(zeva_machine PUBLIC "${CMAKE_SOURCE_DIR}")
zeva_game_code(zeva_machine)
set_target_properties(zeva_machine PROPERTIES POSITION_INDEPENDENT_CODE ON)

zeva_folder_library(zeva_state state zeva_machine)
zeva_folder_library(zeva_scenes scenes zeva_state zeva_text)
zeva_folder_library(zeva_combat combat zeva_state)
zeva_folder_library(zeva_game game zeva_combat zeva_scenes)
zeva_folder_library(zeva_pilot pilot zeva_game)
zeva_folder_library(zeva_backend_replay backends/replay zeva_machine zeva_text)
# The build a recording names: the version, and the rules' (backends/replay/rules_version.h).
target_compile_definitions(zeva_backend_replay PRIVATE ZEVA_VERSION="${PROJECT_VERSION}")
include(cmake/protocol.cmake)
# The host's seat and the live replay of a network game, over any link to a relay.
zeva_folder_library(zeva_backend_net backends/net zeva_backend_replay zeva_net_protocol)
# The one run of every front end: its options, its back-end stack, its trace.
zeva_folder_library(zeva_app app zeva_pilot zeva_backend_replay zeva_backend_net zeva_text)
target_compile_definitions(zeva_app PUBLIC ZEVA_VERSION="${PROJECT_VERSION}")
