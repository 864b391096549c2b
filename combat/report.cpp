/*
 * Shows the closing screen of a battle: a table with both soldiers' shots, precision and
 * promotions, then the winner's line and the loser's fate. showBattleReport clears the screen,
 * draws the bands and labels, and has writeSoldierColumn work out each column from the soldier's
 * record. Whoever holds the turn is taken as the winner, so the turn must not be passed on before
 * the call. Texts with accents are converted to code page 437 once and kept in static storage.
 */
#include "combat/report.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/codepage.h"
#include "state/colour_roles.h"
#include "state/ranks.h"

namespace zeva {

namespace {

struct Band {
  float x1, y1, x2, y2;
  LineKind kind;
};
// Taking 16 pixels to a text row, the bands hold row 2, rows 4 to 9, row 11 and row 13. Row 11,
// for example, covers y 160 to 175, inside the band from 156 to 178. Moving a text row therefore
// means moving its band.
constexpr Band kBands[] = {
    {0, 10, 630, 37, LineKind::FilledBox},
    {50, 44, 600, 145, LineKind::Box},
    {50, 156, 600, 178, LineKind::Box},
    {50, 187, 600, 211, LineKind::FilledBox},
};
constexpr float kLayoutColour = colour::kDarkGrey;

struct RowLabel {
  float row;
  const char* text;
};
// Each label is padded on the left to 13 characters so that the right edges line up. The rows
// repeat the row constants below, so the two must change together; the rating on row 13 has no
// label.
constexpr RowLabel kRowLabels[] = {
    {4, "      Jogador"}, {5, "        Posto"}, {6, "        Tiros"},  {7, "       De 1a."},
    {8, "     Precisao"}, {9, "    Promoçoes"}, {11, "Classificaçao"},
};
constexpr float kLabelColumn = 9;
constexpr float kTotalRow = 2, kTotalColumn = 8;

// The rows of each soldier's column.
constexpr float kNameRow = 4, kRankRow = 5, kShotsRow = 6, kFirstShotRow = 7, kPrecisionRow = 8,
                kPromotionsRow = 9, kClassificationRow = 11, kRatingRow = 13;

struct ColumnLook {
  float column;
  float winnerColour;
};
constexpr ColumnLook kColumns[2] = {{28, role::kJetColours[0]}, {52, role::kJetColours[1]}};
constexpr float kLoserColour = colour::kLightGrey;

constexpr float kWinnerRow = 16, kLoserRow = 18, kFateRow = 19, kClosingColumn = 10;
constexpr const char* kWinnerText = " tornou-se o senhor de nosso amado espaço !!!";
// The leading Mb is the background mode of BASIC's PLAY strings, in which a tune sounds while the
// program goes on.
constexpr const char* kClosingTune = "MbT250L8O2B>EGAA+BA+AL4G<B>DL2E.L32F+.G.F+.L8EL4DL2E.";

constexpr std::size_t kCutLength = 5;

// The count is written out, so a new text needs it raised as well; a slot without a text would
// hold a null pointer. pickLoserFate takes its range from this size.
constexpr std::array<const char*, 10> kFates = {
    "foi mandado para a Lua amarrado num foguete...",
    "foi obrigado a comer pastel de vento toda a vida...",
    "foi jogado do aviao com o paraquedas furado...",
    "foi pilotar carrinho de supermercado...",
    "foi enviado para a Lua num foguete de Sao Joao...",
    "foi aprender a voar no Playstation...",
    "foi rebaixado a piloto de aviaozinho de carrossel...",
    "foi condenado a comer pudim de lesma (eca!) pelo resto da vida...",
    "ganhou uma passagem (só de ida) para o Xumbreguistao...",
    "foi atropelado por um Boeing!...",
};

// Keeps the order of kFates, so an index means the same fate in both.
const std::vector<std::string>& fateTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> converted;
    for (const char* fate : kFates) converted.push_back(toCodePage437(fate));
    return converted;
  }();
  return texts;
}

// Numbers are cut, never rounded: the first five characters of the number text, the
// sign slot included.
std::string cutNumberText(float value) { return numberText(value).substr(0, kCutLength); }

// Turns a cut number text back into a value, skipping the blank in the sign slot. An empty or
// blank text gives 0.
float readBack(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  // strtof reads the number texts as from_chars would; the browser build's library has
  // no from_chars for floats.
  return std::strtof(text.c_str() + start, nullptr);
}

// The first limit is exclusive and the others inclusive: 30 is already REGULAR, 50 still REGULAR,
// 70 still BOM and 90 still OTIMO.
const char* ratingOf(float classification) {
  if (classification < 30) return "PESSIMO";
  if (classification <= 50) return "REGULAR";
  if (classification <= 70) return "BOM";
  if (classification <= 90) return "OTIMO";
  return "EXCELENTE";
}

