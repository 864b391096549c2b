#include "game/menus.h"

#include <vector>

#include "game/flow.h"
#include "game/key_reading.h"
#include "game/screen_texts.h"
#include "platform/palette.h"

namespace zeva {

namespace {

constexpr float kBlack = colour::kBlack, kBlue = colour::kBlue, kLightGrey = colour::kLightGrey,
                kDarkGrey = colour::kDarkGrey;
constexpr float kDialogLeft = 240, kDialogTop = 197, kDialogRight = 390, kDialogBottom = 250;
constexpr float kMenuLeft = 5, kMenuTop = 400, kMenuRight = 635, kMenuBottom = 417;
// The exit sequence flies the jets along this row, under the history text.
constexpr float kJetRowUnderHistory = 350;

const std::vector<PlacedText>& dialogTexts() {
  static const std::vector<PlacedText> table = inCodePage437({
      {14, 33, 7, "  RECOMEÇAR ?  "},
      {15, 33, 7, " (S)im   (N)ao "},
  });
  return table;
}

const PlacedText& endMenuText() {
  static const PlacedText text =
      inCodePage437({{26, 20, 6, "(R)ecomeçar    (H)istoria    (ESC)sair"}}).front();
  return text;
}

const std::vector<PlacedText>& historyTexts() {
  static const std::vector<PlacedText> table = inCodePage437({
      {2, 4, 5, "███████  Z  E  V  A  ███████"},
      {3, 4, 5, "Agosto de 1996", false},
      {4, 4, 5, "Tudo começou com a vontade de fazer um jogo de duelo para dois,"},
      {5, 4, 5, "envolvendo avioes."},
      {6, 4, 5, "Depois pensei em cenarios de batalha que"},
      {7, 4, 5, "fossem locais do mundo."},
      {8, 4, 5, "Comecei a esboçar os desenhos."},
      {9, 4, 5, "O farol saiu da estampa do tapete do banheiro..."},
      {10, 4, 2, "██████████████"},
      {11, 4, 2, "Repare que o Big-Ben mostra as horas de Londres!", false},
      {12, 4, 2, "Consegui concluir mais este jogo e estava dando por encerrado"},
      {13, 4, 2, "o ciclo de jogos de tiro, mas..."},
      {14, 4, 2, "A ideia de aproveitar a logica do programa para criar algo"},
      {15, 4, 2, "novo, com outros cenarios e personagens, nao me sai da cabeça."},
      {16, 4, 2, "E assim pretendo iniciar novamente!"},
      {17, 4, 3, "██████████████"},
      {18, 4, 3, "Espero que seja divertido para vcs jogar, como foi divertido"},
      {19, 4, 3, "para mim criar!!! Obrigado."},
      {20, 4, 8, "(Feito nas horas vagas, entre um cafezinho e outro.)"},
  });
  return table;
}

void drawHistoryPage(Screen& screen) {
  screen.clearScreen();
  screen.drawLine(5, 10, 630, 327, kDarkGrey, LineKind::Box);
  screen.drawLine(6, 11, 629, 326, kDarkGrey, LineKind::Box);
  printPlacedTexts(screen, historyTexts());
}

RestartAnswer readRestartAnswer(Game& game) {
  for (;;) {
    switch (readKeyCharacter(game)) {
      case keys::kEscape:
        return RestartAnswer::Exit;
      case 'S':
        return RestartAnswer::Restart;
      case 'N':
        return RestartAnswer::Declined;
      default:
        break;
    }
  }
}

}  // namespace

RestartAnswer askRestart(Game& game) {
  Screen& screen = game.screen;
  game.dialogSave = screen.grabImage(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom);
  screen.drawLine(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom, kBlue, LineKind::FilledBox);
  screen.drawLine(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom, kLightGrey, LineKind::Box);
  printPlacedTexts(screen, dialogTexts());
  game.restartDialogOpen = true;
  const RestartAnswer answer = readRestartAnswer(game);
  game.restartDialogOpen = false;
  if (answer == RestartAnswer::Declined) {
    screen.putImage(kDialogLeft, kDialogTop, game.dialogSave, PutMode::Replace);
  }
  return answer;
}

Flow showEndMenu(Game& game) {
  Screen& screen = game.screen;
  screen.drawLine(kMenuLeft, kMenuTop, kMenuRight, kMenuBottom, kBlack, LineKind::FilledBox);
  printPlacedText(screen, endMenuText());
  screen.putImage(kMenuLeft, kMenuTop, game.battle.barImage, PutMode::ExclusiveOr);
  for (;;) {
    switch (readKeyCharacter(game)) {
      case 'R':
        return Flow::Title;
      case keys::kEscape:
        return Flow::ExitSequence;
      case 'H':
        return Flow::History;
      default:
        break;
    }
  }
}

Flow showHistory(Game& game) {
  drawHistoryPage(game.screen);
  game.jet(kSoldier1).y = kJetRowUnderHistory;
  game.jet(kSoldier2).y = kJetRowUnderHistory;
  return Flow::EndMenu;
}

}  // namespace zeva
