#!/usr/bin/python3
"""The real window's faults under Xvfb.

Each case starts the game in a window, brings it to a moment (a shot in flight, an
explosion, the promotion jingle, the lost promotion's tones, the exit sequence, a
helicopter attack, the title waiting for a key), does something to it (closes the window
with or without a window manager, destroys it or kills its connection from another
client, sends SIGINT or SIGTERM, holds a key down)
and expects the game to end within a second with status 0 and a trace of whole lines.

Usage: window_faults.py PATH_TO_ZEVA [CASE...]    window_faults.py --list
"""
import ctypes
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

from xvfb_cases import Failure, main, outcome, x11

ZEVA = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
# Two computers at 10:00:05 over the cliffs: soldier 1's first shot hits, with its
# explosion and the promotion jingle, in the first two seconds. Made with
#   zeva --headless --cpu 1 --cpu 2 --scene 1 --clock 10:00:05 --record demo_hit.rec \
#        --script S    (S: "after 1400" then "key esc")
# and replayed in the window, so that the moment comes at the same time every run.
HIT_RECORDING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recordings",
                             "demo_hit.rec")
ONLY = sys.argv[2:]
END_WITHIN = 1.0  # seconds from the fault to the end of the program


class Game:
    def __init__(self, work, env=None, arguments=()):
        self.trace = os.path.join(work, "trace.jsonl")
        self.stderr_path = os.path.join(work, "stderr")
        self.work = work
        environment = dict(os.environ, SDL_AUDIODRIVER="dummy")
        environment.update(env or {})
        with open(self.stderr_path, "w") as stderr:
            # A shell or test runner may have left SIGINT ignored; the game must see it.
            self.process = subprocess.Popen(
                [ZEVA, "--window", "--trace", self.trace, *arguments], env=environment,
                stderr=stderr,
                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.window = None
        for _ in range(100):
            found = x11("xdotool", "search", "--name", "^ZEVA$", check=False).split()
            if found:
                self.window = found[0]
                break
            if self.process.poll() is not None:
                raise Failure("the game ended before its window opened")
            time.sleep(0.05)
        if self.window is None:
            raise Failure("no window named ZEVA appeared")
        x11("xdotool", "windowfocus", "--sync", self.window, check=False)

    def keys(self, *names):
        x11("xdotool", "key", "--delay", "40", *names)

    def type(self, text):
        x11("xdotool", "type", "--delay", "40", text)

    def lines(self):
        try:
            with open(self.trace) as trace:
                return [json.loads(line) for line in trace if line.endswith("\n")]
        except FileNotFoundError:
            return []

    # A bound for a game that never gets there, generous for a sanitized build on a busy machine.
    def wait_for(self, what, test, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            lines = self.lines()
            if test(lines):
                return lines
            if self.process.poll() is not None:
                raise Failure(f"the game ended before {what}")
            time.sleep(0.01)
        raise Failure(f"no {what} within {timeout} s")

    def keys_read(self, key):
        return sum(1 for line in self.lines() if line.get("key") == key)

    def to_key_loop(self):
        self.keys("Return")
        self.wait_for("the registration", lambda l: any(x.get("key") == "enter" for x in l))
        self.type("ANA")
        self.keys("Return")
        self.type("BETO")
        self.keys("Return")
        self.wait_for("the first sortie", lambda l: sum(x.get("key") == "enter" for x in l) >= 3)
        time.sleep(1.5)  # the scene, the jets and the panel are drawn

    def press_read(self, key, count):
        """Presses the key `count` times, never more at once than the 15-key buffer holds."""
        target = self.keys_read(key.lower()) + count
        while count > 0:
            chunk = min(count, 10)
            x11("xdotool", "key", "--delay", "16", *[key] * chunk)
            count -= chunk
            self.wait_for(f"{key} read", lambda l: self.keys_read(key.lower()) >= target - count)

    def finish(self, timeout=END_WITHIN):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure(f"still running {timeout} s after the fault")
        if status != 0:
            raise Failure(f"ended with status {status}")
        with open(self.stderr_path) as stderr:
            complaints = [line for line in stderr if line.startswith(("X Error", "X connection"))]
        if complaints:
            raise Failure(f"Xlib complained: {complaints[0].strip()}")
        with open(self.trace) as trace:
            text = trace.read()
        if not text.endswith("\n") or '"end":' not in text.splitlines()[-1]:
            raise Failure("the trace has no end line")
        return status


def fire(game):
    """Presses Enter until a shot flies: an Enter read while the sortie or the turn is
    still being set up is dropped by the game, as a held Enter must not fire twice. A
    shot that meets something at once explodes (its first ring: 665 Hz for 15 units)."""
    flying = lambda x: (x.get("units") == 1 and x.get("tone", 0) >= 900) or (
        x.get("tone") == 665 and x.get("units") == 15)
    before = len(game.lines())
    for _ in range(10):
        game.keys("Return")
        try:
            game.wait_for("a shot", lambda l: any(flying(x) for x in l[before:]), timeout=1)
            return
        except Failure:
            pass
    raise Failure("no shot after ten presses of Enter")


def shot_flying(game):
    game.to_key_loop()
    fire(game)


def explosion(game):
    game.wait_for("an explosion",  # its first ring: 665 Hz, 15 units
                  lambda l: any(x.get("tone") == 665 and x.get("units") == 15 for x in l))


def promotion_jingle(game):
    game.wait_for("the promotion jingle", lambda l: any("note" in x for x in l))


def exit_sequence(game):
    game.to_key_loop()
    game.keys("Escape")
    game.wait_for("the exit sequence", lambda l: sum(1 for x in l if x.get("units") == 22) >= 2)


def lost_promotion_tones(game):
    # The tank runs dry: the jet crashes and fifteen rising tones mark the lost promotion.
    game.to_key_loop()
    for _ in range(8):  # 160 moves for a tank of 150
        game.press_read("Up", 10)
        game.press_read("Down", 10)
    game.wait_for("the lost promotion's tones", lambda l: sum(
        1 for x in l if 51 <= x.get("tone", 0) <= 65) >= 3)


def helicopter_attack(game):
    game.to_key_loop()
    heli = lambda l: any(a.get("tone") == 50 and b.get("tone") == 40 for a, b in zip(l, l[1:]))
    silent = lambda l: any(x.get("units") == 0 and x.get("tone", 0) > 0 for x in l)
    for turn in range(80):
        if not silent(game.lines()):
            game.keys("s")  # silent: turns go by as fast as the machine draws them
        game.keys("space", "Return")
        if heli(game.lines()):
            return
    game.wait_for("a helicopter attack", heli, timeout=2)


def close_without_manager(game):
    """Sends the window the request to close that a window manager would send."""
    xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.c_void_p]
    xlib.XFlush.argtypes = xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]  # an XEvent is 24 longs

    display = xlib.XOpenDisplay(None)
    message = ClientMessage(type=33, window=int(game.window), format=32,  # ClientMessage
                            message_type=xlib.XInternAtom(display, b"WM_PROTOCOLS", 0))
    message.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    xlib.XSendEvent(display, int(game.window), 0, 0, ctypes.byref(message))
    xlib.XFlush(display)
    xlib.XCloseDisplay(display)


