#include "combat/explosion.h"

#include "platform/palette.h"

namespace zeva {

void explode(Game& game, float centreX, float centreY, float ringColour) {
  const float sound = game.battle.soundFactor;
  for (float r = 1; r <= 65; r += 5) {
    game.screen.drawCircle(centreX, centreY, r, ringColour);
    game.tone(15 * r + 650, 0.7f * sound);
  }
  for (float r = 1; r <= 65; r += 2) {
    game.screen.drawCircle(centreX, centreY, r, colour::kBlack);
    game.tone(1500 - 15 * r, 0.3f * sound);
  }
}

}  // namespace zeva
