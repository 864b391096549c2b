#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/screen.h"
#include "platform/sdl/full_screen.h"
#include "platform/sdl/picture_folder.h"
#include "platform/sdl/square_wave.h"
#include "platform/sdl/steady_pace.h"
#include "platform/speaker.h"

namespace zeva {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kSampleRate = 48000;
constexpr int kAudioBufferSamples = 512;  // about 11 ms
// The audio plays the Speaker's schedule this many buffers after it is handed over:
// one for the buffer rendered ahead of what is heard, the rest for a game that is late.
constexpr int kSoundLeadBuffers = 3;
// After a wait the game's time is the deadline it waited for, as long as the steady
// clock is no further past it than this: a late wake-up (a frame presented, a busy
// machine) is then made up by the next waits instead of adding up. Half a buffer less
// than the lead's room for lateness, so that the sound still lands in its place.
constexpr double kCatchUpUnits = 1.5 * kAudioBufferSamples / kSampleRate * kUnitsPerSecond;
// A game waiting for a key sleeps on the event queue for at most this long at a time.
constexpr int kLongestIdleWaitMilliseconds = 100;
// waitUntil sleeps in steps no longer than this, so that events stay handled.
constexpr std::chrono::microseconds kWaitStep{2000};
constexpr std::chrono::microseconds kFramePeriod{1000000 / 60};
// The exit flight's 170 silent steps take about a second on screen.
constexpr std::chrono::microseconds kSilentStepPeriod{1000000 / 170};
constexpr int kRepaintsAfterResize = 5;

struct KeyMapping {
  SDL_Keycode code;
  int character;
  bool extended;  // character 0 followed by `character` as the scan code
};

constexpr KeyMapping kKeyMappings[] = {
    {SDLK_RETURN, keys::kEnter, false},     {SDLK_KP_ENTER, keys::kEnter, false},
    {SDLK_ESCAPE, keys::kEscape, false},    {SDLK_BACKSPACE, keys::kBackspace, false},
    {SDLK_TAB, keys::kTab, false},          {SDLK_UP, keys::kUp, true},
    {SDLK_DOWN, keys::kDown, true},         {SDLK_LEFT, keys::kLeft, true},
    {SDLK_RIGHT, keys::kRight, true},       {SDLK_INSERT, keys::kInsert, true},
    {SDLK_DELETE, keys::kDelete, true},     {SDLK_HOME, keys::kHome, true},
    {SDLK_END, keys::kEnd, true},           {SDLK_PAGEUP, keys::kPageUp, true},
    {SDLK_PAGEDOWN, keys::kPageDown, true}, {SDLK_F1, keys::kF1, true},
    {SDLK_F2, keys::kF1 + 1, true},         {SDLK_F3, keys::kF1 + 2, true},
    {SDLK_F4, keys::kF1 + 3, true},         {SDLK_F5, keys::kF1 + 4, true},
    {SDLK_F6, keys::kF1 + 5, true},         {SDLK_F7, keys::kF1 + 6, true},
    {SDLK_F8, keys::kF1 + 7, true},         {SDLK_F9, keys::kF1 + 8, true},
    {SDLK_F10, keys::kF1 + 9, true},
};

// The keypad with Num Lock off moves like the grey keys; with it on, its digits
// arrive as text.
constexpr KeyMapping kKeypadNavigation[] = {
    {SDLK_KP_8, keys::kUp, true},     {SDLK_KP_2, keys::kDown, true},
    {SDLK_KP_4, keys::kLeft, true},   {SDLK_KP_6, keys::kRight, true},
    {SDLK_KP_7, keys::kHome, true},   {SDLK_KP_1, keys::kEnd, true},
    {SDLK_KP_9, keys::kPageUp, true}, {SDLK_KP_3, keys::kPageDown, true},
    {SDLK_KP_0, keys::kInsert, true}, {SDLK_KP_PERIOD, keys::kDelete, true},
};

std::string keyString(const KeyMapping& mapping) {
  return mapping.extended ? keys::extended(mapping.character)
                          : std::string(1, static_cast<char>(mapping.character));
}

// One typed character as a code page 437 byte, or 0 when it has none; control
// characters come as key presses instead.
unsigned char typedCharacter(char32_t codePoint) {
  if (codePoint < 0x20 || codePoint == 0x7F) return 0;
  return codePointToCodePage437(codePoint);
}

// The largest whole scale of 640 x 480 that fits the usable area of the display.
int windowScale(int display) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return 1;
  return std::max(1, std::min(usable.w / Screen::kWidth, usable.h / Screen::kHeight));
}

