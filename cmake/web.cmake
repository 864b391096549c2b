# The browser build, configured with emcmake: the game as WebAssembly beside the page.
# The shared libraries are the same; only the back end and the entry point differ.

include(cmake/font.cmake)
# The font generator runs at build time, so it is built for this machine, not the page.
find_program(ZEVA_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(ZEVA_HOST_FONT_TOOL "${CMAKE_BINARY_DIR}/host/make_font_table")
add_custom_command(
  OUTPUT "${ZEVA_HOST_FONT_TOOL}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/host"
  COMMAND "${ZEVA_HOST_CXX}" -std=c++20 -O2 "${CMAKE_SOURCE_DIR}/cmake/make_font_table.cpp" -lz
          -o "${ZEVA_HOST_FONT_TOOL}"
  DEPENDS "${CMAKE_SOURCE_DIR}/cmake/make_font_table.cpp"
  COMMENT "Building the font generator for this machine")
zeva_font_table("${ZEVA_HOST_FONT_TOOL}")
# The game's library and the icon tool both need the table: one target makes it, so that
# two of them never build the generator at once.
add_custom_target(zeva_font_table_made DEPENDS "${ZEVA_FONT_TABLE}")

# Asyncify lets the game's waits give the browser its turn; it needs JavaScript-based
# exceptions with this emscripten, in every library.
add_compile_options(-fexceptions)
include(cmake/libraries.cmake)
set(ZEVA_SITE_DIR "${CMAKE_BINARY_DIR}/site")
zeva_folder_library(zeva_backend_web backends/web zeva_machine zeva_backend_net)
add_executable(zeva_web web/main.cpp web/network.cpp)
target_link_libraries(zeva_web PRIVATE zeva_app zeva_backend_web)
target_link_options(zeva_web PRIVATE
  -fexceptions -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  # The link optimises too (wasm-opt, the JavaScript minifier): emcc leaves that to its -O.
  $<$<NOT:$<CONFIG:Debug>>:-O3>
  "-sASYNCIFY_IMPORTS=['zeva_bridge_yield','zeva_bridge_wait_for_key','zeva_bridge_relay_wait']"
  "-sEXPORTED_RUNTIME_METHODS=['FS','stringToUTF8']" -sFORCE_FILESYSTEM -sENVIRONMENT=web -sINCOMING_MODULE_JS_API=['canvas','arguments','print','printErr','onGameOver','onAbort','onRuntimeInitialized']
  "--js-library=${CMAKE_SOURCE_DIR}/backends/web/bridge.js")
set_target_properties(zeva_web PROPERTIES OUTPUT_NAME zeva RUNTIME_OUTPUT_DIRECTORY "${ZEVA_SITE_DIR}"
                      LINK_DEPENDS "${CMAKE_SOURCE_DIR}/backends/web/bridge.js")
# Each text file and the wasm get a .gz sibling, for a server to send to a browser that
# accepts gzip without compressing it on every request; -n leaves out names and times.
find_program(GZIP gzip REQUIRED)
add_custom_command(TARGET zeva_web POST_BUILD
                   COMMAND ${GZIP} -9nkf "${ZEVA_SITE_DIR}/zeva.js" "${ZEVA_SITE_DIR}/zeva.wasm")
set(ZEVA_PAGE_FILES)
foreach(page_file index.html page.js controls.js sw.js manifest.webmanifest)
  add_custom_command(OUTPUT "${ZEVA_SITE_DIR}/${page_file}" "${ZEVA_SITE_DIR}/${page_file}.gz"
                     COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/web/${page_file}"
                             "${ZEVA_SITE_DIR}/${page_file}"
                     COMMAND ${GZIP} -9nkf "${ZEVA_SITE_DIR}/${page_file}"
                     DEPENDS "${CMAKE_SOURCE_DIR}/web/${page_file}")
  list(APPEND ZEVA_PAGE_FILES "${ZEVA_SITE_DIR}/${page_file}")
endforeach()

# The icons, drawn by the game's own drawing: the icon tool is built for this machine from
# the few libraries it needs, so that a page built alone is whole.
file(GLOB ZEVA_HOST_ICON_SOURCES CONFIGURE_DEPENDS
     machine/*.cpp state/*.cpp combat/*.cpp backends/headless/*.cpp)
list(APPEND ZEVA_HOST_ICON_SOURCES "${CMAKE_SOURCE_DIR}/cmake/make_icon.cpp" "${ZEVA_FONT_TABLE}")
set(ZEVA_HOST_ICON_OBJECTS)
foreach(source ${ZEVA_HOST_ICON_SOURCES})
  get_filename_component(source_name "${source}" NAME_WE)
  set(object "${CMAKE_BINARY_DIR}/host/icon/${source_name}.o")
  add_custom_command(
    OUTPUT "${object}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/host/icon"
    COMMAND "${ZEVA_HOST_CXX}" -std=c++20 -O1 -I "${CMAKE_SOURCE_DIR}" -MD -MF "${object}.d"
            -c "${source}" -o "${object}"
    DEPENDS "${source}"
    DEPFILE "${object}.d"
    COMMENT "Building ${source_name} for this machine")
  list(APPEND ZEVA_HOST_ICON_OBJECTS "${object}")
endforeach()
set(ZEVA_HOST_ICON_TOOL "${CMAKE_BINARY_DIR}/host/make_icon")
add_custom_command(
  OUTPUT "${ZEVA_HOST_ICON_TOOL}"
  COMMAND "${ZEVA_HOST_CXX}" ${ZEVA_HOST_ICON_OBJECTS} -lpng -lz -o "${ZEVA_HOST_ICON_TOOL}"
  DEPENDS ${ZEVA_HOST_ICON_OBJECTS}
  COMMENT "Linking the icon tool for this machine")
set(icon_arguments)
set(icon_files)
foreach(size 32 64 128 192 256)
  list(APPEND icon_arguments ${size} "${ZEVA_SITE_DIR}/zeva-${size}.png")
  list(APPEND icon_files "${ZEVA_SITE_DIR}/zeva-${size}.png")
endforeach()
list(APPEND ZEVA_PAGE_FILES ${icon_files})
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${ZEVA_SITE_DIR}"
  COMMAND "${ZEVA_HOST_ICON_TOOL}" ${icon_arguments}
  DEPENDS "${ZEVA_HOST_ICON_TOOL}"
  COMMENT "Drawing the page's icons")
add_custom_target(zeva_page ALL DEPENDS ${ZEVA_PAGE_FILES})
add_dependencies(zeva_page zeva_font_table_made)
add_dependencies(zeva_machine zeva_font_table_made)
