/*
 * Turns SDL's controller events into the key strings the game reads, each tagged with the soldier
 * it may act for. handle() opens and closes pads and presses keys on button-down events; repeat()
 * later presses a held button again, at the deadline handle() set. Both go through press(), so
 * first presses and repeats share one table and one seating rule. Seats follow the order of pads_.
 * The owner calls update() before polling events, sleeps on files() until nextRepeat() at the
 * latest, then calls drainFiles().
 */
#include "backends/sdl/gamepads.h"

#include <algorithm>

#include "machine/key_buffer.h"

namespace zeva {

namespace {

// A held key's repeat: the delay and rate most desktops start with.
constexpr std::chrono::milliseconds kRepeatDelay{500};
constexpr std::chrono::milliseconds kRepeatPeriod{33};

struct PadButtonKey {
  SDL_GameControllerButton button;
  int character;
  bool extended;  // character 0 followed by `character` as the scan code
  bool repeats;   // while held, like a held key
};

// The standard layout (listed in the README).
constexpr PadButtonKey kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ',', false, true},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, '.', false, true},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, keys::kUp, true, true},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, keys::kDown, true, true},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, keys::kLeft, true, false},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, keys::kRight, true, false},
    {SDL_CONTROLLER_BUTTON_A, keys::kEnter, false, false},
    {SDL_CONTROLLER_BUTTON_X, 'e', false, false},
    {SDL_CONTROLLER_BUTTON_Y, 's', false, false},
    {SDL_CONTROLLER_BUTTON_B, 'n', false, false},
    {SDL_CONTROLLER_BUTTON_START, ' ', false, false},
    {SDL_CONTROLLER_BUTTON_BACK, keys::kEscape, false, false},
};

// Null for a button outside the table; otherwise a pointer into constant data, so it stays valid.
const PadButtonKey* mappingOf(SDL_GameControllerButton button) {
  for (const PadButtonKey& mapping : kPadButtons) {
    if (mapping.button == button) return &mapping;
  }
  return nullptr;
}

}  // namespace

Gamepads::Gamepads() {
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  initialised_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!initialised_) return;
  hotplugFile_ = WatchedFile::inputDeviceChanges();
  // Pads already plugged in arrive as SDL_CONTROLLERDEVICEADDED events.
}

Gamepads::~Gamepads() {
  pads_.clear();  // their controllers close before the subsystem quits
  if (initialised_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepads::update() {
  if (initialised_) SDL_GameControllerUpdate();
}

void Gamepads::open(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  // Owns the controller from the open on, so the early returns below close it again.
  Pad pad;
  pad.controller.reset(SDL_GameControllerOpen(deviceIndex));
  if (pad.controller == nullptr) return;
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pad.controller.get());
  pad.id = SDL_JoystickInstanceID(joystick);
  // SDL counts its opens: with one ours already, this one closes again.
  if (std::any_of(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == pad.id; })) return;
  if (const char* path = SDL_JoystickPath(joystick); path != nullptr) {
    pad.file = WatchedFile::readerOf(path);
  }
  pads_.push_back(std::move(pad));
}

// Erasing moves later pads down a seat: of three, losing the first makes the second soldier 1 and
// the third, idle until now, soldier 2. A repeat held on the erased pad ends with it.
void Gamepads::close(SDL_JoystickID id) {
  const auto pad =
      std::find_if(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; });
  if (pad != pads_.end()) pads_.erase(pad);
}

// The seat comes from the pad's address, so `pad` must be an element of pads_, not a copy. The
// element at index 1 gives 1 + 1 = soldier 2.
int Gamepads::soldierOf(const Pad& pad) const {
  if (pads_.size() < 2) return 0;
  return static_cast<int>(&pad - pads_.data()) + 1;
}

void Gamepads::press(const Pad& pad, SDL_GameControllerButton button,
                     std::vector<PadKey>& keys) const {
  const PadButtonKey* mapping = mappingOf(button);
  if (mapping == nullptr) return;
  const int soldier = soldierOf(pad);
  if (soldier > 2) return;  // a third pad plays nobody
  keys.push_back({mapping->extended ? keys::extended(mapping->character)
                                    : std::string(1, static_cast<char>(mapping->character)),
                  soldier});
}

void Gamepads::handle(const SDL_Event& event, Clock::time_point now, std::vector<PadKey>& keys) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // Here `which` is a device index; in the removal and button events it is the instance id
      // kept in Pad::id.
      open(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      close(event.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const auto pad = std::find_if(pads_.begin(), pads_.end(),
                                    [&](const Pad& p) { return p.id == event.cbutton.which; });
      if (pad == pads_.end()) break;
      const auto button = static_cast<SDL_GameControllerButton>(event.cbutton.button);
      const PadButtonKey* mapping = mappingOf(button);
      if (event.type == SDL_CONTROLLERBUTTONUP) {
        // Only the repeating button's release stops the repeat: hold left, press up, let go of
        // left, and up goes on repeating.
        if (pad->held == button) pad->held.reset();
        break;
      }
      press(*pad, button, keys);
      if (mapping != nullptr && mapping->repeats) {
        // The newest repeating button takes over from an earlier one; buttons that don't repeat
        // leave it running.
        pad->held = button;
        pad->nextRepeat = now + kRepeatDelay;
      }
      break;
    }
    default:
      break;
  }
}

void Gamepads::repeat(Clock::time_point now, std::vector<PadKey>& keys) {
  for (Pad& pad : pads_) {
    if (!pad.held || now < pad.nextRepeat) continue;
    press(pad, *pad.held, keys);
    // A late look gives one repeat, as a busy keyboard's would.
    pad.nextRepeat += kRepeatPeriod;
    // Due at 500 ms and seen at 510, the next is 533; seen at 600, 533 has passed too, so it
    // becomes 633.
    if (pad.nextRepeat <= now) pad.nextRepeat = now + kRepeatPeriod;
  }
}

// The earliest deadline over the pads, possibly already past; empty when nothing is held.
std::optional<Gamepads::Clock::time_point> Gamepads::nextRepeat() const {
  std::optional<Clock::time_point> next;
  for (const Pad& pad : pads_) {
    if (pad.held && (!next || pad.nextRepeat < *next)) next = pad.nextRepeat;
  }
  return next;
}

std::vector<int> Gamepads::files() const {
  std::vector<int> files;
  if (hotplugFile_.descriptor() >= 0) files.push_back(hotplugFile_.descriptor());
  for (const Pad& pad : pads_) {
    if (pad.file.descriptor() >= 0) files.push_back(pad.file.descriptor());
  }
  return files;
}

// Unread news would keep a file readable and end the next sleep at once.
void Gamepads::drainFiles() {
  hotplugFile_.drain();
  for (const Pad& pad : pads_) pad.file.drain();
}

}  // namespace zeva
