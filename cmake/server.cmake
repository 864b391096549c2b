# The relay zeva-server and the protocol's library, their tests, fuzz target and load test.
# Boost.Beast and Asio are header-only in Debian's libboost-dev.
find_package(Boost 1.74 REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
# wss:// for the native client, through Debian's libssl-dev.
find_package(OpenSSL REQUIRED)
include(GNUInstallDirs)

# The protocol's lines and limits, and the WebSocket client the game's network side uses.
# protocol.cpp stands apart (zeva_net_protocol) for the page's build, which has no sockets.
add_library(zeva_net STATIC net/relay_client.cpp)
target_link_libraries(zeva_net PUBLIC zeva_net_protocol Boost::boost Threads::Threads OpenSSL::SSL
                                      OpenSSL::Crypto)
target_include_directories(zeva_net PUBLIC "${CMAKE_SOURCE_DIR}")
# Beast speaks std::string_view like the rest of the program.
target_compile_definitions(zeva_net PUBLIC BOOST_BEAST_USE_STD_STRING_VIEW)
# The relay's rooms and streams, free of sockets: the fuzz target drives them directly.
# The relay's limits, read from its options (the page's library has no use for them).
add_library(zeva_net_limits STATIC net/limits.cpp)
target_link_libraries(zeva_net_limits PUBLIC zeva_net_protocol)
# The directory of public rooms in memory, and the rooms that offer and take from it.
add_library(zeva_directory STATIC server/directory.cpp)
target_include_directories(zeva_directory PUBLIC "${CMAKE_SOURCE_DIR}")
add_library(zeva_rooms STATIC server/rooms.cpp server/stream.cpp)
target_link_libraries(zeva_rooms PUBLIC zeva_net_limits zeva_directory)
# The directory shared by relays in Redis, through Debian's libhiredis-dev; only zeva-server
# links it, not the game's network module.
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)
add_library(zeva_redis_directory STATIC server/redis_directory.cpp)
target_link_libraries(zeva_redis_directory PUBLIC zeva_directory zeva_net_protocol PkgConfig::HIREDIS)
# The checks of the relay's HTTP requests, over Beast's header-only HTTP code alone: the
# fuzz target of the requests drives them.
add_library(zeva_request_checks STATIC server/request_checks.cpp)
target_link_libraries(zeva_request_checks PUBLIC zeva_net_protocol Boost::boost)
target_include_directories(zeva_request_checks PUBLIC "${CMAKE_SOURCE_DIR}")
target_compile_definitions(zeva_request_checks PUBLIC BOOST_BEAST_USE_STD_STRING_VIEW)
# The relay without its main: the rooms, the site's files, the network side.
add_library(zeva_relay STATIC server/relay_server.cpp server/options.cpp server/site.cpp)
target_link_libraries(zeva_relay PUBLIC zeva_rooms zeva_request_checks zeva_net)

# The fuzz targets are defined with the others in CMakeLists.txt, linked here once they exist.
function(zeva_link_relay_fuzzer)
  foreach(target relay_fuzzer inputs_of_relay_fuzzer)
    if(TARGET ${target})
      target_link_libraries(${target} PRIVATE zeva_rooms)
    endif()
  endforeach()
  foreach(target http_request_fuzzer inputs_of_http_request_fuzzer)
    if(TARGET ${target})
      target_link_libraries(${target} PRIVATE zeva_request_checks)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL zeva_link_relay_fuzzer)
if(ZEVA_FUZZ)
  return()
endif()

add_executable(zeva-server server/main.cpp)
target_link_libraries(zeva-server PRIVATE zeva_relay zeva_redis_directory)
target_compile_definitions(zeva-server PRIVATE ZEVA_VERSION="${PROJECT_VERSION}")

# The load test: many rooms over loopback against a real zeva-server; bench/relay/README.md
# has the long runs.
add_executable(relay_load bench/relay/relay_load.cpp)
target_link_libraries(relay_load PRIVATE zeva_relay)

# The relay's own package: the relay, its manual page, its systemd unit, the balancer's
# configuration and the page it serves.
find_program(GZIP gzip REQUIRED)
set(ZEVA_SERVER_MANUAL "${CMAKE_BINARY_DIR}/generated/zeva-server.6.gz")
set(ZEVA_SERVER_CHANGELOG "${CMAKE_BINARY_DIR}/generated/server/changelog.gz")
add_custom_command(
  OUTPUT "${ZEVA_SERVER_MANUAL}" "${ZEVA_SERVER_CHANGELOG}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated/server"
  COMMAND ${GZIP} -9nc "${CMAKE_SOURCE_DIR}/packaging/zeva-server.6" > "${ZEVA_SERVER_MANUAL}"
  COMMAND ${GZIP} -9nc "${CMAKE_SOURCE_DIR}/packaging/changelog" > "${ZEVA_SERVER_CHANGELOG}"
  DEPENDS "${CMAKE_SOURCE_DIR}/packaging/zeva-server.6" "${CMAKE_SOURCE_DIR}/packaging/changelog"
  COMMENT "Compressing the relay's manual page")
