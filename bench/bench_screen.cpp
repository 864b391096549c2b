/*
 * Times single drawing operations of a Screen: fills, circles, lines, text, a command string, and
 * pictures grabbed and put back. The Screen is made before the timed loop, so its construction is
 * not counted and a pass draws on what the last one left. Benchmarks that repeat one shape
 * therefore swap the colour between 1 and 2, so that a pass paints over the other colour. The
 * pixel pointer, or the grabbed image, goes to DoNotOptimize so that the work counts as used.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "machine/image_block.h"
#include "machine/screen.h"

namespace zeva {
namespace {

void floodFillWholeScreen(benchmark::State& state) {
  Screen screen;
  int colour = 1;
  for (auto _ : state) {
    screen.floodFill(320, 240, static_cast<float>(colour));
    colour = colour == 1 ? 2 : 1;
    benchmark::DoNotOptimize(screen.pixels().data());
  }
}
BENCHMARK(floodFillWholeScreen);

void circleOfRadius100(benchmark::State& state) {
  Screen screen;
  int colour = 1;
  for (auto _ : state) {
    screen.drawCircle(320, 240, 100, static_cast<float>(colour));
    colour = colour == 1 ? 2 : 1;
    benchmark::DoNotOptimize(screen.pixels().data());
  }
}
BENCHMARK(circleOfRadius100);

// The eight steps repeat in order, so 200 moves are 25 rounds. One round ends a single unit left
// of its start before the turn, which keeps the drawing compact. The closing ta0 undoes the ta30.
std::string rotatedDrawing(int moves) {
  static const char* const kSteps[] = {"r7", "u5", "e3", "l6", "g4", "d5", "f2", "h3"};
  std::string commands = "c4 ta30 ";
  for (int i = 0; i < moves; ++i) commands += std::string(kSteps[i % 8]) + " ";
  return commands + "ta0";
}

void rotatedDrawingOf200Moves(benchmark::State& state) {
  Screen screen;
  const std::string commands = rotatedDrawing(200);
  for (auto _ : state) {
    // The moves are relative: without this plot a pass would start where the last one ended.
    screen.plot(320, 240, 0);
    screen.drawCommands(commands);
    benchmark::DoNotOptimize(screen.pixels().data());
  }
}
BENCHMARK(rotatedDrawingOf200Moves);

void printTextOfAFullRow(benchmark::State& state) {
  Screen screen;
  const std::string row(Screen::kColumns, 'W');
  for (auto _ : state) {
    screen.locate(15, 1);
    screen.printText(row, AfterText::StayOnRow);
    benchmark::DoNotOptimize(screen.pixels().data());
  }
}
BENCHMARK(printTextOfAFullRow);

// A screen full of colour cleared to black: the cost of a new picture.
void clearAFullScreen(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    // Refilling is left out of the time, but without it later passes would clear a screen already
    // black.
    state.PauseTiming();
    screen.drawLine(0, 0, Screen::kWidth - 1, Screen::kHeight - 1, 5, LineKind::FilledBox);
    state.ResumeTiming();
    screen.clearScreen();
    benchmark::DoNotOptimize(screen.pixels().data());
  }
}
BENCHMARK(clearAFullScreen);

void filledBoxOfTheWholeScreen(benchmark::State& state) {
  Screen screen;
  int colour = 1;
  for (auto _ : state) {
    screen.drawLine(0, 0, Screen::kWidth - 1, Screen::kHeight - 1, static_cast<float>(colour),
                    LineKind::FilledBox);
    colour = colour == 1 ? 2 : 1;
    benchmark::DoNotOptimize(screen.pixels().data());
  }
}
BENCHMARK(filledBoxOfTheWholeScreen);

void diagonalLinesAcrossTheScreen(benchmark::State& state) {
  Screen screen;
  int colour = 1;
  for (auto _ : state) {
    screen.drawLine(0, 0, Screen::kWidth - 1, Screen::kHeight - 1, static_cast<float>(colour));
    // This line is nearly flat and the next nearly upright, 40 pixels off each way.
    screen.drawLine(0, 100, Screen::kWidth - 1, 140, static_cast<float>(colour));
    screen.drawLine(300, 0, 340, Screen::kHeight - 1, static_cast<float>(colour));
    colour = colour == 1 ? 2 : 1;
    benchmark::DoNotOptimize(screen.pixels().data());
  }
}
BENCHMARK(diagonalLinesAcrossTheScreen);

void arcOfRadius100(benchmark::State& state) {
  Screen screen;
  int colour = 1;
  for (auto _ : state) {
    screen.drawCircle(320, 240, 100, static_cast<float>(colour), 0.5f, 2.5f, 0.8f);
    colour = colour == 1 ? 2 : 1;
    benchmark::DoNotOptimize(screen.pixels().data());
  }
}
BENCHMARK(arcOfRadius100);

// A jet-sized picture put twice with exclusive or, as a moving jet is drawn and wiped.
void putAJetTwiceWithExclusiveOr(benchmark::State& state) {
  Screen screen;
  screen.drawCircle(20, 20, 12, 9);
  screen.floodFill(20, 20, 9);
  const ImageBlock jet = screen.grabImage(0, 0, 39, 39);
  for (auto _ : state) {
    // The two puts must stay paired: colour 9 over 0 gives 9, and 9 over 9 gives 0 again, so the
    // next pass starts from the same picture.
    screen.putImage(300, 200, jet, PutMode::ExclusiveOr);
    screen.putImage(300, 200, jet, PutMode::ExclusiveOr);
    benchmark::DoNotOptimize(screen.pixels().data());
  }
}
BENCHMARK(putAJetTwiceWithExclusiveOr);

void grabAJet(benchmark::State& state) {
  Screen screen;
  // The circle spans 308 to 332 across and 228 to 252 down, inside the grabbed area.
  screen.drawCircle(320, 240, 12, 9);
  for (auto _ : state) benchmark::DoNotOptimize(screen.grabImage(300, 220, 339, 259));
}
BENCHMARK(grabAJet);

}  // namespace
}  // namespace zeva
