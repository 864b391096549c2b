/*
 * Shows the restart dialog, the end menu and the history page, and turns the keys pressed there
 * into answers or flow points. askRestart is a plain call that returns to whoever asked, while
 * showEndMenu and showHistory are steps of the flow loop. The history page does not wait for a key
 * itself: it hands over to the end menu, which draws its bar below the text and does the waiting.
 */
#include "game/menus.h"

#include <vector>

#include "game/flow.h"
#include "game/key_reading.h"
#include "game/screen_texts.h"
#include "machine/palette.h"

namespace zeva {

namespace {

// One set of corners serves the grab, the box, its border and the restoring, so the saved image
// covers just what the dialog hides.
constexpr float kDialogLeft = 240, kDialogTop = 197, kDialogRight = 390, kDialogBottom = 250;
constexpr float kMenuLeft = 5, kMenuTop = 400, kMenuRight = 635, kMenuBottom = 417;
// The exit sequence flies the jets along this row, under the history text.
constexpr float kJetRowUnderHistory = 350;

const std::vector<PlacedText>& dialogTexts() {
  // Built at the first call and then kept, so the conversion runs once, on the UTF-8 text.
  static const std::vector<PlacedText> table = inCodePage437({
      {14, 33, colour::kLightGrey, "  RECOMEÇAR ?  "},
      {15, 33, colour::kLightGrey, " (S)im   (N)ao "},
  });
  return table;
}

const PlacedText& endMenuText() {
  // The text is copied out of the temporary table, which is gone after this statement; a reference
  // into it would dangle.
  static const PlacedText text =
      inCodePage437({{26, 20, colour::kBrown, "(R)ecomeçar    (H)istoria    (ESC)sair"}}).front();
  return text;
}

const std::vector<PlacedText>& historyTexts() {
  // Each line carries its own row, so a line put in between means renumbering those below it.
  static const std::vector<PlacedText> table = inCodePage437({
      {2, 4, colour::kMagenta, "███████  Z  E  V  A  ███████"},
      {3, 4, colour::kMagenta, "Agosto de 1996", AfterText::StayOnRow},
      {4, 4, colour::kMagenta, "Tudo começou com a vontade de fazer um jogo de duelo para dois,"},
      {5, 4, colour::kMagenta, "envolvendo avioes."},
      {6, 4, colour::kMagenta, "Depois pensei em cenarios de batalha que"},
      {7, 4, colour::kMagenta, "fossem locais do mundo."},
      {8, 4, colour::kMagenta, "Comecei a esboçar os desenhos."},
      {9, 4, colour::kMagenta, "O farol saiu da estampa do tapete do banheiro..."},
      {10, 4, colour::kGreen, "██████████████"},
      {11, 4, colour::kGreen, "Repare que o Big-Ben mostra as horas de Londres!",
       AfterText::StayOnRow},
      {12, 4, colour::kGreen, "Consegui concluir mais este jogo e estava dando por encerrado"},
      {13, 4, colour::kGreen, "o ciclo de jogos de tiro, mas..."},
      {14, 4, colour::kGreen, "A ideia de aproveitar a logica do programa para criar algo"},
      {15, 4, colour::kGreen, "novo, com outros cenarios e personagens, nao me sai da cabeça."},
      {16, 4, colour::kGreen, "E assim pretendo iniciar novamente!"},
      {17, 4, colour::kCyan, "██████████████"},
      {18, 4, colour::kCyan, "Espero que seja divertido para vcs jogar, como foi divertido"},
      {19, 4, colour::kCyan, "para mim criar!!! Obrigado."},
      {20, 4, colour::kDarkGrey, "(Feito nas horas vagas, entre um cafezinho e outro.)"},
  });
  return table;
}

void drawHistoryPage(Screen& screen) {
  screen.clearScreen();
  screen.drawLine(5, 10, 630, 327, colour::kDarkGrey, LineKind::Box);
  screen.drawLine(6, 11, 629, 326, colour::kDarkGrey, LineKind::Box);
  printPlacedTexts(screen, historyTexts());
}

// Waits until Esc, S or N comes and ignores the rest. S means yes here, not sound off as in the
// key loop, and Delete counts as S.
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
  const ImageBlock hidden = screen.grabImage(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom);
  screen.drawLine(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom, colour::kBlue,
                  LineKind::FilledBox);
  screen.drawLine(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom, colour::kLightGrey,
                  LineKind::Box);
  printPlacedTexts(screen, dialogTexts());
  game.restartDialogOpen = true;
  const RestartAnswer answer = readRestartAnswer(game);
  game.restartDialogOpen = false;
  // Only a declined dialog restores the picture, because the caller goes on playing over it. The
  // other answers leave the box on the screen and move to another flow point.
  if (answer == RestartAnswer::Declined) {
    screen.putImage(kDialogLeft, kDialogTop, hidden, PutMode::Replace);
  }
  return answer;
}

Flow showEndMenu(Game& game) {
  Screen& screen = game.screen;
  screen.drawLine(kMenuLeft, kMenuTop, kMenuRight, kMenuBottom, colour::kBlack,
                  LineKind::FilledBox);
  printPlacedText(screen, endMenuText());
  // Exclusive-or mixes the bar with what is already there, so the box must be black and the text
  // printed first. Black takes the bar's blue, and brown text (6) over blue (1) turns light grey
  // (7) in the usual 16-colour numbering.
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
  // Row 350 lies between the page's frame, which ends at 327, and the menu bar at 400. The next
  // sortie's scene layout sets the heights anew.
  game.jet(kSoldier1).y = kJetRowUnderHistory;
  game.jet(kSoldier2).y = kJetRowUnderHistory;
  return Flow::EndMenu;
}

}  // namespace zeva
