# The game's tests: GoogleTest binaries per folder, the fuzz targets over their inputs,
# the golden battle, the real window under Xvfb, the Debian packages and the page.
# What each folder's tests link besides GoogleTest: the library they test and the back
# ends they drive it with (the window's back end as a static library).
set(zeva_tests_text zeva_text)
set(zeva_tests_machine zeva_machine zeva_backend_headless)
set(zeva_tests_io zeva_io)
set(zeva_tests_backends zeva_backend_headless zeva_backend_replay zeva_backend_net
                        zeva_backend_web_keys zeva_io zeva_scenes zeva_game zeva_pilot)
set(zeva_tests_state zeva_game zeva_backend_headless)
set(zeva_tests_game zeva_game zeva_backend_headless)
set(zeva_tests_combat zeva_game zeva_backend_headless)
set(zeva_tests_scenes zeva_scenes zeva_backend_headless)
set(zeva_tests_pilot zeva_pilot zeva_backend_headless)
set(zeva_tests_app zeva_app zeva_backend_headless zeva_io ${CMAKE_DL_LIBS})
# Without the window or the network side, their tests go too.
if(ZEVA_WINDOW)
  list(APPEND zeva_tests_backends zeva_backend_sdl)
else()
  set(zeva_tests_without_backends gamepad sdl_backend window_helpers window_sound)
endif()
if(ZEVA_NETWORK)
  list(APPEND zeva_tests_app zeva_net)
else()
  set(zeva_tests_without_app network)
