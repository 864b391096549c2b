/*
 * Checks that the game's texts stand in the right cells and colours. Each test plays a script up
 * to a screen and hands a list of texts to expectShown, which has GameRun::showsText draw each one
 * on a fresh screen and compare every pixel of its cells.
 */
#include <gtest/gtest.h>

#include "tests/game/game_run.h"

namespace zeva::testing {
namespace {

// Rows and columns count from 1 in cells of 8 by 16 pixels: row 7, column 50 starts at x 392, y
// 96. The text is UTF-8 and is converted to code page 437, so an accented letter fills one cell.
struct ShownText {
  int row, column, colour;
  const char* text;
};

// The tint holds for the whole list, so texts under a blue bar need a call of their own.
void expectShown(const GameRun& run, std::initializer_list<ShownText> texts, int tint = 0) {
  for (const ShownText& shown : texts) {
    EXPECT_TRUE(run.showsText(shown.row, shown.column, shown.text, shown.colour, tint))
        << shown.row << "," << shown.column << " " << shown.text;
  }
}

TEST(ScreenTexts, TitleNameAndKeyList) {
  GameRun run("");
  EXPECT_TRUE(run.run());
  expectShown(run, {{7, 50, 14, "Z"},
                    {7, 54, 14, "E"},
                    {7, 58, 14, "V   A"},
                    {3, 3, 6, "Use as teclas:"},
                    {4, 3, 7, "(← →) para ANGULO"},
                    {5, 3, 7, "(↓ ↑) para ALTITUDE"},
                    {6, 3, 7, "(< >) Move"},
                    {7, 3, 7, "(E)scudo"},
                    {8, 3, 7, "(R)ecomeçar"},
                    {9, 3, 7, "(ENTER)tiro"},
                    {10, 3, 7, "(ESC) sair"},
                    {14, 17, 3, "SOLDADO 1 : "},
                    {19, 17, 9, "SOLDADO 2 : "}});
}

TEST(ScreenTexts, RegistrationEchoesTheNamesInTheSoldiersColours) {
  // Stops before the second name's Enter, while the title is still shown. The names start at
  // column 29, right after the 12 characters of the label at 17.
  GameRun run("key enter\ntype Ana\nkey enter\ntype Bia\n");
  EXPECT_TRUE(run.run());
  expectShown(run, {{14, 29, 3, "Ana"}, {19, 29, 9, "Bia"}});
}

TEST(ScreenTexts, KeyHelpLineUnderTheBlueBar) {
  GameRun run(kRegister);
  EXPECT_TRUE(run.run());
  // Under the bar, colour 6 shows as 6 ^ 1 = 7 and the background 0 as 1.
  expectShown(
      run, {{1, 2, 6, " Ang(←→) Alt(↓↑) (<>)move (E)scudo (R)ecomeçar (ENTER)tiro (ESC)sair"}}, 1);
}

// The blanks around the words are compared too, so the dialog must print them.
TEST(ScreenTexts, RestartDialog) {
  GameRun run(kRegister + "key r\n");
  EXPECT_TRUE(run.run());
  expectShown(run, {{14, 33, 7, "  RECOMEÇAR ?  "}, {15, 33, 7, " (S)im   (N)ao "}});
}

TEST(ScreenTexts, HistoryPageAndEndMenu) {
  GameRun run(kRegister + "key x\n");
  EXPECT_TRUE(run.run());
  expectShown(run, {{2, 4, 5, "███████  Z  E  V  A  ███████"},
                    {5, 4, 5, "envolvendo avioes."},
                    {7, 4, 5, "fossem locais do mundo."},
                    {8, 4, 5, "Comecei a esboçar os desenhos."},
                    {9, 4, 5, "O farol saiu da estampa do tapete do banheiro..."},
                    {10, 4, 2, "██████████████"},
                    {11, 4, 2, "Repare que o Big-Ben mostra as horas de Londres!"},
                    {12, 4, 2, "Consegui concluir mais este jogo e estava dando por encerrado"},
                    {13, 4, 2, "o ciclo de jogos de tiro, mas..."},
                    {14, 4, 2, "A ideia de aproveitar a logica do programa para criar algo"},
                    {16, 4, 2, "E assim pretendo iniciar novamente!"},
                    {17, 4, 3, "██████████████"},
                    {18, 4, 3, "Espero que seja divertido para vcs jogar, como foi divertido"},
                    {19, 4, 3, "para mim criar!!! Obrigado."}});
  // The menu is drawn below the history text, which stays on the screen; hence both are checked in
  // one run.
  expectShown(run, {{26, 20, 6, "(R)ecomeçar    (H)istoria    (ESC)sair"}}, 1);
}

}  // namespace
}  // namespace zeva::testing
