/*
 * Feeds synthetic events into SDL's own queue and checks what comes out of the machine's keyboard,
 * so the path under test runs from SDL through the backend's poll into the key buffer. Waiting and
 * quitting go through the same backend, while the square wave generator is checked apart from it
 * by rendering into plain vectors. SDL runs on its dummy drivers, chosen through the environment
 * before a backend is built. Times and tone lengths count units of 2048/1193182 s, about 1.72 ms.
 */
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/sdl/square_wave.h"

namespace zeva {
namespace {

class SdlBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // SDL reads these variables when its subsystems start. Googletest calls this function before
    // it constructs the first fixture object, so the `backend` member finds them set.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

  static void pushKeyDown(SDL_Keycode code, Uint16 modifiers = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = code;
    event.key.keysym.mod = modifiers;
    // SDL copies the event, so the local may go out of scope. A failed ASSERT leaves just this
    // helper; the calling test goes on.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  static void pushText(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The event is zeroed and one byte is held back, so the text stays terminated even when it is
    // cut short.
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  std::vector<std::string> readAllKeys() {
    std::vector<std::string> read;
    // An empty string means that no key is waiting. An extended key comes back as one string, so
    // the result has one entry per key.
    for (std::string key = machine.keyboard.readKey(); !key.empty();
         key = machine.keyboard.readKey()) {
      read.push_back(key);
    }
    return read;
  }

  // `machine` is built from `backend`, so `backend` must be declared first; it is then also
  // destroyed last.
  SdlBackend backend{SdlOptions{.fullscreen = false, .sound = false}};
  Machine machine{backend, 0};
};

TEST_F(SdlBackendTest, KeyEventsArriveInKeyboardForm) {
  backend.attach(machine.screen, machine.speaker);
  machine.screen.plot(10, 10, 14);
  backend.present();

  pushKeyDown(SDLK_UP);
  pushKeyDown(SDLK_DOWN);
  pushKeyDown(SDLK_LEFT);
  pushKeyDown(SDLK_RIGHT);
  pushKeyDown(SDLK_RETURN);
  pushKeyDown(SDLK_KP_ENTER, KMOD_NUM);
  pushKeyDown(SDLK_ESCAPE);
  pushKeyDown(SDLK_F10);
  pushText("a");
  pushText(",");
  pushText("\xC3\xA7");  // ç, 135 in code page 437
  pushText("\xC3\xA3");  // ã, which code page 437 lacks

  // One entry per pushed event, in the order pushed. Both Enter keys give a carriage return, F10
  // arrives as extended code 68, and ã falls back to its plain letter.
  const std::vector<std::string> expected = {keys::extended(keys::kUp),
                                             keys::extended(keys::kDown),
                                             keys::extended(keys::kLeft),
                                             keys::extended(keys::kRight),
                                             "\r",
                                             "\r",
                                             "\x1b",
                                             keys::extended(68),
                                             "a",
                                             ",",
                                             std::string(1, '\x87'),
                                             "a"};
  EXPECT_EQ(readAllKeys(), expected);
}

TEST_F(SdlBackendTest, FullscreenTogglesAreNotKeys) {
  pushKeyDown(SDLK_RETURN, KMOD_LALT);
  pushKeyDown(SDLK_F11);
  pushKeyDown(SDLK_RETURN, KMOD_LALT);
  pushKeyDown(SDLK_F11);
  pushText("x");
  EXPECT_EQ(readAllKeys(), std::vector<std::string>{"x"});
}

TEST_F(SdlBackendTest, KeysBeyondAFullBufferAreDropped) {
  // The first read must take in the whole SDL queue before it removes a key. Events left behind
  // would refill the freed places and the count would pass the buffer size.
  for (int i = 0; i < 20; ++i) pushText("k");
  EXPECT_EQ(readAllKeys().size(), Keyboard::kBufferSize);
}

TEST_F(SdlBackendTest, ClosingTheWindowEndsTheProgramFromAPollOrAWait) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  try {
    machine.keyboard.readKey();
    FAIL() << "no ProgramEnd";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status(), 0);
  }
  // The poll above consumed the first quit event, so the wait needs its own. The target is about
  // 1.7 s away, and returning normally at that time would fail the test.
  SDL_PushEvent(&quit);
  EXPECT_THROW(backend.waitUntil(backend.now() + 1000), ProgramEnd);
}

