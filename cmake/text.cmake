# Reading texts from outside, at the bottom of every program (the game, the relay, the
# page): a whole text as a number, and a command line one option at a time.
add_library(zeva_text STATIC text/option_reader.cpp)
target_include_directories(zeva_text PUBLIC "${CMAKE_SOURCE_DIR}")
set_target_properties(zeva_text PROPERTIES POSITION_INDEPENDENT_CODE ON)