// Display and audio libraries print their own complaints while SDL probes them; the
// player gets one line from us instead.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

// SDL falls back to an invisible screen when there is no display at all; a player
// would rather hear that. Tests ask for such a driver by name.
bool invisibleDriverChosenBySdl() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  if (driver == nullptr || (requested != nullptr && *requested != '\0')) return false;
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// A machine whose kernel offers no direct rendering device has no GPU to draw with.
bool gpuPresent() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

struct SdlBackend::Impl {
  explicit Impl(SdlOptions options);
  ~Impl();

  void handleEvent(const SDL_Event& event);
  void handlePendingEvents();
  void deliverKeys(Keyboard& keyboard);
  void pushKey(std::string key);
  void toggleFullscreen();

  void presentNow();
  void presentIfDue();
  void presentIfChanged();
  void uploadFrame();

  void openAudio();
  static void renderAudio(void* self, Uint8* stream, int length);

  // The steady clock since the start, in units, and the game's time read from it.
  double steadyUnits() const;
  double gameTime();

  SdlOptions options;
  SteadyClock::time_point start = SteadyClock::now();
  double reachedDeadline = 0;  // the latest time a waitUntil waited for
  double reportedTime = 0;     // the game's time never runs backwards

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  const Screen* screen = nullptr;
  const Speaker* speaker = nullptr;
  std::uint64_t uploadedRevision = 0;
  bool uploadedOnce = false;
  std::uint64_t presentedRevision = 0;
  bool presentedOnce = false;
  bool mustRepaint = false;  // the window lost its picture (exposed, resized)
  // A window exposed or sized anew is painted a few more frames: the display driver may
  // learn its new size only a frame or two later.
  int repaintsLeft = 0;
  SteadyClock::time_point lastPresent{};
  unsigned long long speakerRevisionAtLastPoll = 0;

  std::deque<std::string> pendingKeys;
  SteadyPace silentPace{kSilentStepPeriod};
  int windowedWidth = Screen::kWidth;
  int windowedHeight = Screen::kHeight;

  SDL_AudioDeviceID audioDevice = 0;
  // Shared with the audio callback, under SDL_LockAudioDevice.
  std::optional<SquareWaveQueue> sounds;
};

