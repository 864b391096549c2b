#include "backends/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/beyond_sdl.h"
#include "backends/sdl/gamepads.h"
#include "backends/sdl/square_wave.h"
#include "backends/sdl/steady_pace.h"
#include "io/picture_folder.h"
#include "machine/codepage.h"
#include "machine/errors.h"
#include "machine/font.h"
#include "machine/key_names.h"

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
// Where the display connection cannot be watched (video drivers other than X11), a game
// waiting for a key sleeps on SDL's event queue for at most this long at a time.
constexpr int kLongestIdleWaitMilliseconds = 100;
// waitUntil sleeps in steps no longer than this, so that events stay handled.
constexpr std::chrono::microseconds kWaitStep{2000};
constexpr std::chrono::microseconds kFramePeriod{1000000 / 60};
// The exit flight's 170 silent steps take about a second on screen.
constexpr std::chrono::microseconds kSilentStepPeriod{1000000 / 170};
constexpr int kRepaintsAfterResize = 5;
// An open audio device is fed a buffer every 11 ms, silence or not. After this long of
// waiting for a key with nothing left to play, it is closed (and SDL's audio with it),
// and opened again for the next sound.
constexpr std::chrono::seconds kAudioRestAfter{1};

// SDL's keys by the standard name of the key each one is.
struct KeyMapping {
  SDL_Keycode code;
  std::string_view name;
};

constexpr KeyMapping kKeyMappings[] = {
    {SDLK_RETURN, "Enter"},
    {SDLK_KP_ENTER, "Enter"},
    {SDLK_ESCAPE, "Escape"},
    {SDLK_BACKSPACE, "Backspace"},
    {SDLK_TAB, "Tab"},
    {SDLK_UP, "ArrowUp"},
    {SDLK_DOWN, "ArrowDown"},
    {SDLK_LEFT, "ArrowLeft"},
    {SDLK_RIGHT, "ArrowRight"},
    {SDLK_INSERT, "Insert"},
    {SDLK_DELETE, "Delete"},
    {SDLK_HOME, "Home"},
    {SDLK_END, "End"},
    {SDLK_PAGEUP, "PageUp"},
    {SDLK_PAGEDOWN, "PageDown"},
    {SDLK_F1, "F1"},
    {SDLK_F2, "F2"},
    {SDLK_F3, "F3"},
    {SDLK_F4, "F4"},
    {SDLK_F5, "F5"},
    {SDLK_F6, "F6"},
    {SDLK_F7, "F7"},
    {SDLK_F8, "F8"},
    {SDLK_F9, "F9"},
    {SDLK_F10, "F10"},
};

// The keypad with Num Lock off moves like the grey keys; with it on, its digits
// arrive as text.
constexpr KeyMapping kKeypadNavigation[] = {
    {SDLK_KP_8, "ArrowUp"},     {SDLK_KP_2, "ArrowDown"}, {SDLK_KP_4, "ArrowLeft"},
    {SDLK_KP_6, "ArrowRight"},  {SDLK_KP_7, "Home"},      {SDLK_KP_1, "End"},
    {SDLK_KP_9, "PageUp"},      {SDLK_KP_3, "PageDown"},  {SDLK_KP_0, "Insert"},
    {SDLK_KP_PERIOD, "Delete"},
};

// The key string of an SDL key in one of the tables, or nothing.
std::optional<std::string> keyOf(std::span<const KeyMapping> table, SDL_Keycode code) {
  for (const KeyMapping& mapping : table) {
    if (mapping.code == code) return keyFromStandardName(mapping.name);
  }
  return std::nullopt;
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
  return std::max(1, std::min(usable.w / Frame::kWidth, usable.h / Frame::kHeight));
}

// SDL falls back to an invisible screen when there is no display at all; a player
// would rather hear that. Tests ask for such a driver by name.
bool invisibleDriverChosenBySdl() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  if (driver == nullptr || (requested != nullptr && *requested != '\0')) return false;
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