def close_with_manager(game):
    game.keys("alt+F4")  # openbox's own binding: the window is asked to close


def from_another_client(command):
    """xdotool windowclose destroys the window; windowkill closes its connection."""
    return lambda game: x11("xdotool", command, game.window)


def waiting_at_the_title(game):
    time.sleep(0.5)  # asleep until a key comes


def signal_to(number):
    return lambda game: game.process.send_signal(number)


def held_key(game):
    """A key held down during a shot fills no more than the 15-key buffer, and an Esc
    after it is acted on at once."""
    game.to_key_loop()
    fire(game)
    x11("xdotool", "keydown", "z")
    time.sleep(0.4)
    x11("xdotool", "keyup", "z")
    game.wait_for("the turn after the shot", lambda l: game.keys_read("z") > 0)
    time.sleep(0.3)
    times = [x["t"] for x in game.lines() if x.get("key") == "z"]
    burst = sum(1 for t in times if t - times[0] < 1)
    if burst > 15:
        raise Failure(f"{burst} held keys were waiting after the shot")
    game.keys("Escape")


def no_audio_device(game):
    game.to_key_loop()
    with open(game.stderr_path) as stderr:
        lines = stderr.read().splitlines()
    if len(lines) != 1 or not lines[0].startswith("zeva: no sound: "):
        raise Failure(f"stderr is not one 'zeva: no sound' line: {lines}")
    game.keys("Escape")


CASES = [
    # name, start a window manager, environment, bring the game to, fault[, arguments]
    ("close_without_window_manager_in_a_shot", False, {}, shot_flying, close_without_manager),
    ("close_with_window_manager_in_a_shot", True, {}, shot_flying, close_with_manager),
    ("sigint_in_a_shot", False, {}, shot_flying, signal_to(signal.SIGINT)),
    ("sigterm_in_a_shot", False, {}, shot_flying, signal_to(signal.SIGTERM)),
    ("sigint_in_the_exit_sequence", False, {}, exit_sequence, signal_to(signal.SIGINT)),
    ("sigterm_in_an_explosion", False, {}, explosion, signal_to(signal.SIGTERM),
     ["--replay", HIT_RECORDING]),
    ("sigint_in_the_promotion_jingle", False, {}, promotion_jingle, signal_to(signal.SIGINT),
     ["--replay", HIT_RECORDING]),
    ("sigint_in_the_lost_promotions_tones", False, {}, lost_promotion_tones,
     signal_to(signal.SIGINT)),
    ("sigterm_in_a_helicopter_attack", False, {}, helicopter_attack, signal_to(signal.SIGTERM)),
    ("window_destroyed_in_a_shot", False, {}, shot_flying, from_another_client("windowclose")),
    ("connection_killed_in_a_shot", False, {}, shot_flying, from_another_client("windowkill")),
    ("window_destroyed_at_the_title", False, {}, waiting_at_the_title,
     from_another_client("windowclose")),
    ("connection_killed_at_the_title", True, {}, waiting_at_the_title,
     from_another_client("windowkill")),
    ("sigterm_at_the_title", False, {}, waiting_at_the_title, signal_to(signal.SIGTERM)),
    ("held_key_then_esc", False, {}, held_key, lambda game: None),
    ("no_audio_device", False, {"SDL_AUDIODRIVER": "none-such"}, no_audio_device,
     lambda game: None),
]


def run_case(name, manager, env, bring, fault, arguments=()):
    with tempfile.TemporaryDirectory() as work:
        wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL) if manager else None
        game = None
        try:
            if wm:
                time.sleep(0.5)
            game = Game(work, env, arguments)
            bring(game)
            fault(game)
            game.finish(timeout=END_WITHIN if bring not in (held_key, no_audio_device) else 3)
        except (Failure, subprocess.CalledProcessError) as failure:
            with open(os.path.join(work, "stderr")) as stderr:
                errors = stderr.read()
            print(f"{name}: {failure}\n{errors}", file=sys.stderr)
            return outcome(errors)
        finally:
            if game and game.process.poll() is None:
                game.process.kill()
                game.process.wait()
            if wm:
                wm.terminate()
                wm.wait()
    print(f"{name}: passed")
    return True


if __name__ == "__main__":
    main(CASES, ONLY, run_case, "1024x768x24")
