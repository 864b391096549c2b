/*
 * Paints the title, waits for Enter or Esc, then reads the two names and hands them to
 * resetBattle. The picture comes from fixed tables, and the entries of the two small jets also set
 * the jets in the game state, so state and screen agree. The name fields serve both the reading
 * and a separate query, which tells from the flow point and the text cursor whose name is being
 * typed.
 */
#include <vector>

#include "combat/jet.h"
#include "game/flow.h"
#include "game/game.h"
#include "game/key_reading.h"
#include "game/screen_texts.h"
#include "machine/palette.h"
#include "scenes/scenery.h"
#include "state/colour_roles.h"

namespace zeva {

namespace {

// The title's frame is the battlefield's, three rows deeper.
constexpr float kTitleFrameExtraDepth = 3;

// A first name of one blank is the way out of the registration.
const std::string kQuitName = " ";

struct JetPicture {
  SoldierNumber jetNumber;
  float jetSize, x, y, colour, angle;
};
constexpr JetPicture kLargeJet = {kSoldier1, 120, 444, 190, colour::kBrown, -90};
// Same place and angle as the large jet, at size 70 instead of 120; drawTitle paints it later, on
// top.
constexpr JetPicture kInnerSilhouette = {kSoldier1, 70, 444, 190, colour::kDarkGrey, -90};
constexpr JetPicture kSoldierJets[2] = {{kSoldier1, 20, 100, 215, role::kJetColours[0], 0},
                                        {kSoldier2, 20, 100, 295, role::kJetColours[1], 0}};

struct NameField {
  float row, column, colour;
};
// The input starts right behind the prompt: "SOLDADO 1 : " has 12 characters from column 17, so it
// fills 17 to 28 and the name begins at 29. A change to the prompt's length or column must be
// repeated here.
constexpr NameField kNameFields[2] = {{14, 29, role::kJetColours[0]},
                                      {19, 29, role::kJetColours[1]}};

const std::vector<PlacedText>& gameNameTexts() {
  static const std::vector<PlacedText> table = inCodePage437({
      {7, 50, colour::kYellow, "Z"},
      {7, 54, colour::kYellow, "E"},
      {7, 58, colour::kYellow, "V   A"},
  });
  return table;
}

const std::vector<PlacedText>& keyListTexts() {
  static const std::vector<PlacedText> table = inCodePage437({
      {3, 3, colour::kBrown, "Use as teclas:"},
      {4, 3, colour::kLightGrey, "(← →) para ANGULO"},
      {5, 3, colour::kLightGrey, "(↓ ↑) para ALTITUDE"},
      {6, 3, colour::kLightGrey, "(< >) Move"},
      {7, 3, colour::kLightGrey, "(E)scudo"},
      {8, 3, colour::kLightGrey, "(R)ecomeçar"},
      {9, 3, colour::kLightGrey, "(ENTER)tiro"},
      {10, 3, colour::kLightGrey, "(ESC) sair"},
      {14, 17, role::kJetColours[0], "SOLDADO 1 : "},
      {19, 17, role::kJetColours[1], "SOLDADO 2 : "},
  });
  return table;
}

const std::vector<PlacedText>& registrationTexts() {
  static const std::vector<PlacedText> table = inCodePage437({
      {23, 17, colour::kDarkGrey, "Criado, desenhado e programado por um piloto de teclado"},
      {24, 20, colour::kDarkGrey, "Dedicado a todos que já sonharam em pilotar um caça"},
  });
  return table;
}

// The picture's jet; its tank is whatever the record holds.
Jet placedJet(Jet jet, const JetPicture& picture) {
  jet.x = picture.x;
  jet.y = picture.y;
  jet.colour = picture.colour;
  jet.angle = picture.angle;
  // Computed last, since the outline is derived from the jet as placed by the lines above.
  jet.outline = jetOutline(jet, picture.jetSize);
  return jet;
}

void drawJetPicture(Screen& screen, const JetPicture& picture) {
  // A default Jet is enough for painting and leaves the game's own jets untouched; placeTitleJets
  // sets those.
  drawJetFigure(screen, placedJet(Jet{}, picture), picture.jetSize);
}

void drawTitle(Screen& screen) {
  screen.clearScreen();
  drawJetPicture(screen, kLargeJet);
  printPlacedTexts(screen, gameNameTexts());
  drawJetPicture(screen, kInnerSilhouette);
  drawFieldFrame(screen, kTitleFrameExtraDepth);
  for (const JetPicture& picture : kSoldierJets) drawJetPicture(screen, picture);
  printPlacedTexts(screen, keyListTexts());
}

// The soldiers' jets stay where the title shows them, at its size, until the sortie
// places them.
void placeTitleJets(Game& game) {
  for (const JetPicture& picture : kSoldierJets) {
    game.jet(picture.jetNumber) = placedJet(game.jet(picture.jetNumber), picture);
    // The battle has one size for both jets. Both entries hold 20, so it does not matter which is
    // stored last.
    game.battle.jetSize = picture.jetSize;
  }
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
  drawTitle(game.screen);
  placeTitleJets(game);
  if (!waitForEnterOrEscape(game)) return Flow::End;

  printPlacedTexts(game.screen, registrationTexts());
  const std::string name1 = readName(game, kNameFields[0]);
  // The comparison is exact: an empty name or two blanks go on to the second name. The second name
  // has no such way out.
  if (name1 == kQuitName) return Flow::End;
  const std::string name2 = readName(game, kNameFields[1]);
  resetBattle(game, name1, name2);  // it keeps the first 10 characters of each
  game.screen.clearScreen();
  return Flow::StartSortie;
}

std::optional<SoldierNumber> soldierWhoseNameIsRead(const Game& game) {
  // At other flow points the cursor may rest on the same rows without a name being read.
  if (game.flow != Flow::Title) return std::nullopt;
  for (const SoldierNumber soldier : {kSoldier1, kSoldier2}) {
    const NameField& field = kNameFields[soldier.index()];
    // The fields lie on different rows, so at most one matches. With the cursor at row 19, column
    // 33 the answer is the second soldier; at column 20 of that row, inside the prompt, it is
    // nobody.
    if (game.screen.cursorRow() == field.row && game.screen.cursorColumn() >= field.column) {
      return soldier;
    }
  }
  return std::nullopt;
}

}  // namespace zeva