endif()
foreach(area text machine io backends state game combat scenes pilot app)
  file(GLOB tests_${area} CONFIGURE_DEPENDS tests/${area}/*.cpp)
  foreach(left_out ${zeva_tests_without_${area}})
    list(FILTER tests_${area} EXCLUDE REGEX ".*/${left_out}_test\\.cpp$")
  endforeach()
  if(tests_${area})
    add_executable(test_${area} ${tests_${area}})
    target_link_libraries(test_${area} PRIVATE ${zeva_tests_${area}} GTest::gtest GTest::gtest_main)
    target_compile_definitions(test_${area} PRIVATE ZEVA_BINARY="$<TARGET_FILE:zeva>"
                                                    ZEVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_dependencies(test_${area} zeva)
    # The back ends' common contract runs over the window too where it is built.
    if(area STREQUAL "backends" AND ZEVA_WINDOW)
      target_compile_definitions(test_${area} PRIVATE ZEVA_TEST_WINDOW)
    endif()
    # The network games run against a relay of their own, with clients of the tests' own.
    if(area STREQUAL "app" AND ZEVA_NETWORK)
      target_compile_definitions(test_${area} PRIVATE ZEVA_SERVER="$<TARGET_FILE:zeva-server>"
                                                      ZEVA_NETWORK_MODULE="$<TARGET_FILE:zeva_network>")
      add_dependencies(test_${area} zeva-server)
    endif()
    gtest_discover_tests(test_${area} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  endif()
endforeach()

# Every fuzz target, built without libFuzzer, runs once over its seeds and kept findings.
foreach(fuzzer_source ${ZEVA_FUZZERS})
  get_filename_component(fuzzer "${fuzzer_source}" NAME_WE)
  string(REGEX REPLACE "_fuzzer$" "" fuzz_inputs "${fuzzer}")
  add_executable(inputs_of_${fuzzer} "${fuzzer_source}" fuzz/run_inputs.cpp)
  target_link_libraries(inputs_of_${fuzzer} PRIVATE zeva_app zeva_backend_headless)
  add_test(NAME ${fuzzer}_inputs
           COMMAND inputs_of_${fuzzer} "${CMAKE_SOURCE_DIR}/fuzz/seeds/${fuzz_inputs}"
                   "${CMAKE_SOURCE_DIR}/fuzz/regressions/${fuzz_inputs}")
endforeach()

# The long battle: its trace, screenshots and states must stay byte for byte the same.
add_test(NAME long_battle_unchanged
         COMMAND bash "${CMAKE_SOURCE_DIR}/tests/golden/check.sh" "$<TARGET_FILE:zeva>")

# The real window under Xvfb, when the tools are there (CI installs them).
find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
find_program(IMPORT_TOOL import)
find_program(OPENBOX openbox)
find_program(XPROP xprop)
find_package(Python3 COMPONENTS Interpreter)

# Every Xvfb test takes its turn on the display: two xvfb-run -a started at once may pick
# the same display number.
function(add_window_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 RESOURCE_LOCK xvfb)
  if(ZEVA_SANITIZE)
    # The display's GL and D-Bus libraries keep allocations to the end of the process;
    # memory errors are still caught, only the leak report is off for the real window.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
endfunction()

if(NOT ZEVA_WINDOW)
  set(XVFB_RUN OFF)
endif()
if(XVFB_RUN AND XDOTOOL AND IMPORT_TOOL)
  add_window_test(window_smoke bash "${CMAKE_SOURCE_DIR}/tests/window_smoke.sh" "$<TARGET_FILE:zeva>")
  # A battle played in the window with xdotool keys, recorded, and replayed headless.
  add_window_test(record_replay_window
                  bash "${CMAKE_SOURCE_DIR}/tests/record_replay_window.sh" "$<TARGET_FILE:zeva>")
endif()
# Two windows, a host's and a guest's, play through a relay of the test's own.
if(XVFB_RUN AND XDOTOOL AND IMPORT_TOOL AND ZEVA_NETWORK)
  add_window_test(network_windows bash "${CMAKE_SOURCE_DIR}/tests/network_windows.sh"
                  "$<TARGET_FILE:zeva>" "$<TARGET_FILE:zeva-server>")
endif()

# Game controllers pressed through SDL's virtual joysticks, in a real window.
if(XVFB_RUN)
  add_window_test(window_gamepads "${XVFB_RUN}" -a -s "-screen 0 1024x768x24"
                  env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$<TARGET_FILE:test_backends>"
                  "--gtest_filter=Gamepad.*")
  # The back ends' contract, kept by the real window on a display.
  add_window_test(window_contract "${XVFB_RUN}" -a -s "-screen 0 1024x768x24"
                  env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$<TARGET_FILE:test_backends>"
                  "--gtest_filter=BackendContract/Window.*")
endif()

# The real window's faults, one test per case so that each names its case.
if(XVFB_RUN AND XDOTOOL AND OPENBOX AND Python3_Interpreter_FOUND)
  execute_process(COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tests/window_faults.py" --list
                  OUTPUT_VARIABLE window_fault_cases)
  foreach(fault_case ${window_fault_cases})
    add_window_test(window_fault_${fault_case} "${Python3_EXECUTABLE}"
                    "${CMAKE_SOURCE_DIR}/tests/window_faults.py" "$<TARGET_FILE:zeva>" ${fault_case})
  endforeach()
endif()

# Windows on the real clock, nobody pressing a key but where a case says: one test per case.
if(XVFB_RUN AND XDOTOOL AND IMPORT_TOOL AND Python3_Interpreter_FOUND AND ZEVA_NETWORK)
  execute_process(COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tests/real_time.py" --list
                  OUTPUT_VARIABLE real_time_cases)
  foreach(real_time_case ${real_time_cases})
    add_window_test(real_time_${real_time_case} "${Python3_EXECUTABLE}"
                    "${CMAKE_SOURCE_DIR}/tests/real_time.py" "$<TARGET_FILE:zeva>"
                    "$<TARGET_FILE:zeva-server>" ${real_time_case})
  endforeach()
endif()

# Sharp full screen and whole-factor windows, with and without a window manager.
if(XVFB_RUN AND XDOTOOL AND IMPORT_TOOL AND OPENBOX AND XPROP)
  add_window_test(window_scaling bash "${CMAKE_SOURCE_DIR}/tests/window_scaling.sh" "$<TARGET_FILE:zeva>")
endif()

# The Debian package (not of a sanitized build: that binary is no release).
find_program(LINTIAN lintian)
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LINTIAN AND DESKTOP_FILE_VALIDATE AND DPKG_SHLIBDEPS AND IMPORT_TOOL AND NOT ZEVA_SANITIZE AND
   ZEVA_WINDOW AND ZEVA_NETWORK)
  add_test(NAME debian_package
           COMMAND bash "${CMAKE_SOURCE_DIR}/tests/package.sh" "${CMAKE_BINARY_DIR}")
  set_tests_properties(debian_package PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()

# The page in headless Chromium, built with emscripten by the test itself; skipped
# (status 77) where a tool is missing; `ctest -LE browser` leaves it out. Not under the
# sanitizers: the page's code is the same, and the browser is not ours.
if(NOT ZEVA_SANITIZE AND ZEVA_NETWORK)
  add_test(NAME browser
           COMMAND bash "${CMAKE_SOURCE_DIR}/tests/web/run.sh" "$<TARGET_FILE:zeva>"
                   "${CMAKE_BINARY_DIR}/web")
  # Alone, so that the real-time checks of the sound are not starved of the processor.
  set_tests_properties(browser PROPERTIES LABELS browser SKIP_RETURN_CODE 77 TIMEOUT 900
                                          RUN_SERIAL TRUE)
  # CTest does not show why a test was skipped: say it here.
  find_program(ZEVA_EMXX em++)
  if(NOT ZEVA_EMXX OR NOT EXISTS /usr/bin/chromium OR
     NOT EXISTS "${CMAKE_SOURCE_DIR}/tests/web/node_modules/puppeteer-core")
    message(WARNING "The browser tests will be skipped: emscripten, chromium or puppeteer-core "
                    "is missing (bash scripts/web.sh deps --tests installs them).")
  endif()
endif()
