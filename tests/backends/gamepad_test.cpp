// Game controllers in the window, pressed through SDL's virtual joysticks. Run with the
// dummy video driver, and under Xvfb with the real one (the window_gamepads test).
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_backend.h"
#include "machine/key_buffer.h"

namespace zeva {
namespace {

using namespace std::chrono_literals;

// A pad in the standard layout, plugged in while the window is open.
class VirtualPad {
 public:
  VirtualPad() {
    const int device = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    EXPECT_GE(device, 0) << SDL_GetError();
    device_ = device;
    joystick_ = SDL_JoystickOpen(device);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
  }
  ~VirtualPad() {
    SDL_JoystickClose(joystick_);
    SDL_JoystickDetachVirtual(device_);
  }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  void set(SDL_GameControllerButton button, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0), 0) << SDL_GetError();
  }

 private:
  int device_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

class Gamepad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);  // Xvfb's test asks for x11
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The dummy driver's window never has the keyboard focus that pads otherwise need.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  }

  // The keys delivered by reads of the keyboard over `time`, as a game in a key loop
  // (or, idle, as one asleep until a key comes).
  std::vector<std::string> read(std::chrono::milliseconds time = 30ms, PollState state = {}) {
    if (soldierInTime != 0) state.soldierAsked = soldierInTime;
    std::vector<std::string> keys;
    const auto end = std::chrono::steady_clock::now() + time;
    do {
      KeyBuffer buffer;
      backend.pollKeys(buffer, state);
      while (!buffer.empty()) keys.push_back(buffer.take());
      std::this_thread::sleep_for(2ms);
    } while (std::chrono::steady_clock::now() < end);
    return keys;
  }

  // Presses and lets go; the keys read meanwhile and just after.
  std::vector<std::string> tap(VirtualPad& pad, SDL_GameControllerButton button) {
    pad.set(button, true);
    std::vector<std::string> keys = read(5ms);
    pad.set(button, false);
    for (std::string& key : read()) keys.push_back(std::move(key));
    return keys;
  }

  int soldierInTime = 0;  // each read asks this soldier (PollState::soldierAsked); 0: none
  SdlBackend backend{SdlOptions{.fullscreen = false, .sound = false}};
};

TEST_F(Gamepad, EachButtonOfTheStandardLayoutPressesItsKey) {
  VirtualPad pad;
  read();  // the pad is opened
  const struct {
    SDL_GameControllerButton button;
    std::string key;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ","},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "."},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, keys::extended(keys::kUp)},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, keys::extended(keys::kDown)},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, keys::extended(keys::kLeft)},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, keys::extended(keys::kRight)},
      {SDL_CONTROLLER_BUTTON_A, "\r"},
      {SDL_CONTROLLER_BUTTON_X, "e"},
      {SDL_CONTROLLER_BUTTON_Y, "s"},
      {SDL_CONTROLLER_BUTTON_B, "n"},
      {SDL_CONTROLLER_BUTTON_START, " "},
      {SDL_CONTROLLER_BUTTON_BACK, "\x1b"},
      {SDL_CONTROLLER_BUTTON_GUIDE, ""},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, ""},
  };
  for (const auto& each : cases) {
    const std::vector<std::string> expected =
        each.key.empty() ? std::vector<std::string>{} : std::vector<std::string>{each.key};
    EXPECT_EQ(tap(pad, each.button), expected) << SDL_GameControllerGetStringForButton(each.button);
  }
}

TEST_F(Gamepad, AHeldDpadRepeatsLikeAHeldKeyAndStopsWhenLetGo) {
  VirtualPad pad;
  read();
  pad.set(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  const std::vector<std::string> firstHalfSecond = read(400ms);
  EXPECT_EQ(firstHalfSecond.size(), 1u) << "repeats before the delay";
  // Asleep in the wait for a key, the window wakes for each repeat.
  const std::vector<std::string> held = read(500ms, {.waiting = true, .idle = true});
  // 30 a second after half a second's delay: about 12 in the last 0.4 s of this read.
  EXPECT_GE(held.size(), 6u);
  EXPECT_LE(held.size(), 20u);
  for (const std::string& key : held) EXPECT_EQ(key, keys::extended(keys::kUp));
  pad.set(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  read(5ms);
  EXPECT_TRUE(read(200ms).empty());
  // A held shoulder button turns the nose once.
  pad.set(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  EXPECT_EQ(read(700ms).size(), 1u);
  pad.set(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
}

TEST_F(Gamepad, TwoPadsPlayTwoSoldiersEachInHisOwnTime) {
  VirtualPad first;
  VirtualPad second;
  read();
  const struct {
    int inTime;
    std::vector<std::string> heard;  // after A on the first pad, then B on the second
  } cases[] = {
      {1, {"\r"}}, {2, {"n"}}, {0, {"\r", "n"}},  // the title, the end menu, a dialog: anyone's
  };
  for (const auto& each : cases) {
    soldierInTime = each.inTime;
    std::vector<std::string> heard = tap(first, SDL_CONTROLLER_BUTTON_A);
    for (std::string& key : tap(second, SDL_CONTROLLER_BUTTON_B)) heard.push_back(std::move(key));
    EXPECT_EQ(heard, each.heard) << "in soldier " << each.inTime << "'s time";
  }
}

TEST_F(Gamepad, OnePadPlaysWhoeverHasTheTime) {
  VirtualPad pad;
  read();
  for (const int inTime : {1, 2}) {
    soldierInTime = inTime;
    EXPECT_EQ(tap(pad, SDL_CONTROLLER_BUTTON_START), std::vector<std::string>{" "})
        << "in soldier " << inTime << "'s time";
  }
}

}  // namespace
}  // namespace zeva
