#include "pilot/key_request.h"

#include "game/flow.h"
#include "game/game.h"

namespace zeva {

KeyRequest keyRequestOf(const Game& game) {
  const SoldierNumber turn = game.battle.turn;
  // Only a person opens the restart dialog, so only a person answers it.
  if (game.restartDialogOpen) return {};
  switch (game.flow) {
    case Flow::Title:
      if (const auto soldier = soldierWhoseNameIsRead(game)) return {Ask::Name, *soldier};
      return {Ask::TitleEnter, std::nullopt};
    case Flow::KeyLoop:
      return {Ask::Turn, turn};
    case Flow::HelicopterAttack:
      return {Ask::HelicopterAttack, turn};
    case Flow::WaitForNextSortie:
      // Every end of a sortie has passed the turn on: the wait is the one who ended it.
      return {Ask::GoOn, turn.other()};
    case Flow::WaitBattleEnd:
      return {Ask::GoOn, turn};  // the winner keeps the turn
    case Flow::EndMenu:
      return {Ask::EndMenu, std::nullopt};
    default:
      return {};
  }
}

}  // namespace zeva
