// A person's key in a native guest's window, timed to its effect on that window's pixels.
// Run under an X server with the XTEST extension (Xvfb), beside a guest started with
// --record, whose recording is the host's stream line for line:
//   window_key_latency WINDOW RECORDING type KEY...
//   window_key_latency WINDOW RECORDING measure COUNT KEY...
// WINDOW is the guest's X window id, KEY an X key name (Return, Left, B). Each key is
// pressed through XTEST into the window once the stream has been quiet for a while (the
// game waits for a key); a key that no new key line in the stream follows came outside
// the guest's time, was lost, and is pressed again later. `type` presses the keys in turn;
// `measure` presses COUNT keys, the KEYs in turn, and times each from just before its
// press to the end of the first read-back of the window (XGetImage) that differs from
// the picture before it. It prints each time, then the median and the worst, and how long
// a read-back takes: the time of the change is known to within one read-back and the
// pause between two. Not a test.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The game waits for a key once the stream has been quiet this long.
constexpr auto kQuietStream = 400ms;
// A key whose line and effect have not come by then was lost.
constexpr auto kKeyEffectLimit = 2s;
constexpr int kLostKeysInARow = 40;
// Between two read-backs, so that the X server also serves the guest's own drawing.
constexpr auto kReadBackPause = 200us;
constexpr int kBoxMargin = 4;
constexpr auto kFocusSettles = 400ms;

using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The stream as the guest keeps it: its size, and how many key lines it has.
struct StreamFile {
  std::string path;

  long long size() const {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
  }
  int keyLines() const {
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.starts_with("k ") ? 1 : 0;
    return count;
  }
  // Waits until the file has not grown for kQuietStream.
  void awaitQuiet() const {
    long long last = size();
    auto since = Clock::now();
    while (Clock::now() - since < kQuietStream) {
      std::this_thread::sleep_for(5ms);
      if (const long long now = size(); now != last) {
        last = now;
        since = Clock::now();
      }
    }
  }
};

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

class GuestWindow {
 public:
  GuestWindow(Display* display, Window window, FakeKey fakeKey)
      : display_(display), window_(window), fakeKey_(fakeKey) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window_, &attributes);
    whole_ = {0, 0, attributes.width, attributes.height};
  }

  Box whole() const { return whole_; }

  std::vector<unsigned long> readBack(const Box& box) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display_, window_, box.x, box.y, static_cast<unsigned>(box.width),
                              static_cast<unsigned>(box.height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.height));
    for (int y = 0; y < box.height; ++y) {
      for (int x = 0; x < box.width; ++x) pixels.push_back(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return pixels;
  }

  void focus() {
    // With no window manager, the key goes to the window that has the focus; keys sent
    // at once after the focus came to an SDL window were seen lost.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus != window_) {
      XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
      XSync(display_, False);
      std::this_thread::sleep_for(kFocusSettles);
    }
  }

  bool press(const std::string& name) {
    const KeySym symbol = XStringToKeysym(name.c_str());
    const unsigned int code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
    if (code == 0) return false;
    fakeKey_(display_, code, True, 0);
    fakeKey_(display_, code, False, 0);
    XFlush(display_);
    return true;
  }

 private:
  Display* display_;
  Window window_;
  FakeKey fakeKey_;
  Box whole_;
};

