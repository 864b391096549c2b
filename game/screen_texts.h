#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "machine/screen.h"

namespace zeva {

// A text at its place on the text grid, in its colour.
struct PlacedText {
  float row;
  float column;
  float colour;
  std::string text;  // UTF-8 in the tables, code page 437 once converted
  AfterText after = AfterText::NextRow;
};

// Converts a table of UTF-8 texts to code page 437; call once per table.
std::vector<PlacedText> inCodePage437(std::initializer_list<PlacedText> table);

// Writes one text at its place.
void printPlacedText(Screen& screen, const PlacedText& placed);
void printPlacedTexts(Screen& screen, const std::vector<PlacedText>& table);

}  // namespace zeva
