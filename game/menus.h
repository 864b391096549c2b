#pragma once

#include "state/game.h"

namespace zeva {

enum class RestartAnswer { Declined, Restart, Exit };

// The restart dialog. Declined: the screen is as it was and the caller goes on.
// Restart: the caller continues at Flow::Title; Exit: at Flow::ExitSequence.
RestartAnswer askRestart(Game& game);

// The end menu: Flow::Title, Flow::History or Flow::ExitSequence.
Flow showEndMenu(Game& game);
// The history page; continues at Flow::EndMenu.
Flow showHistory(Game& game);

}  // namespace zeva
