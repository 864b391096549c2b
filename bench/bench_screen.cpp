#include <benchmark/benchmark.h>

#include <string>

#include "platform/screen.h"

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
    screen.printText(row, false);
    benchmark::DoNotOptimize(screen.pixels().data());
  }
}
BENCHMARK(printTextOfAFullRow);

}  // namespace
}  // namespace zeva