void printAt(Screen& screen, float row, float column, const std::string& text) {
  screen.locate(row, column);
  screen.printText(text, AfterText::NextRow);
}

void printNumberAt(Screen& screen, float row, float column, float value) {
  screen.locate(row, column);
  screen.printNumber(value, AfterText::NextRow);
}

// The winner's column is in his colour, the loser's in grey.
void writeSoldierColumn(Screen& screen, SoldierNumber soldierNumber, const Soldier& soldier,
                        bool isWinner) {
  const ColumnLook& look = kColumns[soldierNumber.index()];
  const float column = look.column;
  screen.setColor(isWinner ? look.winnerColour : kLoserColour);
  // Rank 1 counts as no promotion, so rank 11 means ten.
  const float promotions = soldier.rank - 1;

  printAt(screen, kNameRow, column, " " + soldier.name);
  printAt(screen, kRankRow, column, " " + soldier.rankLabel);
  printNumberAt(screen, kShotsRow, column, soldier.totalShots);
  printNumberAt(screen, kFirstShotRow, column, soldier.firstShotHits);
  // 0 of 0 has no value: a soldier who never fired has no promotions either.
  const std::string precision = soldier.totalShots == 0
                                    ? numberText(0)
                                    : cutNumberText(promotions / soldier.totalShots * 100);
  // With 2 promotions from 3 shots the value is 66.66667, and the cut leaves the sign slot and
  // 66.6.
  printAt(screen, kPrecisionRow, column, precision + " %");
  printNumberAt(screen, kPromotionsRow, column, promotions);

  // The share of ten promotions in percent: 7 promotions give 70 and the rating BOM. Reading the
  // cut text back makes the printed number and the rating rest on the same value.
  const float classification = readBack(cutNumberText(promotions * 100 / 10));
  screen.locate(kClassificationRow, column);
  screen.printNumber(classification, AfterText::StayOnRow);
  screen.printText(" %", AfterText::NextRow);
  printAt(screen, kRatingRow, column, std::string(" ") + ratingOf(classification) + " ");
}

}  // namespace

void showBattleReport(GameState& game) {
  Screen& screen = game.screen;
  screen.clearScreen();
  for (const Band& band : kBands) {
    screen.drawLine(band.x1, band.y1, band.x2, band.y2, kLayoutColour, band.kind);
  }
  screen.setColor(kLayoutColour);
  screen.locate(kTotalRow, kTotalColumn);
  screen.printText(" TIROS:", AfterText::StayOnRow);
  screen.printNumber(game.soldier(kSoldier1).totalShots + game.soldier(kSoldier2).totalShots,
                     AfterText::NextRow);
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> converted;
    for (const RowLabel& label : kRowLabels) converted.push_back(toCodePage437(label.text));
    return converted;
  }();
  // Labels were converted in the order of kRowLabels, so index i finds both the text and its row.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    printAt(screen, kRowLabels[i].row, kLabelColumn, labels[i]);
  }

  // The winner keeps the turn.
  const SoldierNumber winner = game.battle.turn;
  for (const SoldierNumber soldier : {kSoldier1, kSoldier2}) {
    writeSoldierColumn(screen, soldier, game.soldier(soldier), soldier == winner);
  }
  game.machine.speaker.playMusic(kClosingTune);

  const SoldierNumber loser = winner.other();
  static const std::string winnerText = toCodePage437(kWinnerText);
  screen.setColor(kColumns[winner.index()].winnerColour);
  printAt(screen, kWinnerRow, kClosingColumn, game.soldier(winner).name + winnerText);
  screen.setColor(kLoserColour);
  screen.locate(kLoserRow, kClosingColumn);
  screen.printText(game.soldier(loser).name + " ", AfterText::StayOnRow);
  // Reseeds the machine's shared random generator, so random draws made after the report follow
  // from this seed.
  const std::string fate = pickLoserFate(game.machine);
  printAt(screen, kFateRow, kClosingColumn, fate);
}

std::string pickLoserFate(Machine& machine) {
  machine.random.seedRandom(machine.clock.secondsSinceMidnight());
  // Scales a number from 0 up to but not including 1 to a whole number from 1 to 10: 0.37 gives
  // 4.7, cut to 4, which is index 3 in the list. A value of 1 would index past the end, so the
  // draw must stay below it.
  const float fateNumber =
      std::floor(machine.random.randomUnit() * static_cast<float>(kFates.size()) + 1);
  return fateTexts()[static_cast<std::size_t>(fateNumber) - 1];
}

}  // namespace zeva
