#pragma once

#include "game/game.h"

namespace zeva {

enum class RestartAnswer { Declined, Restart, Exit };

// The restart dialog. Declined: the screen is as it was and the caller goes on.
// Restart: the caller continues at Flow::Title; Exit: at Flow::ExitSequence.
RestartAnswer askRestart(Game& game);

}  // namespace zeva
