#pragma once

#include "state/game.h"

namespace zeva {

// A shot or a bomb meeting a jet or a paratrooper: rings grow out in ringColour under
// rising tones, then black rings wipe them under falling ones.
void explode(Game& game, float centreX, float centreY, float ringColour);

}  // namespace zeva
