/*
 * Settles a hit or a lost promotion for the soldier in battle.turn: message, new rank, panel, then
 * the end of his turn. Both entry functions take him from battle.turn at the start, since passTurn
 * comes last. A hit that lifts the rank past kTopRank ends differently: the turn and the sortie's
 * shots stay as they are, and BattleWon is returned.
 */
#include "combat/promotion.h"

#include "combat/panel.h"
#include "machine/codepage.h"
#include "state/colour_roles.h"
#include "state/ranks.h"

namespace zeva {

namespace {

constexpr const char* kPromotionTune = "o3 L8 E D+ E D+ E";
constexpr const char* kBattleEndTune = "o3 L8 E D+ E D+ E o2 B o3 D C L2 o2 A";

struct PromotionLook {
  float colour;
  float singleColumn;
  const char* singleText;
};
constexpr PromotionLook kPromotionLooks[2] = {
    {role::kJetColours[0], 4, " PROMOCAO !!!     ( tecle BARRA ) "},
    {role::kJetColours[1], 43, " PROMOCAO !!!    ( tecle BARRA ) "},
};
constexpr float kFirstShotColumn = 12;
constexpr const char* kFirstShotText = " DE PRIMEIRA !!!  GANHOU 2 PROMOCOES !    ( tecle BARRA ) ";

constexpr float kBattleEndColour = colour::kMagenta;
constexpr float kBattleEndColumn = 10;
constexpr const char* kBattleEndText =
    "  FIM DA BATALHA ! FIM DA BATALHA !        ( tecle BARRA )  ";

constexpr float kLossColumn = 12;

// The two wordings of a lost promotion, in code page 437.
const std::string& lossText(LossWording wording) {
  static const std::string byShot =
      toCodePage437("  P E R D E U   U M A   P R O M O C A O !   tecle (BARRA) ");
  static const std::string byHelicopter =
      toCodePage437("  P E R D E U   U M A  P R O M O Ç A O !    ( tecle BARRA )  ");
  return wording == LossWording::Helicopter ? byHelicopter : byShot;
}

// The label is stored beside the rank and the report prints it from there, so both must change
// together.
void setRank(Soldier& soldier, float rank) {
  soldier.rank = rank;
  soldier.rankLabel = rankLabelOf(rank);
}

}  // namespace

Outcome awardHit(GameState& game) {
  // Spaces pressed before the message is on screen must not start the next sortie.
  game.discardKeys(' ');
  game.machine.speaker.playMusic("MB X", kPromotionTune);

  const SoldierNumber shooter = game.battle.turn;
  Soldier& soldier = game.soldier(shooter);
  const PromotionLook& look = kPromotionLooks[shooter.index()];
  // fireShot counts the shot before it flies, so 1 means the sortie's first shot hit. That pays
  // two ranks and a shield, a later hit one rank.
  if (soldier.sortieShots == 1) {
    showBarMessage(game.screen, look.colour, kFirstShotColumn, kFirstShotText);
    setRank(soldier, soldier.rank + 2);
    soldier.firstShotHits += 1;
    soldier.shields += 1;
  } else {
    showBarMessage(game.screen, look.colour, look.singleColumn, look.singleText);
    setRank(soldier, soldier.rank + 1);
  }
  drawSoldierPanel(game.screen, game.battle, shooter, soldier, game.jet(shooter));

  // From one rank below the top, a later hit only reaches kTopRank and the battle goes on, while a
  // first-shot hit passes it and wins. The rank is left above kTopRank here.
  if (soldier.rank > kTopRank) {
    // The turn stays with the winner and the counters stay for the report.
    game.machine.speaker.playMusic("MB X", kBattleEndTune);
    showBarMessage(game.screen, kBattleEndColour, kBattleEndColumn, kBattleEndText);
    return Outcome::BattleWon;
  }
  clearSortieShots(game);
  passTurn(game);
  return Outcome::Hit;
}

Outcome losePromotion(GameState& game, float barColour, LossWording wording) {
  const SoldierNumber loser = game.battle.turn;
  showBarMessage(game.screen, barColour, kLossColumn, lossText(wording));
  Soldier& soldier = game.soldier(loser);
  // Rank 1 is the floor: 2 drops to 1, and 1 stays 1.
  setRank(soldier, soldier.rank - 1 < 1 ? 1 : soldier.rank - 1);
  drawPanel(game.screen, game.battle, game.soldiers, game.jets, loser);
  clearSortieShots(game);
  for (float i = 1; i <= 15; i += 1) game.tone(50 + i, i * game.battle.soundFactor / 10);
  passTurn(game);
  return Outcome::PromotionLost;
}

}  // namespace zeva