TEST_F(SdlBackendTest, WaitUntilReturnsOnceTheTimeHasCome) {
  const double target = backend.now() + 20;  // about 34 ms
  backend.waitUntil(target);
  EXPECT_GE(backend.now(), target);
}

TEST_F(SdlBackendTest, AWaitingPollDeliversAKeyPushedBeforeIt) {
  backend.attach(machine.screen, machine.speaker);
  // No key has been pushed yet, so this waiting poll has to come back without one instead of
  // blocking until a key arrives.
  backend.pollKeys(machine.keyboard, true);
  pushText("q");
  backend.pollKeys(machine.keyboard, true);
  EXPECT_EQ(machine.keyboard.pending(), 1u);
}

TEST(SdlBackendSound, QueueAndStopWithTheDummyDriverDoNotHang) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlBackend backend{SdlOptions{.fullscreen = false, .sound = true}};
  // Tones and rests of 20 units lie end to end, about 3.4 s in total, so the stop after 10 units
  // meets a queue that is still mostly unplayed.
  for (int i = 0; i < 100; ++i) backend.queueSound(20.0 * i, i % 2 == 0 ? 440 : 0, 20);
  backend.waitUntil(backend.now() + 10);
  backend.stopSound();
  backend.queueSound(backend.now(), 880, 5);
  backend.waitUntil(backend.now() + 10);
  backend.stopSound();
}

// Samples that sound (non-zero) in `count` rendered samples.
int soundingSamples(SquareWaveQueue& queue, std::size_t count) {
  std::vector<std::int16_t> samples(count);
  // The vector starts out zeroed, so samples that `render` might leave unwritten count as silence
  // too.
  queue.render(samples.data(), samples.size());
  int sounding = 0;
  for (const std::int16_t sample : samples) sounding += sample != 0;
  return sounding;
}

TEST(SquareWaveQueue, ShortTonesKeepTheirExactTotalLength) {
  // One unit is 2048/1193182 s: 82.39 samples at 48 kHz; a thousand of them must not
  // lose the fractions.
  SquareWaveQueue queue(48000);
  // Cutting each tone to 82 whole samples would give 82000 in place of about 82388, far outside
  // the tolerance of one.
  for (int i = 0; i < 1000; ++i) queue.push(1000, 1);
  const double expected = 1000 * 2048.0 / 1193182.0 * 48000;
  EXPECT_NEAR(soundingSamples(queue, 100000), expected, 1.0);
}

TEST(SquareWaveQueue, SilencePlaysInOrderAndStopCutsOff) {
  SquareWaveQueue queue(48000);
  queue.push(0, 10);    // ~824 samples of silence
  queue.push(500, 10);  // then a tone
  // The rest ends near sample 824 and the tone near 1648, so 2000 samples empty the queue before
  // the next push.
  std::vector<std::int16_t> samples(2000);
  queue.render(samples.data(), samples.size());
  EXPECT_EQ(samples[800], 0);
  EXPECT_NE(samples[830], 0);
  queue.push(500, 100);
  queue.clear();
  EXPECT_EQ(soundingSamples(queue, 5000), 0);
}

TEST(SquareWaveQueue, SquareWaveHasTheFrequency) {
  SquareWaveQueue queue(48000);
  // 583 units are about 48032 samples, so the tone outlasts the buffer. A period is 40 samples,
  // which gives 1199 or 1200 rises depending on the phase at the start.
  queue.push(1200, 583);  // about one second
  std::vector<std::int16_t> samples(48000);
  queue.render(samples.data(), samples.size());
  int rises = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) rises += samples[i - 1] < 0 && samples[i] > 0;
  EXPECT_NEAR(rises, 1200, 2);
}

}  // namespace
}  // namespace zeva
