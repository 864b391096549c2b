#pragma once

namespace zeva {

// What a combat operation ended in, as the rules see it; the flow (game/) turns it into
// the next flow point. The records are already up to date: a turn or sortie that ended
// has passed the turn on, a promotion is in the ranks.
enum class Outcome {
  TurnGoesOn,     // the soldier in turn keeps the keys
  TurnPassed,     // a miss, a crater, a bomb on the scenery, a helicopter that passed by
  Hit,            // the enemy's jet is down and the hitter promoted: the sortie is over
  BattleWon,      // a promotion past the top rank: the battle is over
  PromotionLost,  // a paratrooper hit or an empty tank: the sortie is over
  EscapePressed,  // Esc during the helicopter's flight
};

}  // namespace zeva