template <auto destroy>
struct Destroy {
  template <typename Object>
  void operator()(Object* object) const {
    destroy(object);
  }
};
using WindowHandle = std::unique_ptr<SDL_Window, Destroy<&SDL_DestroyWindow>>;
using RendererHandle = std::unique_ptr<SDL_Renderer, Destroy<&SDL_DestroyRenderer>>;
using TextureHandle = std::unique_ptr<SDL_Texture, Destroy<&SDL_DestroyTexture>>;

// SDL's video and events, from SDL_Init to SDL_Quit.
class SdlVideo {
 public:
  SdlVideo() {
    std::optional<QuietStandardError> quiet(std::in_place);
    const bool opened = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    quiet.reset();
    if (!opened) {
      throw std::runtime_error(std::string("cannot open the display: ") + SDL_GetError());
    }
  }
  ~SdlVideo() {
    if (open_) SDL_Quit();
  }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  // A display that is gone is told nothing more: the program ends next.
  void abandon() { open_ = false; }

 private:
  bool open_ = true;
};

// An open audio device, closed with its owner.
class AudioDevice {
 public:
  AudioDevice() = default;
  explicit AudioDevice(SDL_AudioDeviceID id) : id_(id) {}
  ~AudioDevice() { close(); }
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
  AudioDevice& operator=(AudioDevice&& other) noexcept {
    close();
    std::swap(id_, other.id_);
    return *this;
  }

  SDL_AudioDeviceID id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void close() {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    id_ = 0;
  }

 private:
  SDL_AudioDeviceID id_ = 0;
};

// Held while the game's thread touches what the audio callback reads.
class AudioLock {
 public:
  explicit AudioLock(const AudioDevice& device) : id_(device.id()) { SDL_LockAudioDevice(id_); }
  ~AudioLock() { SDL_UnlockAudioDevice(id_); }
  AudioLock(const AudioLock&) = delete;
  AudioLock& operator=(const AudioLock&) = delete;

 private:
  SDL_AudioDeviceID id_;
};

}  // namespace

struct SdlBackend::Impl {
  explicit Impl(SdlOptions options);
  ~Impl();

  void handleEvent(const SDL_Event& event);
  void handlePendingEvents();
  void sleepUntilDue(std::optional<SteadyClock::time_point> stagesDue);
  void wake();
  void deliverKeys(KeyBuffer& keys, std::optional<int> soldierAsked);
  void pushKey(std::string key, int soldier = 0);
  void toggleFullscreen();

  void drawMarginText();
  void showTitle(const std::string& title);
  void presentNow();
  void presentIfDue();
  void presentIfChanged();
  void uploadFrame();

  void tell(const std::string& line) const {
    if (options.diagnostics) options.diagnostics(line);
  }
  void openAudio();
  void restAudio();
  // While the game waits: whether the sound has played out, and when that is due again.
  std::optional<SteadyClock::time_point> audioRestDue(SteadyClock::time_point now);
  static void renderAudio(void* self, Uint8* stream, int length);

  // The steady clock since the start, in units, and the game's time read from it.
  double steadyUnits() const;
  double gameTime();

  SdlOptions options;
  SdlVideo video;  // first in, last out
  SteadyClock::time_point start = SteadyClock::now();
  double reachedDeadline = 0;  // the latest time a waitUntil waited for
  double reportedTime = 0;     // the game's time never runs backwards

  WindowHandle window;
  RendererHandle renderer;
  TextureHandle texture;
  // The title again, beside the picture in full screen, where no title bar shows it.
  TextureHandle marginTexture;
  std::string marginText;
  // A title was told (a network game's): full screen writes it under the picture too.
  bool titleTold = false;
  int marginWidth = 0;
  // The last frame the game handed over, and whether the texture and the window show it.
  std::array<std::uint8_t, Frame::kPixels> frameIndices{};
  std::array<std::uint32_t, colour::kCount> framePalette{};
  bool frameHandedOver = false;
  bool uploadedOnce = false;
  bool uploadIsCurrent = false;
  bool presentedOnce = false;
  bool presentIsCurrent = false;
  bool mustRepaint = false;  // the window lost its picture (exposed, resized)
  // A window exposed or sized anew is painted a few more frames: the display driver may
  // learn its new size only a frame or two later.
  int repaintsLeft = 0;
  SteadyClock::time_point lastPresent{};

