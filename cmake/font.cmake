# The 8 x 16 code page 437 font comes from Debian's console-data package and is turned
# into a glyph table at build time; the repository holds no font data.
set(ZEVA_FONT_FILE "/usr/share/consolefonts/default8x16.psf.gz" CACHE FILEPATH "PSF1 8x16 font")
if(NOT EXISTS "${ZEVA_FONT_FILE}")
  message(FATAL_ERROR "The font ${ZEVA_FONT_FILE} is missing: install Debian's console-data package (apt-get install console-data).")
endif()
set(ZEVA_FONT_TABLE "${CMAKE_BINARY_DIR}/generated/font_table.cpp")

# The table, made by `tool` (cmake/make_font_table.cpp built for this machine: a target,
# or the path of a program built by hand).
function(zeva_font_table tool)
  add_custom_command(
    OUTPUT "${ZEVA_FONT_TABLE}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
    COMMAND "${tool}" "${ZEVA_FONT_FILE}" "${ZEVA_FONT_TABLE}"
    DEPENDS "${tool}" "${ZEVA_FONT_FILE}"
    COMMENT "Turning ${ZEVA_FONT_FILE} into a glyph table")
endfunction()
