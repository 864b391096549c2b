#pragma once

#include "combat/meets.h"
#include "combat/outcome.h"
#include "state/game_state.h"

namespace zeva {

// The soldier's helicopter shape at the anchor, its tail end top-left.
void drawHelicopter(Screen& screen, SoldierNumber soldierNumber, float anchorX, float anchorY,
                    float bodyColour);
// The helicopter flies along the sky strip from this row down; its bomb falls from it.
inline constexpr float kHelicopterTop = 25;

// What the falling bomb meets at one step, with the helicopter at x and the bomb's row
// at y: the attack and the computer pilot's forecasts share it.
Meets bombMeets(const Screen& screen, SoldierNumber soldierNumber, float x, float y);
// After a step of the fall, with y moved on: the bomb drifted past the side or fell far
// enough, and is lost.
bool bombIsLost(SoldierNumber soldierNumber, float x, float y);
// The helicopter, at x without having dropped its bomb, has passed by.
bool helicopterHasPassed(SoldierNumber soldierNumber, float x);

// The image the attack moves: the shape drawn at the anchor with a column of background
// beyond the tail.
ImageBlock grabHelicopterImage(const Screen& screen, SoldierNumber soldierNumber, float anchorX,
                               float anchorY);
// The whole attack in place of the soldier's turn: Outcome::TurnPassed when the bomb
// missed or was never dropped, Outcome::EscapePressed, or what the bomb's hit or lost
// promotion gave.
Outcome attackWithHelicopter(GameState& game, SoldierNumber soldierNumber);

}  // namespace zeva