  // Keys beyond a full buffer would be lost on the way into the game's buffer anyway.
  std::vector<PadKey> pendingKeys;
  std::vector<PadKey> padKeys;  // reused by every look at the pads
  std::optional<DisplayWatch> watch;
  // Signalled by wake(), from any thread: the sleep on the display connection watches it.
  WatchedFile wakeFile = WatchedFile::wakeUp();
  std::vector<int> sleepFiles;
  std::optional<Gamepads> gamepads;
  SteadyPace silentPace{kSilentStepPeriod};
  int windowedWidth = Frame::kWidth;
  int windowedHeight = Frame::kHeight;

  // Shared with the audio callback, under an AudioLock; outlives the device.
  std::optional<SquareWaveQueue> sounds;
  AudioDevice audioDevice;
  bool audioResting = false;
  std::optional<SteadyClock::time_point> silentSince;  // waiting, with nothing to play
};

SdlBackend::Impl::Impl(SdlOptions chosen) : options(chosen) {
  if (invisibleDriverChosenBySdl()) {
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
  window.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, Frame::kWidth * scale,
                                Frame::kHeight * scale, flags));
  if (window != nullptr) renderer.reset(SDL_CreateRenderer(window.get(), -1, 0));
  if (renderer == nullptr) {
    throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
  }
  SDL_SetWindowMinimumSize(window.get(), Frame::kWidth, Frame::kHeight);
  windowedWidth = Frame::kWidth * scale;
  windowedHeight = Frame::kHeight * scale;
  if (coverDisplayIfFullScreen(window.get())) repaintsLeft = kRepaintsAfterResize;
  // The logical size letterboxes the picture at 4:3 whatever the window's shape.
  SDL_RenderSetLogicalSize(renderer.get(), Frame::kWidth, Frame::kHeight);
  // Every game pixel a square of equal screen pixels, black around.
  SDL_RenderSetIntegerScale(renderer.get(), SDL_TRUE);
  texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STREAMING, Frame::kWidth, Frame::kHeight));
  if (texture == nullptr) {
    throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
  }
  SDL_ShowCursor(options.fullscreen ? SDL_DISABLE : SDL_ENABLE);
  watch.emplace(window.get());
  gamepads.emplace();
  pendingKeys.reserve(KeyBuffer::kCapacity);
  SDL_StartTextInput();
  if (options.sound) openAudio();
}

SdlBackend::Impl::~Impl() {
  audioDevice.close();
  gamepads.reset();
  if (watch->connectionLost()) {
    // Nothing more goes to a display that is gone: the program ends next.
    static_cast<void>(marginTexture.release());
    static_cast<void>(texture.release());
    static_cast<void>(renderer.release());
    static_cast<void>(window.release());
    video.abandon();
    watch.reset();
    return;
  }
  marginTexture.reset();
  texture.reset();
  renderer.reset();
  window.reset();
  watch->settle();
  watch.reset();
}

void SdlBackend::Impl::openAudio() {
  std::optional<QuietStandardError> quiet(std::in_place);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    quiet.reset();
    tell(std::string("no sound: ") + SDL_GetError());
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
  audioDevice = AudioDevice(
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE));
  quiet.reset();
  if (!audioDevice) {
    tell(std::string("no sound: ") + SDL_GetError());
    // Else the audio driver's thread looks for new devices ten times a second.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  sounds.emplace(obtained.freq, kSoundLeadBuffers * obtained.samples);
  SDL_PauseAudioDevice(audioDevice.id(), 0);
}

void SdlBackend::Impl::restAudio() {
  audioDevice.close();
  sounds.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);  // some drivers look for new devices ten times a second
  audioResting = true;
  silentSince.reset();
}

