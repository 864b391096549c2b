/*
 * Binds a Speaker to the back end it is given; its sound calls do nothing and enqueue returns 0.
 */
#include "platform/speaker.h"

#include "platform/backend.h"
// STUB: to be written.
namespace zeva {
Speaker::Speaker(Backend& backend) : backend_(backend) {}
void Speaker::tone(float, float) {}
void Speaker::playMusic(std::string_view, std::string_view) {}
double Speaker::enqueue(int, int) { return 0; }
void Speaker::dropFinished(double) {}
}  // namespace zeva