// The smallest box around the pixels that differ, with a margin, within `within`.
Box changedBox(const std::vector<unsigned long>& before, const std::vector<unsigned long>& after,
               const Box& within) {
  int left = within.width, top = within.height, right = -1, bottom = -1;
  for (int y = 0; y < within.height; ++y) {
    for (int x = 0; x < within.width; ++x) {
      const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(within.width) +
                      static_cast<std::size_t>(x);
      if (before[at] == after[at]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  Box box;
  box.x = within.x + std::max(0, left - kBoxMargin);
  box.y = within.y + std::max(0, top - kBoxMargin);
  box.width = std::min(within.x + within.width, within.x + right + 1 + kBoxMargin) - box.x;
  box.height = std::min(within.y + within.height, within.y + bottom + 1 + kBoxMargin) - box.y;
  return box;
}

struct KeyTime {
  double milliseconds = 0;
  std::vector<unsigned long> before, after;
};

// Presses `key` once the game waits, until a key line follows it; with `watch`, also
// until the picture in `watch` changes, timed. Nothing when every try was lost.
std::optional<KeyTime> pressUntilTaken(GuestWindow& window, const StreamFile& stream,
                                       const std::string& key, const Box* watch,
                                       std::vector<double>& readBacks) {
  for (int attempt = 0; attempt < kLostKeysInARow; ++attempt) {
    window.focus();
    stream.awaitQuiet();
    const int linesBefore = stream.keyLines();
    KeyTime timed;
    if (watch != nullptr) timed.before = window.readBack(*watch);
    const auto sent = Clock::now();
    if (!window.press(key)) {
      std::fprintf(stderr, "window_key_latency: no key named %s\n", key.c_str());
      std::exit(2);
    }
    bool changed = watch == nullptr;
    bool taken = false;
    while (Clock::now() - sent < kKeyEffectLimit && !(changed && taken)) {
      if (!changed) {
        const auto start = Clock::now();
        timed.after = window.readBack(*watch);
        const auto end = Clock::now();
        readBacks.push_back(millisecondsBetween(start, end));
        if (timed.after != timed.before) {
          changed = true;
          timed.milliseconds = millisecondsBetween(sent, end);
        }
        std::this_thread::sleep_for(kReadBackPause);
      } else {
        std::this_thread::sleep_for(2ms);
      }
      if (!taken) taken = stream.keyLines() > linesBefore;
    }
    if (changed && taken) return timed;
    // Lost, or something else changed the picture: the key does not count.
    std::fprintf(stderr, "window_key_latency: %s pressed again: %s\n", key.c_str(),
                 taken ? "the picture did not change" : "no key line followed it");
    if (taken) stream.awaitQuiet();
  }
  return std::nullopt;
}

int usage() {
  std::fprintf(stderr,
               "usage: window_key_latency WINDOW RECORDING type KEY... | measure COUNT KEY...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return usage();
  const auto window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const StreamFile stream{argv[2]};
  const std::string mode = argv[3];
  int count = 0;
  int firstKey = 4;
  if (mode == "measure") {
    count = std::atoi(argv[4]);
    firstKey = 5;
    if (count <= 0 || argc <= firstKey) return usage();
  } else if (mode != "type") {
    return usage();
  }
  const std::vector<std::string> keys(argv + firstKey, argv + argc);

  void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
  const auto fakeKey =
      xtest != nullptr ? reinterpret_cast<FakeKey>(dlsym(xtest, "XTestFakeKeyEvent")) : nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (fakeKey == nullptr || display == nullptr) {
    std::fprintf(stderr, "window_key_latency: needs an X display with the XTEST extension\n");
    return 1;
  }
  GuestWindow guest(display, window, fakeKey);
  std::vector<double> readBacks;

  if (mode == "type") {
    for (const std::string& key : keys) {
      if (!pressUntilTaken(guest, stream, key, nullptr, readBacks)) {
        std::fprintf(stderr, "window_key_latency: the game never took %s\n", key.c_str());
        return 1;
      }
    }
    return 0;
  }

  // The first key is watched over the whole window; the rest in the box it changed.
  Box watch = guest.whole();
  std::vector<double> latencies;
  for (int i = 0; i < count; ++i) {
    const std::string& key = keys[static_cast<std::size_t>(i) % keys.size()];
    const auto timed = pressUntilTaken(guest, stream, key, &watch, readBacks);
    if (!timed) {
      std::fprintf(stderr, "window_key_latency: key %d (%s) never changed the window\n", i,
                   key.c_str());
      return 1;
    }
    if (i == 0) {
      watch = changedBox(timed->before, timed->after, watch);
      readBacks.clear();
    }
    latencies.push_back(timed->milliseconds);
    std::printf("key %d %s %.2f ms\n", i, key.c_str(), timed->milliseconds);
  }
  XCloseDisplay(display);
  std::sort(latencies.begin(), latencies.end());
  std::sort(readBacks.begin(), readBacks.end());
  std::printf(
      "over %zu keys: median %.1f ms, worst %.1f ms; a read-back of the %dx%d pixels at "
      "(%d, %d) the first key changed takes %.2f ms (median)\n",
      latencies.size(), latencies[latencies.size() / 2], latencies.back(), watch.width,
      watch.height, watch.x, watch.y, readBacks[readBacks.size() / 2]);
  return 0;
}
