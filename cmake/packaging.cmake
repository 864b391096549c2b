# Installing where a Linux desktop looks, and the Debian package.
include(GNUInstallDirs)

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
add_custom_target(zeva_desktop_files ALL DEPENDS ${icon_files} "${ZEVA_MANUAL}")

install(TARGETS zeva RUNTIME DESTINATION ${ZEVA_INSTALL_GAMESDIR})
install(TARGETS zeva_window zeva_network LIBRARY DESTINATION ${ZEVA_INSTALL_MODULEDIR})
install(FILES packaging/zeva.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${ZEVA_ICON_SIZES})
  install(FILES "${CMAKE_BINARY_DIR}/generated/zeva-${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME zeva.png)
endforeach()
install(FILES "${ZEVA_MANUAL}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES packaging/copyright "${ZEVA_CHANGELOG}" DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZEVA developers <zeva@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn-based jet-fighter duel for two players")
set(CPACK_PACKAGE_DESCRIPTION
    "Two soldiers at one keyboard take turns to move their jets, turn their\nnoses and fire one shot each, over nine battlefields, climbing an air-force\nrank ladder. Square-wave sound, a 640 x 480 picture in 16 colours, texts in\nBrazilian Portuguese.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
