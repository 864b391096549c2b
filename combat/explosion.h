#pragma once

#include "machine/machine.h"

namespace zeva {

// A shot or a bomb meeting a jet or a paratrooper: rings grow out in ringColour under
// rising tones, then black rings wipe them under falling ones.
void explode(Machine& machine, float soundFactor, float centreX, float centreY, float ringColour);

}  // namespace zeva