SdlBackend::Impl::Impl(SdlOptions chosen) : options(chosen) {
  std::optional<QuietStandardError> quiet(std::in_place);
  const bool opened = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  quiet.reset();
  if (!opened) {
    throw std::runtime_error(std::string("cannot open the display: ") + SDL_GetError());
  }
  if (invisibleDriverChosenBySdl()) {
    SDL_Quit();
    throw std::runtime_error("cannot open the display: no display found (is DISPLAY set?)");
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Without a GPU, SDL's OpenGL renderer runs on Mesa's software rasteriser, which
  // starts a thread per core and maps LLVM only to scale one 640 x 480 picture; SDL's
  // own software renderer does that with less time, memory and start-up. A renderer
  // named in SDL_RENDER_DRIVER still wins.
  if (!gpuPresent()) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Else SDL probes OpenGL once more to decide how to back the window's surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }

  const int scale = options.scale > 0 ? options.scale : windowScale(0);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window = SDL_CreateWindow("ZEVA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            Screen::kWidth * scale, Screen::kHeight * scale, flags);
  if (window != nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) {
    const std::string reason = SDL_GetError();
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
    throw std::runtime_error("cannot open the window: " + reason);
  }
  SDL_SetWindowMinimumSize(window, Screen::kWidth, Screen::kHeight);
  windowedWidth = Screen::kWidth * scale;
  windowedHeight = Screen::kHeight * scale;
  if (coverDisplayIfFullScreen(window)) repaintsLeft = kRepaintsAfterResize;
  // The logical size letterboxes the picture at 4:3 whatever the window's shape.
  SDL_RenderSetLogicalSize(renderer, Screen::kWidth, Screen::kHeight);
  // Every game pixel a square of equal screen pixels, black around.
  SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              Screen::kWidth, Screen::kHeight);
  if (texture == nullptr) {
    const std::string reason = SDL_GetError();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    throw std::runtime_error("cannot open the window: " + reason);
  }
  SDL_ShowCursor(options.fullscreen ? SDL_DISABLE : SDL_ENABLE);
  SDL_StartTextInput();
  if (options.sound) openAudio();
}

SdlBackend::Impl::~Impl() {
  if (audioDevice != 0) SDL_CloseAudioDevice(audioDevice);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
}

void SdlBackend::Impl::openAudio() {
  std::optional<QuietStandardError> quiet(std::in_place);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    quiet.reset();
    std::fprintf(stderr, "zeva: no sound: %s\n", SDL_GetError());
    return;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = kAudioBufferSamples;
  wanted.callback = &Impl::renderAudio;
  wanted.userdata = this;
  SDL_AudioSpec obtained{};
  audioDevice =
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  quiet.reset();
  if (audioDevice == 0) {
    std::fprintf(stderr, "zeva: no sound: %s\n", SDL_GetError());
    return;
  }
  sounds.emplace(obtained.freq, kSoundLeadBuffers * obtained.samples);
  SDL_PauseAudioDevice(audioDevice, 0);
}

void SdlBackend::Impl::renderAudio(void* self, Uint8* stream, int length) {
  static_cast<Impl*>(self)->sounds->render(reinterpret_cast<std::int16_t*>(stream),
                                           static_cast<std::size_t>(length) / sizeof(std::int16_t));
}

void SdlBackend::Impl::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      throw ProgramEnd(0);
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw ProgramEnd(0);
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        mustRepaint = true;
        repaintsLeft = kRepaintsAfterResize;
      }
      if (event.window.event == SDL_WINDOWEVENT_SHOWN && coverDisplayIfFullScreen(window)) {
        repaintsLeft = kRepaintsAfterResize;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      uploadedOnce = false;
      mustRepaint = true;
      break;
    case SDL_TEXTINPUT:
      for (const char32_t codePoint : codePointsOf(event.text.text)) {
        if (const unsigned char character = typedCharacter(codePoint); character != 0) {
          pushKey(std::string(1, static_cast<char>(character)));
        }
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode code = event.key.keysym.sym;
      const Uint16 modifiers = event.key.keysym.mod;
      const bool enter = code == SDLK_RETURN || code == SDLK_KP_ENTER;
      if (code == SDLK_F12) {  // the game never sees it
        if (event.key.repeat == 0 && screen != nullptr) takePicture(*screen);
        break;
      }
      if (code == SDLK_F11 || (enter && (modifiers & KMOD_ALT) != 0)) {
        if (event.key.repeat == 0) toggleFullscreen();
        break;
      }
      for (const KeyMapping& mapping : kKeyMappings) {
        if (mapping.code == code) pushKey(keyString(mapping));
      }
      if ((modifiers & KMOD_NUM) == 0) {
        for (const KeyMapping& mapping : kKeypadNavigation) {
          if (mapping.code == code) pushKey(keyString(mapping));
        }
      }
      break;
    }
    default:
      break;
  }
}

void SdlBackend::Impl::handlePendingEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handleEvent(event);
}

void SdlBackend::Impl::pushKey(std::string key) {
  // Keys beyond a full buffer are lost on the way into the Keyboard anyway.
  if (pendingKeys.size() < Keyboard::kBufferSize) pendingKeys.push_back(std::move(key));
}

void SdlBackend::Impl::deliverKeys(Keyboard& keyboard) {
  for (const std::string& key : pendingKeys) keyboard.press(key);
  pendingKeys.clear();
}

void SdlBackend::Impl::toggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (fullscreen) {
    // Back to the chosen size, where no window manager restores it.
    SDL_SetWindowSize(window, windowedWidth, windowedHeight);
  } else if (coverDisplayIfFullScreen(window)) {
    repaintsLeft = kRepaintsAfterResize;
  }
  SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
  mustRepaint = true;
}

void SdlBackend::Impl::uploadFrame() {
  if (screen == nullptr) return;
  if (uploadedOnce && screen->revision() == uploadedRevision) return;
  void* target = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &target, &pitch) != 0) return;
  const auto& pixels = screen->pixels();
  for (int y = 0; y < Screen::kHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target) + y * pitch);
    const std::uint8_t* source = pixels.data() + y * Screen::kWidth;
    for (int x = 0; x < Screen::kWidth; ++x) row[x] = 0xFF000000u | kPaletteRgb[source[x] & 0x0F];
  }
  SDL_UnlockTexture(texture);
  uploadedRevision = screen->revision();
  uploadedOnce = true;
}