std::optional<SteadyClock::time_point> SdlBackend::Impl::audioRestDue(SteadyClock::time_point now) {
  if (!audioDevice) return std::nullopt;
  const bool playing = [&] {
    const AudioLock lock(audioDevice);
    return sounds->size() > 0;
  }();
  // Still playing: a tune handed over before the wait. Look again in a while.
  if (playing || !silentSince) silentSince = now;
  if (playing) return now + kAudioRestAfter;
  if (now - *silentSince >= kAudioRestAfter) {
    restAudio();
    return std::nullopt;
  }
  return *silentSince + kAudioRestAfter;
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
      if (event.window.event == SDL_WINDOWEVENT_SHOWN && coverDisplayIfFullScreen(window.get())) {
        repaintsLeft = kRepaintsAfterResize;
      }
      break;
    case SDL_SYSWMEVENT:
      watch->noteEvent(event);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      gamepads->handle(event, SteadyClock::now(), padKeys);
      for (PadKey& key : padKeys) pushKey(std::move(key.key), key.soldier);
      padKeys.clear();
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
        if (event.key.repeat == 0 && frameHandedOver) {
          takePicture(Frame{frameIndices, framePalette}, options.diagnostics);
        }
        break;
      }
      if (code == SDLK_F11 || (enter && (modifiers & KMOD_ALT) != 0)) {
        if (event.key.repeat == 0) toggleFullscreen();
        break;
      }
      if (const auto key = keyOf(kKeyMappings, code)) pushKey(*key);
      if ((modifiers & KMOD_NUM) == 0) {
        if (const auto key = keyOf(kKeypadNavigation, code)) pushKey(*key);
      }
      break;
    }
    default:
      break;
  }
}

void SdlBackend::Impl::handlePendingEvents() {
  if (watch->windowGone()) throw ProgramEnd(0);
  gamepads->update();
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handleEvent(event);
  gamepads->repeat(SteadyClock::now(), padKeys);
  for (PadKey& key : padKeys) pushKey(std::move(key.key), key.soldier);
  padKeys.clear();
  // Gone during the events: closed from outside, as by its close button.
  if (watch->windowGone()) throw ProgramEnd(0);
}

// Sleeps until an event, a signal, a wake(), or the next thing due: a stage's work, a
// repaint after the window was exposed or resized, a held D-pad's repeat, the audio
// device's rest. Nothing else is due while the game waits for a key (the frame is on
// screen, the sound plays by itself).
void SdlBackend::Impl::sleepUntilDue(std::optional<SteadyClock::time_point> stagesDue) {
  const SteadyClock::time_point now = SteadyClock::now();
  int timeout = -1;
  const auto dueAt = [&](SteadyClock::time_point due) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    const int milliseconds = static_cast<int>(std::max<decltype(left)>(left, 0));
    timeout = timeout < 0 ? milliseconds : std::min(timeout, milliseconds);
  };
  if (repaintsLeft > 0) dueAt(lastPresent + kFramePeriod);
  if (const auto repeat = gamepads->nextRepeat()) dueAt(*repeat);
  if (const auto rest = audioRestDue(now)) dueAt(*rest);
  if (stagesDue) dueAt(*stagesDue);
  if (watch->active()) {
    // Under X11 the display connection is the event queue: sleeping on it, with the
    // pads' devices and the wake-up, takes no wake-ups of its own.
    const auto pads = gamepads->files();
    sleepFiles.assign(pads.begin(), pads.end());
    if (wakeFile.descriptor() >= 0) sleepFiles.push_back(wakeFile.descriptor());
    watch->sleep(timeout, sleepFiles);
    gamepads->drainFiles();
    wakeFile.drain();
  } else {
    // A null event leaves it in the queue for the handling after.
    SDL_WaitEventTimeout(nullptr, timeout < 0 ? kLongestIdleWaitMilliseconds
                                              : std::min(timeout, kLongestIdleWaitMilliseconds));
  }
}

void SdlBackend::Impl::wake() {
  wakeFile.signal();
  // Where SDL's own queue is slept on instead (the watch is set once, before any wake).
  if (watch->active()) return;
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  SDL_PushEvent(&event);
}

