#pragma once

#include <string>

#include "combat/outcome.h"
#include "state/game_state.h"

namespace zeva {

enum class LossWording { Shot, Helicopter };

// The soldier in turn hit the enemy: Outcome::Hit, or Outcome::BattleWon for a
// promotion past the top rank.
Outcome awardHit(GameState& game);
// The soldier in turn loses a promotion: Outcome::PromotionLost.
Outcome losePromotion(GameState& game, float barColour, LossWording wording);

}  // namespace zeva
