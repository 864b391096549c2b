#include "platform/screen.h"
// STUB: to be written.
namespace zeva {
Screen::Screen() {}
void Screen::openScreen() {}
void Screen::clearScreen() {}
void Screen::setColor(float) {}
void Screen::locate(float, float) {}
void Screen::printText(std::string_view, bool) {}
void Screen::printNumber(float, bool) {}
void Screen::plot(float, float) {}
void Screen::plot(float, float, float) {}
void Screen::drawLine(float, float, float, float, float, LineKind) {}
void Screen::drawCircle(float, float, float, float, std::optional<float>, std::optional<float>,
                        std::optional<float>) {}
void Screen::floodFill(float, float, float, std::optional<float>) {}
int Screen::pixelAt(float, float) const { return 0; }
ImageBlock Screen::grabImage(float, float, float, float) const { return {}; }
void Screen::putImage(float, float, const ImageBlock&, PutMode) {}
void Screen::drawCommands(std::string_view) {}
void Screen::setPixel(int, int, int) {}
void Screen::line(int, int, int, int, int) {}
std::string numberText(float) { return " 0"; }
}  // namespace zeva
