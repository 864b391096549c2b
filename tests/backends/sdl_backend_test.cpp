/*
 * Runs the SDL back end on SDL's dummy drivers, so no screen or loudspeaker is needed, and checks
 * its square-wave generator by itself. Key tests push events into SDL's queue and read them back
 * through the machine's keyboard or a direct poll. Device tests queue tones and watch soundState
 * while the audio thread renders. The SquareWaveQueue tests call render themselves, so their
 * sample positions do not depend on timing. The driver variables have to be set before a back end
 * is constructed.
 */
#include "backends/sdl/sdl_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backends/sdl/square_wave.h"
#include "machine/errors.h"
#include "machine/keyboard.h"
#include "machine/machine.h"

namespace zeva {
namespace {

class SdlBackendTest : public ::testing::Test {
 protected:
  // Runs once, before the first fixture object exists. A plain SetUp would come too late, as the
  // backend member is constructed before it.
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

  static void pushKeyDown(SDL_Keycode code, Uint16 modifiers = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = code;
    event.key.keysym.mod = modifiers;
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on error. A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  static void pushText(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The event was zeroed and the last byte is not written, so a text that is too long is cut but
    // still ends in a zero.
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  // Reads until readKey gives an empty string, its answer when no key is left.
  std::vector<std::string> readAllKeys() {
    std::vector<std::string> read;
    for (std::string key = machine.keyboard.readKey(); !key.empty();
         key = machine.keyboard.readKey()) {
      read.push_back(key);
    }
    return read;
  }

  // Must stay declared before machine, which is constructed from it.
  SdlBackend backend{SdlOptions{.fullscreen = false, .sound = false}};
  Machine machine{backend, 0};
};

TEST_F(SdlBackendTest, KeyEventsArriveInKeyboardForm) {
  machine.screen.plot(10, 10, 14);
  machine.present();

  pushKeyDown(SDLK_UP);
  pushKeyDown(SDLK_DOWN);
  pushKeyDown(SDLK_LEFT);
  pushKeyDown(SDLK_RIGHT);
  pushKeyDown(SDLK_RETURN);
  // Num Lock is reported as a modifier too; it must not keep the keypad's Enter from giving the
  // same key as Return.
  pushKeyDown(SDLK_KP_ENTER, KMOD_NUM);
  pushKeyDown(SDLK_ESCAPE);
  pushKeyDown(SDLK_F10);
  // Characters arrive as text events, already shaped by the keyboard layout, while the keys above
  // come as key-down events.
  pushText("a");
  pushText(",");
  pushText("\xC3\xA7");  // ç, 135 in code page 437
  pushText("\xC3\xA3");  // ã, which code page 437 lacks

  // Same order as pushed. The two bytes of ç become one, and ã falls back to its plain letter.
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
  // A key that does count, to show that reading goes on after the toggles and that they left
  // nothing in front of it.
  pushText("x");
  EXPECT_EQ(readAllKeys(), std::vector<std::string>{"x"});
}

TEST_F(SdlBackendTest, KeysBeyondAFullBufferAreDropped) {
  // All 20 wait in SDL's queue until the first read. That read has to move them over together for
  // the buffer to overflow; taken one per read, all 20 would come out.
  for (int i = 0; i < 20; ++i) pushText("k");
  EXPECT_EQ(readAllKeys().size(), KeyBuffer::kCapacity);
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
  // SDL copies a pushed event, so the same one can be used again. The first was used up by
  // readKey.
  SDL_PushEvent(&quit);
  // The target is about 1.7 s away, so the wait has to look at events while it lasts.
  EXPECT_THROW(backend.waitUntil(backend.now() + 1000), ProgramEnd);
}

TEST_F(SdlBackendTest, WaitUntilReturnsOnceTheTimeHasCome) {
  const double target = backend.now() + 20;  // about 34 ms
  backend.waitUntil(target);
  // Only the lower bound is checked, since a busy system may wake the program late.
  EXPECT_GE(backend.now(), target);
}

TEST_F(SdlBackendTest, AWaitingPollDeliversAKeyPushedBeforeIt) {
  KeyBuffer keys;
  const PollState idle{.waiting = true, .idle = true};
  // With no key pushed, a waiting poll must still come back by itself.
  backend.pollKeys(keys, idle);
  pushText("q");
  backend.pollKeys(keys, idle);
  EXPECT_EQ(keys.pending(), 1u);
}

TEST(SdlBackendSound, QueuedSoundReachesTheDeviceAndAStopDropsItAtOnce) {
  // These tests stand outside the fixture, whose back end is silent, so they choose the drivers
  // themselves.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlBackend backend{SdlOptions{.fullscreen = false, .sound = true}};
  ASSERT_TRUE(backend.soundState().open) << "the dummy driver gave no audio device";
  // Two seconds of sound: far more than plays while the test looks.
  for (int i = 0; i < 100; ++i) backend.queueSound(20.0 * i, i % 2 == 0 ? 440 : 0, 20);
  // The audio thread may already have finished a few of the 100.
  EXPECT_GT(backend.soundState().entries, 90u);
  const std::uint64_t rendered = backend.soundState().samplesRendered;
  // The device's thread renders while the game waits.
  for (int tries = 0; tries < 100 && backend.soundState().samplesRendered == rendered; ++tries) {
    // Ten units are about 17 ms, so the device gets up to 1.7 s to render something.
    backend.waitUntil(backend.now() + 10);
  }
  EXPECT_GT(backend.soundState().samplesRendered, rendered);
  backend.stopSound();
  EXPECT_EQ(backend.soundState().entries, 0u);
  // Sound after a stop is taken again, and a stop drops it too.
  backend.queueSound(backend.now(), 880, 5);
  EXPECT_EQ(backend.soundState().entries, 1u);
  backend.stopSound();
  EXPECT_EQ(backend.soundState().entries, 0u);
}

TEST(SdlBackendSound, TheDeviceRestsWhileTheGameWaitsInSilenceAndWakesForTheNextSound) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlBackend backend{SdlOptions{.fullscreen = false, .sound = true}};
  ASSERT_TRUE(backend.soundState().open);
  backend.queueSound(backend.now(), 440, 10);
  KeyBuffer keys;
  const PollState idle{.waiting = true, .idle = true};
  // A second and a half of waiting: the tone plays out, then the device rests.
  const double until = backend.now() + 1.5 * kUnitsPerSecond;
  while (backend.now() < until && backend.soundState().open) backend.pollKeys(keys, idle);
  EXPECT_FALSE(backend.soundState().open);
  backend.queueSound(backend.now(), 880, 5);
  // queueSound itself has to reopen the device; no poll comes between.
  EXPECT_TRUE(backend.soundState().open);
  EXPECT_EQ(backend.soundState().entries, 1u);
}

// Samples that sound (non-zero) in `count` rendered samples.
int soundingSamples(SquareWaveQueue& queue, std::size_t count) {
  std::vector<std::int16_t> samples(count);
  queue.render(samples.data(), samples.size());
  int sounding = 0;
  // Both halves of the wave are non-zero, one positive and one negative, so a zero means silence.
  for (const std::int16_t sample : samples) sounding += sample != 0;
  return sounding;
}

// Each call goes on where the last render stopped, so consecutive results can be joined into one
// recording.
std::vector<std::int16_t> rendered(SquareWaveQueue& queue, std::size_t count) {
  std::vector<std::int16_t> samples(count);
  queue.render(samples.data(), samples.size());
  return samples;
}

// A unit is 2048 ticks of the 1193182 Hz PC timer, about 1.716 ms, and so not a whole number of
// samples.
constexpr double kSamplesPerUnit = 48000 * 2048.0 / 1193182.0;  // 82.39

TEST(SquareWaveQueue, ShortTonesKeepTheirExactTotalLength) {
  // A thousand one-unit tones must not lose the fractions of their 82.39 samples.
  SquareWaveQueue queue(48000, 0);
  for (int i = 0; i < 1000; ++i) queue.push(i, 1000, 1);
  // Cutting each tone to 82 samples would give 82000 instead of about 82388, far outside the
  // tolerance.
  EXPECT_NEAR(soundingSamples(queue, 100000), 1000 * kSamplesPerUnit, 1.0);
}

TEST(SquareWaveQueue, SilencePlaysInOrderAndStopCutsOff) {
  SquareWaveQueue queue(48000, 0);
  queue.push(0, 0, 10);     // 824 samples of silence
  queue.push(10, 500, 10);  // then a tone
  const std::vector<std::int16_t> samples = rendered(queue, 2000);
  // Ten units end at 823.88, so sample 823 is still silence and 824 is the first of the tone.
  EXPECT_EQ(samples[823], 0);
  EXPECT_NE(samples[824], 0);
  queue.push(20, 500, 100);
  queue.clear();
  EXPECT_EQ(soundingSamples(queue, 5000), 0);
}

TEST(SquareWaveQueue, ThePhaseRunsOnFromToneToTone) {
  // One second of 1200 Hz as one tone or as 583 touching one-unit tones: the same wave.
  for (const int pieces : {1, 583}) {
    SquareWaveQueue queue(48000, 0);
    // With 583 pieces, entry i starts at unit i and lasts 1; with one piece it starts at 0 and
    // lasts 583. Either way the sound covers about 48032 samples, more than are rendered.
    for (int i = 0; i < pieces; ++i) queue.push(i * 583 / pieces, 1200, 583 / pieces);
    const std::vector<std::int16_t> samples = rendered(queue, 48000);
    int rises = 0;
    // Counts steps straight from negative to positive. A cycle is 40 samples, so a phase restarted
    // at each one-unit tone would give only two rises a piece, about 1166 in all.
    for (std::size_t i = 1; i < samples.size(); ++i) rises += samples[i - 1] < 0 && samples[i] > 0;
    EXPECT_NEAR(rises, 1200, 2) << pieces << " pieces";
  }
}

TEST(SquareWaveQueue, AnEntryHandedOverAfterABufferWasRenderedStillTouchesItsPredecessor) {
  // The first entry plays `lead` samples after what was rendered; the audio then
  // renders a whole buffer ahead of the game, which hands over the next entry only
  // when the first has ended in the schedule.
  SquareWaveQueue queue(48000, 1024);
  queue.push(100, 700, 3);
  std::vector<std::int16_t> samples = rendered(queue, 512);
  queue.push(103, 900, 2);
  const std::vector<std::int16_t> rest = rendered(queue, 2000);
  samples.insert(samples.end(), rest.begin(), rest.end());
  const auto first = std::find_if(samples.begin(), samples.end(), [](auto s) { return s != 0; });
  // The first zero after the sound began: a gap between the entries would end the run after 3
  // units instead of 5.
  const auto last = std::find(first, samples.end(), 0);
  EXPECT_EQ(first - samples.begin(), 1024);
  EXPECT_NEAR(last - first, 5 * kSamplesPerUnit, 1.0);
  EXPECT_EQ(queue.lateStarts(), 0u);
}

TEST(SquareWaveQueue, AfterAStallTheLateEntryStartsOneLeadOnAndTheNextKeepTheirSpacing) {
  SquareWaveQueue queue(48000, 1024);
  queue.push(0, 700, 10);  // samples 1024 to 1848
  EXPECT_EQ(soundingSamples(queue, 4000), 824);
  // It would have begun at sample 1848, but 4000 are gone. It starts 1024 samples on from there,
  // which is index 1024 of the next render.
  queue.push(10, 700, 10);  // its place has been rendered already
  queue.push(20, 0, 5);
  // Starts 15 units after the late entry in the schedule, so it must sound from about 1024 +
  // 1235.8, or sample 2260.
  queue.push(25, 700, 10);
  const std::vector<std::int16_t> samples = rendered(queue, 6000);
  const auto soundAt = [&](double sample) {
    return samples[static_cast<std::size_t>(sample)] != 0;
  };
  EXPECT_FALSE(soundAt(1023));
  EXPECT_TRUE(soundAt(1024));
  EXPECT_TRUE(soundAt(1024 + 10 * kSamplesPerUnit - 1));
  EXPECT_FALSE(soundAt(1024 + 10 * kSamplesPerUnit + 1));
  EXPECT_FALSE(soundAt(1024 + 15 * kSamplesPerUnit - 1));
  EXPECT_TRUE(soundAt(1024 + 15 * kSamplesPerUnit + 1));
  // The entries behind the late one take their places from it and are not counted as late
  // themselves.
  EXPECT_EQ(queue.lateStarts(), 1u);
}

}  // namespace
}  // namespace zeva
