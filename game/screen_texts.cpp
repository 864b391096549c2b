/*
 * Converts tables of placed texts from UTF-8 to code page 437 and prints them, setting colour and
 * position for each text, so that no entry relies on the cursor left by the one before.
 */
#include "game/screen_texts.h"

#include "machine/codepage.h"

namespace zeva {

std::vector<PlacedText> inCodePage437(std::initializer_list<PlacedText> table) {
  std::vector<PlacedText> converted(table);
  for (PlacedText& placed : converted) placed.text = toCodePage437(placed.text);
  return converted;
}

void printPlacedText(Screen& screen, const PlacedText& placed) {
  screen.setColor(placed.colour);
  screen.locate(placed.row, placed.column);
  screen.printText(placed.text, placed.after);
}

void printPlacedTexts(Screen& screen, const std::vector<PlacedText>& table) {
  for (const PlacedText& placed : table) printPlacedText(screen, placed);
}

}  // namespace zeva
