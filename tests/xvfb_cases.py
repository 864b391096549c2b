"""What the window tests written in Python share: named cases, each run on a display of
its own, the whole script started again under xvfb-run, which is tried once more when
the display went away under a case (xvfb-run -a may race another one for its number)."""
import os
import subprocess
import sys

NO_DISPLAY = 3  # a case's result and the script's status when the display went away
UNDER_XVFB = "ZEVA_CASES_UNDER_XVFB"


class Failure(Exception):
    pass


def x11(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True).stdout


def outcome(errors):
    """A failed case's result: NO_DISPLAY when its programs could not open the display."""
    return NO_DISPLAY if "cannot open the display" in errors else False


def main(cases, only, run_case, screen):
    """`--list` names the cases; otherwise runs those named in `only` (all when it is
    empty) under Xvfb with a screen of `screen` (WIDTHxHEIGHTxDEPTH) and exits with 0 when
    all passed. Each case is a tuple (name, ...) that run_case takes, returning True."""
    if sys.argv[1:] == ["--list"]:
        print(";".join(case[0] for case in cases), end="")
        return
    if not os.environ.get(UNDER_XVFB):
        command = ["xvfb-run", "-a", "-s", f"-screen 0 {screen}", sys.executable,
                   os.path.abspath(sys.argv[0]), *sys.argv[1:]]
        environment = dict(os.environ, **{UNDER_XVFB: "1"})
        for _ in range(3):
            status = subprocess.run(command, env=environment).returncode
            if status != NO_DISPLAY:
                break
        sys.exit(status)
    unknown = set(only) - {case[0] for case in cases}
    if unknown:
        print(f"no such case: {', '.join(sorted(unknown))}", file=sys.stderr)
        sys.exit(2)
    results = [run_case(*case) for case in cases if not only or case[0] in only]
    passed = sum(1 for result in results if result is True)
    print(f"{passed} passed, {len(results) - passed} failed")
    if NO_DISPLAY in results:
        sys.exit(NO_DISPLAY)
    sys.exit(0 if passed == len(results) else 1)
