/*
 * Sounds one tone with each circle: 665 up to 1565 over 13 coloured rings, then 1485 down to 525
 * over 33 black ones; soundFactor leaves the pitch alone.
 */
#include "combat/explosion.h"

#include "machine/palette.h"

namespace zeva {

void explode(Machine& machine, float soundFactor, float centreX, float centreY, float ringColour) {
  for (float radius = 1; radius <= 65; radius += 5) {
    machine.screen.drawCircle(centreX, centreY, radius, ringColour);
    machine.speaker.tone(15 * radius + 650, 0.7f * soundFactor);
  }
  for (float radius = 1; radius <= 65; radius += 2) {
    machine.screen.drawCircle(centreX, centreY, radius, colour::kBlack);
    machine.speaker.tone(1500 - 15 * radius, 0.3f * soundFactor);
  }
}

}  // namespace zeva
