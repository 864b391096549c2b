# Installing where a Linux desktop looks, and the Debian package.
include(GNUInstallDirs)

if(ZEVA_GAME)
  # The icon: the game's own jet, drawn at build time.
  add_executable(make_icon cmake/make_icon.cpp)
  target_link_libraries(make_icon PRIVATE zeva_combat zeva_backend_headless zeva_io)
  set(ZEVA_ICON_SIZES 32 64 128)
  set(icon_arguments)
  set(icon_files)
  foreach(size ${ZEVA_ICON_SIZES})
    list(APPEND icon_arguments ${size} "${CMAKE_BINARY_DIR}/generated/zeva-${size}.png")
    list(APPEND icon_files "${CMAKE_BINARY_DIR}/generated/zeva-${size}.png")
  endforeach()
  add_custom_command(
    OUTPUT ${icon_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
    COMMAND make_icon ${icon_arguments}
    DEPENDS make_icon
    COMMENT "Drawing the icon")
  # Debian wants manual pages and changelogs compressed, without a time stamp.
  find_program(GZIP gzip REQUIRED)
  set(ZEVA_MANUAL "${CMAKE_BINARY_DIR}/generated/zeva.6.gz")
  set(ZEVA_CHANGELOG "${CMAKE_BINARY_DIR}/generated/changelog.gz")
  add_custom_command(
    OUTPUT "${ZEVA_MANUAL}" "${ZEVA_CHANGELOG}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
    COMMAND ${GZIP} -9nc "${CMAKE_SOURCE_DIR}/packaging/zeva.6" > "${ZEVA_MANUAL}"
    COMMAND ${GZIP} -9nc "${CMAKE_SOURCE_DIR}/packaging/changelog" > "${ZEVA_CHANGELOG}"
    DEPENDS "${CMAKE_SOURCE_DIR}/packaging/zeva.6" "${CMAKE_SOURCE_DIR}/packaging/changelog"
    COMMENT "Compressing the manual page")
  if(TARGET zeva_site)
    add_dependencies(zeva_site make_icon)
  endif()
  add_custom_target(zeva_desktop_files ALL DEPENDS ${icon_files} "${ZEVA_MANUAL}")

  zeva_install_binary(zeva ${ZEVA_INSTALL_GAMESDIR} game)
  foreach(module zeva_window zeva_network)
    if(TARGET ${module})
      zeva_install_binary(${module} ${ZEVA_INSTALL_MODULEDIR} game)
    endif()
  endforeach()
  install(FILES packaging/zeva.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT game)
  foreach(size ${ZEVA_ICON_SIZES})
    install(FILES "${CMAKE_BINARY_DIR}/generated/zeva-${size}.png"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME zeva.png COMPONENT game)
  endforeach()
  install(FILES "${ZEVA_MANUAL}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
  install(FILES packaging/copyright "${ZEVA_CHANGELOG}" DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT game)
endif()

set(CPACK_GENERATOR DEB)
# Two packages: the game (its window, its network side) and the relay with the page.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL)
if(ZEVA_GAME)
  list(APPEND CPACK_COMPONENTS_ALL game)
endif()
if(ZEVA_NETWORK)
  list(APPEND CPACK_COMPONENTS_ALL relay)
endif()
set(CPACK_PACKAGE_NAME zeva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZEVA developers <zeva@example.org>")
set(CPACK_DEBIAN_GAME_PACKAGE_NAME zeva)
set(CPACK_DEBIAN_GAME_DESCRIPTION
    "turn-based jet-fighter duel for two players\nTwo soldiers at one keyboard take turns to move their jets, turn their\nnoses and fire one shot each, over nine battlefields, climbing an air-force\nrank ladder. Square-wave sound, a 640 x 480 picture in 16 colours, texts in\nBrazilian Portuguese.")
set(CPACK_DEBIAN_RELAY_PACKAGE_NAME zeva-server)
set(CPACK_DEBIAN_RELAY_DESCRIPTION
    "relay for network games of the ZEVA jet-fighter duel\nHolds ZEVA's network rooms: a host, a guest who sends keys and watchers who\nsee the battle, over WebSocket, within limits per address and per room. It\nalso serves the game's web page, and comes with a hardened systemd unit and a\nconfiguration for HAProxy in front of several relays.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
