#!/usr/bin/python3
"""Windows under Xvfb on the real clock, played as people play: nobody presses a key
but where a case says so, and what must happen by itself (the computer typing and
flying, a host's lines reaching his guest and watchers, the relay's news reaching a
waiting host) happens within its time.

Usage: real_time.py PATH_TO_ZEVA PATH_TO_ZEVA_SERVER [CASE...]    real_time.py --list
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from xvfb_cases import Failure, main, outcome, x11

ZEVA = os.path.abspath(sys.argv[1]) if len(sys.argv) > 2 else ""
SERVER = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else ""
ONLY = sys.argv[3:]
SAME_SCREEN_WITHIN = float(os.environ.get("ZEVA_SAME_WITHIN", "0.5"))  # seconds from a key to every screen showing its effect
NEWS_WITHIN = 1.0  # seconds from the guest's leaving to the waiting host's knowing it
DISPLAY_WIDTH, DISPLAY_HEIGHT = 2048, 1024
WINDOW_SPACING = 660


def until(what, test, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = test()
        if found:
            return found
        time.sleep(0.02)
    raise Failure(f"{what}: not within {timeout:g} s")


class Player:
    """One zeva process in a window of scale 1, its trace and its standard streams."""

    def __init__(self, session, name, arguments, besides=(), full_screen=False):
        self.name = name
        self.trace = os.path.join(session.work, f"{name}.jsonl")
        self.out_path = os.path.join(session.work, f"{name}.out")
        self.err_path = os.path.join(session.work, f"{name}.err")
        environment = dict(os.environ, SDL_AUDIODRIVER="dummy",
                           XDG_STATE_HOME=os.path.join(session.work, "state"))
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            self.process = subprocess.Popen(
                [ZEVA, *([] if full_screen else ["--window", "--scale", "1"]), "--trace",
                 self.trace, *arguments],
                env=environment, stdout=out, stderr=err)

        def window():
            if self.process.poll() is not None:
                raise Failure(f"{name} ended before its window opened")
            found = x11("xdotool", "search", "--onlyvisible", "--name", "^ZEVA", check=False)
            fresh = [each for each in found.split() if each not in besides]
            return fresh[0] if fresh else None

        self.window = until(f"{name}'s window", window, 20)
        # Side by side, so that one picture of the display shows every screen.
        self.left = WINDOW_SPACING * len(besides)
        if not full_screen:
            x11("xdotool", "windowmove", "--sync", self.window, str(self.left), "0", check=False)

    def out(self):
        with open(self.out_path) as out:
            return out.read()

    def errors(self):
        with open(self.err_path) as err:
            return err.read()

    def title(self):
        return x11("xdotool", "getwindowname", self.window, check=False).strip()

    def keys_in_trace(self):
        try:
            with open(self.trace) as trace:
                text = trace.read()
        except FileNotFoundError:
            return []
        return re.findall(r'"key":"([^"]*)"', text[:text.rfind("\n") + 1])

    def focus(self):
        x11("xdotool", "windowfocus", "--sync", self.window, check=False)

    def press(self, *names):
        self.focus()
        x11("xdotool", "key", "--delay", "60", *names)

    def type(self, text):
        self.focus()
        x11("xdotool", "type", "--delay", "60", text)

    def screen(self, display):
        """The game's 640 x 480 pixels in a picture of the whole display."""
        rows = [display[(y * DISPLAY_WIDTH + self.left) * 3:(y * DISPLAY_WIDTH + self.left +
                                                             640) * 3] for y in range(480)]
        return b"".join(rows)


class Session:
    """One display's processes: a relay of its own when asked, and the players."""

    def __init__(self, work):
        self.work = work
        self.players = []
        self.relay = None
        self.port = None

    def start_relay(self, *arguments):
        out = os.path.join(self.work, "relay.out")
        with open(out, "w") as relay_out:
            self.relay = subprocess.Popen([SERVER, "--listen", "127.0.0.1:0", *arguments],
                                          stdout=relay_out, stderr=subprocess.DEVNULL)

        def port():
            with open(out) as relay_out:
                match = re.search(r"listening.*:(\d+)\s*$", relay_out.read(), re.M)
            return match and match.group(1)

        self.port = until("the relay's port", port, 5)

    def player(self, name, *arguments, full_screen=False):
        player = Player(self, name, arguments, besides=[p.window for p in self.players],
                        full_screen=full_screen)
        self.players.append(player)
        return player

    def host(self, *arguments, full_screen=False):
        host = self.player("host", "--host", f"ws://127.0.0.1:{self.port}", *arguments,
                           full_screen=full_screen)
        url = until("the host's join address",
                    lambda: re.search(r"^ws://\S+", host.out(), re.M), 10).group(0)
        return host, url

    def stop(self):
        for each in [p.process for p in self.players] + [self.relay]:
            if each is not None and each.poll() is None:
                each.kill()
                each.wait()


def display():
    return subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                          capture_output=True, check=True).stdout