void SdlBackend::Impl::pushKey(std::string key, int soldier) {
  if (pendingKeys.size() < KeyBuffer::kCapacity) pendingKeys.push_back({std::move(key), soldier});
}

void SdlBackend::Impl::deliverKeys(KeyBuffer& keys, std::optional<int> soldierAsked) {
  if (pendingKeys.empty()) return;
  const int inTime = soldierAsked.value_or(0);
  for (PadKey& key : pendingKeys) {
    if (key.soldier == 0 || inTime == 0 || key.soldier == inTime) keys.press(std::move(key.key));
  }
  pendingKeys.clear();
}

void SdlBackend::Impl::toggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window.get(), fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (fullscreen) {
    // Back to the chosen size, where no window manager restores it.
    SDL_SetWindowSize(window.get(), windowedWidth, windowedHeight);
  } else if (coverDisplayIfFullScreen(window.get())) {
    repaintsLeft = kRepaintsAfterResize;
  }
  SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
  mustRepaint = true;
}

void SdlBackend::Impl::uploadFrame() {
  if (!frameHandedOver) return;
  if (uploadedOnce && uploadIsCurrent) return;
  void* target = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture.get(), nullptr, &target, &pitch) != 0) return;
  for (int y = 0; y < Frame::kHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target) + y * pitch);
    const std::uint8_t* source = frameIndices.data() + y * Frame::kWidth;
    for (int x = 0; x < Frame::kWidth; ++x) {
      row[x] = 0xFF000000u | framePalette[source[x] & 0x0F];
    }
  }
  SDL_UnlockTexture(texture.get());
  uploadedOnce = true;
  uploadIsCurrent = true;
}

// A network game's title (the room, the guest's state) under the picture in full
// screen, in the game's own font, on the black around the picture only.
void SdlBackend::Impl::drawMarginText() {
  if (!titleTold || (SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
    return;
  }
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer.get(), &width, &height) != 0) return;
  const int scale = std::max(1, std::min(width / Frame::kWidth, height / Frame::kHeight));
  const int margin = (height - Frame::kHeight * scale) / 2;
  constexpr int kGlyphWidth = 8;
  constexpr int kGlyphHeight = 16;
  if (margin < kGlyphHeight) return;
  if (marginTexture == nullptr || marginText != options.title) {
    marginTexture.reset();
    marginText = options.title;
    const std::string text = toCodePage437(marginText);
    marginWidth = std::min(static_cast<int>(text.size()) * kGlyphWidth, width);
    if (marginWidth == 0) return;
    marginTexture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STATIC, marginWidth, kGlyphHeight));
    if (marginTexture == nullptr) return;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(marginWidth) * kGlyphHeight,
                                      0xFF000000u);
    for (int x = 0; x < marginWidth; ++x) {
      const auto glyph =
          static_cast<unsigned char>(text[static_cast<std::size_t>(x / kGlyphWidth)]);
      for (int y = 0; y < kGlyphHeight; ++y) {
        if ((kFontGlyphs[glyph][y] & (0x80 >> (x % kGlyphWidth))) != 0) {
          pixels[static_cast<std::size_t>(y * marginWidth + x)] = 0xFFAAAAAAu;
        }
      }
    }
    SDL_UpdateTexture(marginTexture.get(), nullptr, pixels.data(), marginWidth * 4);
  }
  if (marginTexture == nullptr) return;
  const int textScale =
      std::max(1, std::min({scale, margin / kGlyphHeight / 2, width / marginWidth}));
  const SDL_Rect place{(width - marginWidth * textScale) / 2,
                       height - margin + (margin - kGlyphHeight * textScale) / 2,
                       marginWidth * textScale, kGlyphHeight * textScale};
  // Drawn in the output's own pixels, then the picture's logical size again.
  SDL_RenderSetLogicalSize(renderer.get(), 0, 0);
  SDL_RenderSetScale(renderer.get(), 1, 1);
  SDL_RenderSetViewport(renderer.get(), nullptr);
  SDL_RenderCopy(renderer.get(), marginTexture.get(), nullptr, &place);
  SDL_RenderSetLogicalSize(renderer.get(), Frame::kWidth, Frame::kHeight);
}

