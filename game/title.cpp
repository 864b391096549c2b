#include "game/title.h"

#include <vector>

#include "combat/jet.h"
#include "game/key_reading.h"
#include "game/screen_texts.h"
#include "platform/palette.h"
#include "state/colour_roles.h"

namespace zeva {

namespace {

// A first name of one blank is the way out of the registration.
const std::string kQuitName = " ";

struct JetPicture {
  SoldierNumber jetNumber;
  float jetSize, x, y, colour, angle;
};
constexpr JetPicture kLargeJet = {kSoldier1, 120, 444, 190, colour::kBrown, -90};
constexpr JetPicture kInnerSilhouette = {kSoldier1, 70, 444, 190, colour::kDarkGrey, -90};
constexpr JetPicture kSoldierJets[2] = {{kSoldier1, 20, 100, 215, role::kJetColours[0], 0},
                                        {kSoldier2, 20, 100, 295, role::kJetColours[1], 0}};

struct NameField {
  float row, column, colour;
};
constexpr NameField kNameFields[2] = {{14, 29, role::kJetColours[0]},
                                      {19, 29, role::kJetColours[1]}};

const std::vector<PlacedText>& gameNameTexts() {
  static const std::vector<PlacedText> table = inCodePage437({
      {7, 50, 14, "Z"},
      {7, 54, 14, "E"},
      {7, 58, 14, "V   A"},
  });
  return table;
}

const std::vector<PlacedText>& keyListTexts() {
  static const std::vector<PlacedText> table = inCodePage437({
      {3, 3, 6, "Use as teclas:"},
      {4, 3, 7, "(← →) para ANGULO"},
      {5, 3, 7, "(↓ ↑) para ALTITUDE"},
      {6, 3, 7, "(< >) Move"},
      {7, 3, 7, "(E)scudo"},
      {8, 3, 7, "(R)ecomeçar"},
      {9, 3, 7, "(ENTER)tiro"},
      {10, 3, 7, "(ESC) sair"},
      {14, 17, 3, "SOLDADO 1 : "},
      {19, 17, 9, "SOLDADO 2 : "},
  });
  return table;
}

const std::vector<PlacedText>& registrationTexts() {
  static const std::vector<PlacedText> table = inCodePage437({
      {23, 17, 8, "Criado, desenhado e programado por um piloto de teclado"},
      {24, 20, 8, "Dedicado a todos que já sonharam em pilotar um caça"},
  });
  return table;
}

void drawJetPicture(Game& game, const JetPicture& picture) {
  game.battle.jetSize = picture.jetSize;
  Jet& jet = game.jet(picture.jetNumber);
  jet.x = picture.x;
  jet.y = picture.y;
  jet.colour = picture.colour;
  jet.angle = picture.angle;
  drawJet(game, picture.jetNumber);
}

void drawTitle(Game& game) {
  Screen& screen = game.screen;
  screen.clearScreen();
  drawJetPicture(game, kLargeJet);
  printPlacedTexts(screen, gameNameTexts());
  drawJetPicture(game, kInnerSilhouette);
  screen.drawLine(8, 19, 632, 362, colour::kDarkGrey, LineKind::Box);
  screen.drawLine(9, 20, 631, 361, colour::kDarkGrey, LineKind::Box);
  for (const JetPicture& picture : kSoldierJets) drawJetPicture(game, picture);
  printPlacedTexts(screen, keyListTexts());
}

// True for Enter, false for Esc; everything else is ignored.
bool waitForEnterOrEscape(Game& game) {
  for (;;) {
    const char key = readKeyCharacter(game);
    if (key == keys::kEnter) return true;
    if (key == keys::kEscape) return false;
  }
}

std::string readName(Game& game, const NameField& field) {
  game.screen.setColor(field.colour);
  game.screen.locate(field.row, field.column);
  return game.machine.keyboard.readLine();
}

}  // namespace

Flow showTitleScreen(Game& game) {
  drawTitle(game);
  if (!waitForEnterOrEscape(game)) return Flow::End;

  printPlacedTexts(game.screen, registrationTexts());
  const std::string name1 = readName(game, kNameFields[0]);
  if (name1 == kQuitName) return Flow::End;
  const std::string name2 = readName(game, kNameFields[1]);
  resetBattle(game, name1, name2);  // it keeps the first 10 characters of each
  game.screen.clearScreen();
  return Flow::StartSortie;
}

std::optional<SoldierNumber> soldierWhoseNameIsRead(const Game& game) {
  if (game.flow != Flow::Title) return std::nullopt;
  for (const SoldierNumber soldier : {kSoldier1, kSoldier2}) {
    const NameField& field = kNameFields[soldier.index()];
    if (game.screen.cursorRow() == field.row && game.screen.cursorColumn() >= field.column) {
      return soldier;
    }
  }
  return std::nullopt;
}

}  // namespace zeva