void SdlBackend::Impl::presentNow() {
  uploadFrame();
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  if (uploadedOnce) SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  lastPresent = SteadyClock::now();
  presentedRevision = uploadedRevision;
  presentedOnce = true;
  mustRepaint = false;
  if (repaintsLeft > 0) --repaintsLeft;
}

void SdlBackend::Impl::presentIfChanged() {
  const bool changed =
      !presentedOnce || (screen != nullptr && screen->revision() != presentedRevision);
  const bool repaintDue = repaintsLeft > 0 && SteadyClock::now() - lastPresent >= kFramePeriod;
  if (changed || mustRepaint || repaintDue) presentNow();
}

void SdlBackend::Impl::presentIfDue() {
  if (SteadyClock::now() - lastPresent >= kFramePeriod) presentIfChanged();
}

SdlBackend::SdlBackend(SdlOptions options) : impl_(std::make_unique<Impl>(options)) {}
SdlBackend::~SdlBackend() = default;

void SdlBackend::attach(const Screen& screen, const Speaker& speaker) {
  impl_->screen = &screen;
  impl_->speaker = &speaker;
  impl_->uploadedOnce = false;
  impl_->speakerRevisionAtLastPoll = speaker.revision();
}

double SdlBackend::Impl::steadyUnits() const {
  const std::chrono::duration<double> elapsed = SteadyClock::now() - start;
  return elapsed.count() * kUnitsPerSecond;
}

double SdlBackend::Impl::gameTime() {
  const double steady = steadyUnits();
  const double time = steady - reachedDeadline < kCatchUpUnits ? reachedDeadline : steady;
  reportedTime = std::max(reportedTime, time);
  return reportedTime;
}

double SdlBackend::now() { return impl_->gameTime(); }

void SdlBackend::waitUntil(double units) {
  // Every deadline is measured from the one start, so a wake-up that came late
  // shortens the next wait.
  for (;;) {
    impl_->handlePendingEvents();
    impl_->presentIfDue();
    const double remainingUnits = units - impl_->steadyUnits();
    if (remainingUnits <= 0) {
      impl_->reachedDeadline = std::max(impl_->reachedDeadline, units);
      return;
    }
    const auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::duration<double>(remainingUnits / kUnitsPerSecond));
    std::this_thread::sleep_for(std::min(remaining + std::chrono::microseconds(1), kWaitStep));
  }
}

void SdlBackend::pollKeys(Keyboard& keyboard, bool waiting) {
  Impl& impl = *impl_;
  const unsigned long long speakerRevision = impl.speaker != nullptr ? impl.speaker->revision() : 0;
  const bool idle = waiting && speakerRevision == impl.speakerRevisionAtLastPoll;
  impl.speakerRevisionAtLastPoll = speakerRevision;
  if (idle && impl.pendingKeys.empty()) {
    impl.presentIfChanged();
    // Nothing else is due while the game waits (the frame is on screen, the sound
    // plays by itself): sleep on the event queue, which under X11 waits in poll() on
    // the display connection and wakes the moment a key arrives. A null event leaves
    // it in the queue for the handling below.
    SDL_WaitEventTimeout(nullptr, kLongestIdleWaitMilliseconds);
    impl.handlePendingEvents();
    impl.deliverKeys(keyboard);
    return;
  }
  impl.handlePendingEvents();
  if (waiting) {
    impl.presentIfChanged();
  } else {
    impl.presentIfDue();
  }
  impl.deliverKeys(keyboard);
}

void SdlBackend::queueSound(double start, int frequency, int units) {
  if (impl_->audioDevice == 0) return;
  SDL_LockAudioDevice(impl_->audioDevice);
  impl_->sounds->push(start, frequency, units);
  SDL_UnlockAudioDevice(impl_->audioDevice);
}

void SdlBackend::stopSound() {
  if (impl_->audioDevice == 0) return;
  SDL_LockAudioDevice(impl_->audioDevice);
  impl_->sounds->clear();
  SDL_UnlockAudioDevice(impl_->audioDevice);
}

void SdlBackend::present() { impl_->presentNow(); }

void SdlBackend::silentAnimationStep() {
  impl_->handlePendingEvents();
  std::this_thread::sleep_for(impl_->silentPace.delayBeforeStep(SteadyClock::now()));
  impl_->presentNow();
}

}  // namespace zeva