add_custom_target(zeva_server_manual ALL DEPENDS "${ZEVA_SERVER_MANUAL}" "${ZEVA_SERVER_CHANGELOG}")
set(ZEVA_SERVER_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/zeva-server")
zeva_install_binary(zeva-server ${ZEVA_INSTALL_GAMESDIR} relay)
install(FILES "${ZEVA_SERVER_MANUAL}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT relay)
# Debian 12 looks for units of packages in /lib.
install(FILES packaging/zeva-server.service DESTINATION /lib/systemd/system COMPONENT relay)
install(FILES packaging/lintian/zeva-server DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        COMPONENT relay)
install(FILES packaging/haproxy/zeva-relays.cfg packaging/copyright "${ZEVA_SERVER_CHANGELOG}"
        DESTINATION ${ZEVA_SERVER_DOCDIR} COMPONENT relay)
# The page comes from the browser build (scripts/web.sh build BUILD/web, or the target
# zeva_site), precompressed there; the folder is installed even when empty, for --site.
set(ZEVA_SITE "${CMAKE_BINARY_DIR}/web/site" CACHE PATH "The built page the relay's package serves")
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/zeva/site COMPONENT relay)
install(DIRECTORY "${ZEVA_SITE}/" DESTINATION ${CMAKE_INSTALL_DATADIR}/zeva/site COMPONENT relay
        OPTIONAL FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
find_program(ZEVA_EMCMAKE emcmake)
if(ZEVA_EMCMAKE)
  # The game's make_icon, when it is built, draws the page's icons.
  add_custom_target(zeva_site
    COMMAND ${CMAKE_COMMAND} -E env "ZEVA_NATIVE_BUILD=${CMAKE_BINARY_DIR}" ZEVA_JOBS=4
            bash "${CMAKE_SOURCE_DIR}/scripts/web.sh" build "${CMAKE_BINARY_DIR}/web"
    COMMENT "Building the page with emscripten in ${CMAKE_BINARY_DIR}/web")
endif()

if(NOT ZEVA_TESTS)
  return()
endif()
# A client in a process of its own, for the tests that kill one.
add_executable(relay_peer tests/server/peer/relay_peer.cpp)
target_link_libraries(relay_peer PRIVATE zeva_net)
foreach(area net server)
  file(GLOB tests_${area} CONFIGURE_DEPENDS tests/${area}/*.cpp)
  if(tests_${area})
    add_executable(test_${area} ${tests_${area}})
    target_link_libraries(test_${area} PRIVATE zeva_relay zeva_redis_directory GTest::gtest
                                                GTest::gtest_main)
    target_compile_definitions(
      test_${area} PRIVATE ZEVA_SERVER="$<TARGET_FILE:zeva-server>"
                           ZEVA_RELAY_PEER="$<TARGET_FILE:relay_peer>"
                           ZEVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZEVA_VERSION="${PROJECT_VERSION}")
    add_dependencies(test_${area} zeva-server relay_peer)
    gtest_discover_tests(test_${area} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endforeach()

# The load test's short form runs with the tests.
add_test(NAME relay_load_short
         COMMAND relay_load --server "$<TARGET_FILE:zeva-server>" --rooms 20 --watchers 4
                 --seconds 3 --recording "${CMAKE_SOURCE_DIR}/tests/recordings/demo_hit.rec")
set_tests_properties(relay_load_short PROPERTIES TIMEOUT 120)
# Strangers matching through one relay, or several sharing Redis; bench/README.md has runs.
add_executable(match_load bench/relay/match_load.cpp)
target_link_libraries(match_load PRIVATE zeva_relay)
add_test(NAME match_load_short COMMAND match_load --server "$<TARGET_FILE:zeva-server>" --seconds 1
                                       --workers 4)
set_tests_properties(match_load_short PROPERTIES TIMEOUT 60)

# The service as installed: its unit, its hardening, its manual page.
add_test(NAME relay_service COMMAND bash "${CMAKE_SOURCE_DIR}/tests/server/service.sh"
                                    "${CMAKE_BINARY_DIR}")
set_tests_properties(relay_service PROPERTIES TIMEOUT 120)