def typed_after(player, count, expected):
    """The keys after the person's first `count` are `expected`."""
    return player.keys_in_trace()[count:count + len(expected)] == expected


def registers_ana_and_the_computer_types_soldier_2(player, what):
    """The person registers ANA; soldier 2's name then comes from the computer alone."""
    player.press("Return")
    player.type("ANA")
    player.press("Return")
    name = ["C", "O", "M", "P", "U", "T", "A", "D", "O", "R", "enter"]
    until(what, lambda: typed_after(player, 5, name), 5)


def computer_types_its_name(session):
    game = session.player("game", "--cpu", "2", "--scene", "1")
    registers_ana_and_the_computer_types_soldier_2(game, "the computer types its name")


def computer_plays_its_turn(session):
    # Soldier 1 is the computer's: once soldier 2 has his name, its turn is its own.
    game = session.player("game", "--cpu", "1", "--scene", "1")
    game.press("Return")
    until("the computer types soldier 1's name", lambda: len(game.keys_in_trace()) >= 12, 5)
    game.type("BIA")
    game.press("Return")
    registered = len(game.keys_in_trace())
    until("the computer plays its turn", lambda: len(game.keys_in_trace()) >= registered + 3, 10)


def empty_seat_types_its_name(session):
    session.start_relay()
    host, _ = session.host("--scene", "1")
    registers_ana_and_the_computer_types_soldier_2(host, "the computer types soldier 2's name")


def demo_plays_a_sortie(session):
    recording = os.path.join(session.work, "demo.rec")
    demo = session.player("demo", "--cpu", "1", "--cpu", "2", "--scene", "1", "--record",
                          recording)

    def sorties_begun():
        with open(recording) as lines:
            return sum(1 for line in lines if line.startswith("d "))

    # The recording marks each sortie's start: a second one comes after a whole sortie.
    until("the demo plays a whole sortie by itself", lambda: sorties_begun() >= 2, 90)
    if demo.process.poll() is not None:
        raise Failure("the demo ended by itself")


def host_guest_and_watcher_see_each_key(session):
    session.start_relay()
    host, url = session.host("--scene", "1")
    # Nobody has come: the title says so, and that the guest's coming is heard at once.
    until("the host's title before anyone comes",
          lambda: host.title().endswith("waiting for a guest; meanwhile the computer flies "
                                        "soldier 2"), 5)
    guest = session.player("guest", "--join", url)
    until("the waiting host's title after the guest came",
          lambda: "the guest has joined" in host.title(), NEWS_WITHIN + 1)
    watcher = session.player("watcher", "--watch", url)
    players = [host, guest, watcher]
    time.sleep(1)  # the watcher catches up

    def still():
        """Every screen the same and unchanged for a while: what changes next is a key's."""
        shown, since = None, time.monotonic()
        while time.monotonic() - since < 0.3:
            now = display()
            screens = {player.screen(now) for player in players}
            if len(screens) != 1 or screens != {shown}:
                shown, since = host.screen(now), time.monotonic()
            time.sleep(0.02)
        return shown

    def same_after(who, *keys, typed=False, changes=True):
        before = until("every screen still", still, 10)
        if typed:
            who.type(*keys)
        else:
            who.press(*keys)
        moment = time.monotonic()

        def same():
            now = display()
            screens = {player.screen(now) for player in players}
            # A key whose effect is not drawn (Enter after a name) leaves the screen as it was.
            return (before not in screens or not changes) and len(screens) == 1

        try:
            until(f"every screen the same after {who.name}'s {' '.join(keys)}", same,
                  SAME_SCREEN_WITHIN)
            print(f"  {who.name}'s {' '.join(keys)}: every screen the same "
                  f"{time.monotonic() - moment:.2f} s later")
        except Failure:
            if os.environ.get("ZEVA_KEEP"):
                with open(os.environ["ZEVA_KEEP"], "wb") as kept:
                    kept.write(display())
            raise Failure(f"after {who.name}'s {' '.join(keys)} the screens differ "
                          f"{time.monotonic() - moment:.2f} s later")

    same_after(host, "Return")
    for letter in "ANA":
        same_after(host, letter, typed=True)
    same_after(host, "Return", changes=False)
    for letter in "BIA":
        same_after(guest, letter, typed=True)
    guest.press("Return")
    until("the host's title once the guest has his seat",
          lambda: host.title().endswith("the guest flies soldier 2"), 5)
    time.sleep(3)  # the first sortie is drawn
    for key in ["period", "period", "Left"]:
        same_after(host, key)


