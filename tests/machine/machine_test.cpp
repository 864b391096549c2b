/*
 * Drives a whole Machine against a back end that writes down each call it gets, then compares the
 * record with the exact expected order. Screen, speaker and keyboard share that back end, so a
 * read, a tone or a plot made through one shows up among the calls of the others.
 */
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"

namespace zeva {
namespace {

// Notes what the machine tells its back end, call by call.
class Listener : public HeadlessBackend {
 public:
  void pollKeys(KeyBuffer&, PollState state) override {
    calls.push_back(std::string("poll") + (state.waiting ? " waiting" : "") +
                    (state.idle ? " idle" : ""));
  }
  void waitUntil(double units) override {
    calls.push_back("wait");
    // Passing the wait on keeps the headless clock moving; without it the second tone would find
    // the first still sounding.
    HeadlessBackend::waitUntil(units);
  }
  void showFrame(const Frame& frame) override {
    calls.push_back("frame " + std::to_string(frame.indices[0]) + " " +
                    std::to_string(frame.palette[15]));
  }
  void present() override { calls.push_back("present"); }
  void silentAnimationStep() override { calls.push_back("step"); }
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST(Machine, AWaitForAKeyIsIdleOnlyWhenNothingWasSoundedSinceTheLastRead) {
  Listener backend;
  Machine machine(backend, 0);
  machine.keyboard.readKey();
  machine.keyboard.readKey();
  // This sound makes the next read "waiting" but not "idle"; the read after it is idle again.
  machine.speaker.playMusic("MB T255 L64 C");  // queued without a wait
  machine.keyboard.readKey();
  machine.keyboard.readKey();
  machine.keyboard.pollKey();
  EXPECT_EQ(backend.calls, (Calls{"frame 0 16777215", "poll", "poll waiting idle", "poll waiting",
                                  "poll waiting idle", "poll"}));
}

TEST(Machine, TheFrameIsHandedOverBeforeTheBackEndMayShowItWhenItChanged) {
  Listener backend;
  Machine machine(backend, 0);
  machine.speaker.tone(440, 1);
  // The screen has not changed since the first tone, so this one gives a second "wait" but no
  // second frame.
  machine.speaker.tone(440, 1);
  machine.screen.plot(0, 0, 4);
  machine.keyboard.readKey();
  machine.keyboard.readKey();
  machine.screen.plot(0, 0, 5);
  machine.silentAnimationStep();
  machine.present();
  EXPECT_EQ(backend.calls, (Calls{"frame 0 16777215", "wait", "wait", "frame 4 16777215", "poll",
                                  "poll waiting idle", "frame 5 16777215", "step", "present"}));
}

}  // namespace
}  // namespace zeva
