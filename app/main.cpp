/*
 * Turns the arguments into options and hands them to runProgram, whose result becomes the exit
 * status; a bad option returns kExitBadInput, while help and version print and return 0 first.
 */
#include <iostream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/runner.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  zeva::Options options;
  try {
    options = zeva::parseOptions(arguments);
  } catch (const zeva::OptionError& error) {
    zeva::reportError(std::cerr, error.what());
    return zeva::kExitBadInput;
  }
  if (options.help) {
    std::cout << zeva::usageText();
    return 0;
  }
  if (options.version) {
    std::cout << "zeva " << ZEVA_VERSION << '\n';
    return 0;
  }
  return zeva::runProgram(options, std::cerr);
}