def host_hears_the_guest_leave(session, how):
    session.start_relay()
    host, url = session.host("--scene", "1")
    guest = session.player("guest", "--join", url)
    until("the host hears the guest come", lambda: "has joined" in host.errors(), 5)
    host.press("Return")
    host.type("ANA")
    host.press("Return")
    guest.focus()
    time.sleep(0.5)
    guest.type("BIA")
    guest.press("Return")
    time.sleep(2)  # soldier 1's turn, the host's own: he waits for his key
    guest.process.send_signal(how)
    moment = time.monotonic()
    until("the waiting host hears the guest leave",
          lambda: "the guest has left" in host.errors() and "has left" in host.title(),
          NEWS_WITHIN)
    print(f"  heard {time.monotonic() - moment:.2f} s after the guest's end")


def full_screen_host_sees_his_room(session):
    session.start_relay()
    host, url = session.host("--scene", "1", full_screen=True)
    # At scale 2 the picture leaves 32 rows of black under it.
    picture_bottom = (DISPLAY_HEIGHT + 960) // 2

    def margin():
        below = display()[picture_bottom * DISPLAY_WIDTH * 3:]
        return below if any(below) else None

    alone = until("the room's code and state under the full-screen picture", margin, 5)
    session.player("guest", "--join", url)
    until("the margin tells that the guest has come", lambda: margin() not in (None, alone),
          NEWS_WITHIN + 1)


def host_escapes(session, host):
    host.press("Escape")


def host_signalled(number):
    return lambda session, host: host.process.send_signal(number)


def relay_stopped(session, host):
    session.relay.kill()


def followers_are_told(session, end, word, relay_arguments=(), at_the_title=False,
                       host_arguments=(), within=10):
    session.start_relay(*relay_arguments)
    host, url = session.host("--scene", "1", *host_arguments)
    guest = session.player("guest", "--join", url)
    until("the host hears the guest come", lambda: "has joined" in host.errors(), 5)
    watcher = session.player("watcher", "--watch", url)
    time.sleep(0.5)
    if not at_the_title:
        host.press("Return")
        if host_arguments:
            time.sleep(2)  # the computer types soldier 1's name
        else:
            host.type("ANA")
            host.press("Return")
        time.sleep(0.5)
        guest.type("BIA")
        guest.press("Return")
        time.sleep(1)
    end(session, host)
    for follower in (guest, watcher):
        until(f"the {follower.name} is told '{word}' on standard error and in the title",
              lambda: word in follower.errors() and word in follower.title(), within)
        told = follower.errors().splitlines()
        if len(told) != 1:
            raise Failure(f"the {follower.name} is told more than one line: {told}")
    # The word stays until the person has read it.
    time.sleep(0.5)
    if guest.process.poll() is not None:
        raise Failure("the guest's window closed before its last word could be read")
    guest.press("Return")
    until("the guest's window closes at a key", lambda: guest.process.poll() is not None, 5)
    if guest.process.returncode != 0:
        raise Failure(f"the guest ended with status {guest.process.returncode}")


CASES = [
    ("computer_types_its_name", computer_types_its_name),
    ("computer_plays_its_turn", computer_plays_its_turn),
    ("empty_seat_types_its_name", empty_seat_types_its_name),
    ("demo_plays_a_sortie", demo_plays_a_sortie),
    ("host_guest_and_watcher_see_each_key", host_guest_and_watcher_see_each_key),
    ("full_screen_host_sees_his_room", full_screen_host_sees_his_room),
    ("host_hears_the_guest_quit", lambda session: host_hears_the_guest_leave(
        session, signal.SIGTERM)),
    ("host_hears_the_guest_killed", lambda session: host_hears_the_guest_leave(
        session, signal.SIGKILL)),
    ("followers_told_the_host_escaped", lambda session: followers_are_told(
        session, host_escapes, "the host has ended the game", at_the_title=True)),
    ("followers_told_the_host_terminated", lambda session: followers_are_told(
        session, host_signalled(signal.SIGTERM), "the host's game was closed")),
    ("followers_told_the_host_killed", lambda session: followers_are_told(
        session, host_signalled(signal.SIGKILL), "the host has left")),
    ("followers_told_the_relay_is_gone", lambda session: followers_are_told(
        session, relay_stopped, "the connection to the relay was lost")),
    ("followers_told_the_stream_is_full", lambda session: followers_are_told(
        session, lambda session, host: None, "its stream is full",
        relay_arguments=["--max-stream-bytes", "400"], host_arguments=["--cpu", "1"],
        # Full within the computer's first turn: once the guest's turn waits for his key,
        # nothing more is streamed.
        within=30)),
]


def run_case(name, play):
    with tempfile.TemporaryDirectory() as work:
        session = Session(work)
        try:
            play(session)
        except (Failure, subprocess.CalledProcessError) as failure:
            errors = ""
            for player in session.players:
                errors += "".join(f"  {player.name}: {line}\n"
                                  for line in player.errors().splitlines())
            print(f"{name}: {failure}\n{errors}", file=sys.stderr)
            return outcome(errors)
        finally:
            session.stop()
    print(f"{name}: passed")
    return True


if __name__ == "__main__":
    main(CASES, ONLY, run_case, f"{DISPLAY_WIDTH}x{DISPLAY_HEIGHT}x24")
