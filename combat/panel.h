#pragma once

#include <array>
#include <string>

#include "machine/image_block.h"
#include "machine/screen.h"
#include "state/records.h"
#include "state/soldier_number.h"

namespace zeva {

// Both halves of the panel: the active soldier's in his colours, the other's in grey.
void drawPanel(Screen& screen, const BattleState& battle, const std::array<Soldier, 2>& soldiers,
               const std::array<Jet, 2>& jets, SoldierNumber activeSoldier);
// The soldier's half of the panel in his colours, from his records.
void drawSoldierPanel(Screen& screen, const BattleState& battle, SoldierNumber soldierNumber,
                      const Soldier& soldier, const Jet& jet);
// The gauge of the soldier's tank, filled to the fuel left.
void drawFuelGauge(Screen& screen, SoldierNumber soldierNumber, float fuel, float fuelScale);

// A new turn wipes the message bar, both sight boxes and the row under the top line.
void wipeTurnMarks(Screen& screen);
// The sight in the soldier's half of the panel, on its box filled anew.
void drawSight(Screen& screen, SoldierNumber soldierNumber);

// The message bar under the battlefield: its text row, and the fill under the text.
inline constexpr float kMessageBarRow = 23;
void fillMessageBar(Screen& screen, float colour);
// Fill the message bar with the colour and write the text (code page 437) on its row.
void showBarMessage(Screen& screen, float colour, float column, const std::string& text);

// Where the blue bar image is taken at program start and put back over the top line.
inline constexpr float kBarImageLeft = 5, kBarImageTop = 0, kBarImageRight = 635,
                       kBarImageBottom = 15;
// The key help line on text row 1, under the blue bar.
void drawTopLine(Screen& screen, const ImageBlock& barImage);

}  // namespace zeva