void SdlBackend::Impl::presentNow() {
  uploadFrame();
  SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer.get());
  if (uploadedOnce) SDL_RenderCopy(renderer.get(), texture.get(), nullptr, nullptr);
  drawMarginText();
  SDL_RenderPresent(renderer.get());
  lastPresent = SteadyClock::now();
  presentIsCurrent = uploadedOnce && uploadIsCurrent;
  presentedOnce = true;
  mustRepaint = false;
  if (repaintsLeft > 0) --repaintsLeft;
}

void SdlBackend::Impl::showTitle(const std::string& title) {
  if (titleTold && title == options.title) return;
  titleTold = true;
  mustRepaint = true;  // the margin tells it too
  if (title == options.title) return;
  options.title = title;
  SDL_SetWindowTitle(window.get(), options.title.c_str());
}

void SdlBackend::Impl::presentIfChanged() {
  const bool changed = !presentedOnce || (frameHandedOver && !presentIsCurrent);
  const bool repaintDue = repaintsLeft > 0 && SteadyClock::now() - lastPresent >= kFramePeriod;
  if (changed || mustRepaint || repaintDue) presentNow();
}

void SdlBackend::Impl::presentIfDue() {
  if (SteadyClock::now() - lastPresent >= kFramePeriod) presentIfChanged();
}

SdlBackend::SdlBackend(SdlOptions options) : impl_(std::make_unique<Impl>(options)) {}
SdlBackend::~SdlBackend() = default;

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

void SdlBackend::pollKeys(KeyBuffer& keys, PollState state) {
  Impl& impl = *impl_;
  if (state.idle && impl.pendingKeys.empty()) {
    impl.presentIfChanged();
    impl.handlePendingEvents();
    if (impl.pendingKeys.empty()) impl.sleepUntilDue(stagesWorkAt());
    impl.handlePendingEvents();
    impl.deliverKeys(keys, state.soldierAsked);
    return;
  }
  impl.handlePendingEvents();
  if (state.waiting) {
    impl.presentIfChanged();
  } else {
    impl.presentIfDue();
  }
  impl.deliverKeys(keys, state.soldierAsked);
}

void SdlBackend::queueSound(double start, int frequency, int units) {
  impl_->silentSince.reset();
  if (impl_->audioResting) {
    impl_->audioResting = false;
    impl_->openAudio();
  }
  if (!impl_->audioDevice) return;
  const AudioLock lock(impl_->audioDevice);
  impl_->sounds->push(start, frequency, units);
}

void SdlBackend::stopSound() {
  if (!impl_->audioDevice) return;
  const AudioLock lock(impl_->audioDevice);
  impl_->sounds->clear();
}

void SdlBackend::showFrame(const Frame& frame) {
  Impl& impl = *impl_;
  std::copy(frame.indices.begin(), frame.indices.end(), impl.frameIndices.begin());
  std::copy(frame.palette.begin(), frame.palette.end(), impl.framePalette.begin());
  impl.frameHandedOver = true;
  impl.uploadIsCurrent = false;
  impl.presentIsCurrent = false;
}

void SdlBackend::present() { impl_->presentNow(); }

void SdlBackend::wake() { impl_->wake(); }

void SdlBackend::showTitle(const std::string& title) { impl_->showTitle(title); }

SdlBackend::SoundState SdlBackend::soundState() const {
  SoundState state;
  if (!impl_->audioDevice) return state;
  const AudioLock lock(impl_->audioDevice);
  state = {true, impl_->sounds->size(), impl_->sounds->samplesRendered()};
  return state;
}

void SdlBackend::silentAnimationStep() {
  impl_->handlePendingEvents();
  std::this_thread::sleep_for(impl_->silentPace.delayBeforeStep(SteadyClock::now()));
  impl_->presentNow();
}

}  // namespace zeva
