#pragma once

// What the relay's load tests share: their command line and their figures.
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/number_from_text.h"
#include "text/option_reader.h"

namespace zeva::load {

// The value at `share` (0.5 the median) of the values in order.
inline float percentile(std::vector<float> values, double share) {
  if (values.empty()) return 0;
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// An option's number, from `least` to `most`; throws std::invalid_argument.
template <class Number>
Number readNumber(const std::string& name, const std::string& text, Number least, Number most) {
  const std::optional<Number> value = numberFromText<Number>(text);
  if (!value || *value < least || *value > most) {
    throw std::invalid_argument(name + " takes a number from " + std::to_string(least) + " to " +
                                std::to_string(most) + ", not '" + text + "'");
  }
  return *value;
}

// Each option and its value ("--name value" or "--name=value") handed to `take`; every
// option of a load test takes one.
template <class Take>
void readEachOption(int argc, char** argv, Take take) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  OptionReader reader(arguments);
  while (reader.next()) {
    const std::string name(reader.flag());
    const std::optional<std::string> value = reader.takeValue();
    if (!value) throw std::invalid_argument(name + " needs a value");
    take(name, *value);
  }
}

}  // namespace zeva::load
