#pragma once

#include <algorithm>
#include <array>

#include "machine/palette.h"
#include "state/soldier_number.h"

namespace zeva {

// What the colours mean on the battlefield. The screen is the collision map: a shot or
// a bomb tells what it met by the colour under it, so the scenes, the jets and the
// shot must agree on these.
namespace role {

// Each soldier's jet, panel and messages; a shot or bomb of the other one that meets
// this colour hits him.
inline constexpr std::array<int, 2> kJetColours = {colour::kCyan, colour::kLightBlue};
inline constexpr int jetColourOf(SoldierNumber soldier) { return kJetColours[soldier.index()]; }

// Scenery that stops a shot (a crater) or a bomb (a blast).
inline constexpr std::array<int, 7> kSolidScenery = {
    colour::kGreen,     colour::kMagenta,      colour::kBrown, colour::kLightGrey,
    colour::kLightCyan, colour::kLightMagenta, colour::kYellow};
inline constexpr bool isSolidScenery(int c) {
  return std::find(kSolidScenery.begin(), kSolidScenery.end(), c) != kSolidScenery.end();
}

// A raised shield stops a shot as scenery does.
inline constexpr int kShield = colour::kMagenta;
static_assert(isSolidScenery(kShield));

// Hitting a paratrooper costs the shooter a promotion.
inline constexpr int kParatrooper = colour::kLightGreen;

// The trail a shot leaves over the sky.
inline constexpr int kShotTrail = colour::kLightRed;
// The helicopter's falling bomb.
inline constexpr int kBomb = colour::kLightRed;

// A shot passes these hidden and leaves them as they are: white clouds, and the dark
// grey of dark clouds, star dust and the battlefield's frame.
inline constexpr int kWhiteCloud = colour::kWhite;
inline constexpr int kDarkCloud = colour::kDarkGrey;

// The sky of every battle.
inline constexpr int kSky = colour::kBlack;

}  // namespace role

}  // namespace zeva
