#!/usr/bin/env python3
"""Every window, dialog and box opened from the full-screen stage stands above
it and has the keyboard, under a real window manager.

Starts Xvfb and openbox, starts the program on a new event folder, puts the
stage in full screen with ESC, opens the windows through the stage's menu
(right-click, arrow keys, Enter) with xdotool, and reads the stacking order
(_NET_CLIENT_LIST_STACKING, bottom first) and the active window with xprop.
Also toggles full screen while a window is open (Qt then makes the stage's
native window anew). Exits 77 (skipped) only when no X server can be started.

Usage: test_stacking.py PROGRAM
"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77


class TFailure(Exception):
    pass


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIPPED)


class TDisplay:
    """An X server with a window manager, and the tools that look at it."""

    def __init__(self, home):
        self.procs = []
        read_end, write_end = os.pipe()
        try:
            xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except OSError as e:
            skip("Xvfb cannot be started: %s" % e)
        os.close(write_end)
        self.procs.append(xvfb)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
            elif xvfb.poll() is not None:
                break
        os.close(read_end)
        if not number.strip():
            self.close()
            skip("Xvfb did not start")
        self.env = dict(os.environ)
        self.env.update({"DISPLAY": ":" + number.decode().strip(), "QT_QPA_PLATFORM": "xcb", "LC_ALL": "C.UTF-8",
                         "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                         "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                         "XDG_RUNTIME_DIR": os.path.join(home, "run")})
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.wait_for(lambda: "window id" in self.xprop(["-root", "_NET_SUPPORTING_WM_CHECK"]),
                      "the window manager to start")

    def start(self, args, cwd):
        proc = subprocess.Popen(args, cwd=cwd, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.procs.append(proc)
        return proc

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    def run(self, args):
        return subprocess.run(args, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=30).stdout.decode("utf-8", "replace")

    def xprop(self, args):
        return self.run(["xprop"] + args)

    def xdotool(self, *args):
        self.run(["xdotool"] + [str(a) for a in args])

    @staticmethod
    def wait_for(check, what, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = check()
            if value:
                return value
            time.sleep(0.1)
        raise TFailure("waited in vain for " + what)

    # -- what the window manager says

    def stacking(self):
        """The managed windows, bottom first."""
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", self.xprop(["-root", "_NET_CLIENT_LIST_STACKING"]))]

    def active(self):
        ids = re.findall(r"0x[0-9a-f]+", self.xprop(["-root", "_NET_ACTIVE_WINDOW"]))
        return int(ids[0], 16) if ids else 0

    def title(self, window):
        text = self.xprop(["-id", str(window), "_NET_WM_NAME"])
        match = re.search(r'= "(.*)"', text)
        return match.group(1) if match else ""

    def states(self, window):
        return self.xprop(["-id", str(window), "_NET_WM_STATE"])

    def window_titled(self, prefix):
        for window in self.stacking():
            if self.title(window).startswith(prefix):
                return window
        return 0

    def menu_shown(self):
        """An open pop-up menu of the program: a window of its own, shown, that
        the window manager does not manage (override-redirect)."""
        tree = self.run(["xwininfo", "-root", "-children"])
        for window in re.findall(r"^\s+(0x[0-9a-f]+) \"ZorvaneLucky\": \(\"ZorvaneLucky\"", tree, re.M):
            info = self.run(["xwininfo", "-id", window])
            if "IsViewable" in info and re.search(r"Override Redirect State:\s+yes", info):
                return window
        return None


STAGE = "Zorvane抽奖软件"


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    if not shutil.which("Xvfb"):
        skip("no X server here (Xvfb is not installed)")
    for tool in ("openbox", "xdotool", "xprop", "xwininfo"):
        if not shutil.which(tool):
            raise TFailure(tool + " is missing: scripts/deps.sh installs it")
    with tempfile.TemporaryDirectory() as home:
        folder = os.path.join(home, "event")
        display = TDisplay(home)
        failures = []
        try:
            run_checks(display, program, folder, failures)
        finally:
            display.close()
        for failure in failures:
            print("FAIL: " + failure)
        if failures:
            return 1
    print("PASS: every window opened from the full-screen stage stands above it and has the keyboard")
    return 0


def run_checks(display, program, folder, failures):
    proc = display.start([program, folder], cwd=os.path.dirname(folder))
    display.wait_for(lambda: display.window_titled(STAGE), "the stage")
    display.wait_for(lambda: display.active() == display.window_titled(STAGE), "the stage to have the keyboard")

    def full_screen():
        stage = display.window_titled(STAGE)
        return stage and "_NET_WM_STATE_FULLSCREEN" in display.states(stage)

    def toggle_full_screen(on):
        # A key that comes while the stage is still being mapped is lost: it
        # is sent again, unless the toggle is under way (the stage's native
        # window is made anew at its start).
        for attempt in range(5):
            stage = display.window_titled(STAGE)
            display.xdotool("key", "Escape")
            try:
                display.wait_for(lambda: full_screen() == on or display.window_titled(STAGE) != stage,
                                 "full screen " + ("on" if on else "off"), timeout=5)
                break
            except TFailure:
                if attempt == 4:
                    raise
        display.wait_for(lambda: full_screen() == on, "full screen " + ("on" if on else "off"))

    def open_from_menu(downs, title):
        display.wait_for(lambda: display.active() == display.window_titled(STAGE), "the stage to have the keyboard")
        # A click that comes while the stage is still being mapped is lost: it is tried again.
        for attempt in range(5):
            display.xdotool("mousemove", 700, 700, "click", 3)
            try:
                display.wait_for(display.menu_shown, "the stage's menu", timeout=5)
                break
            except TFailure:
                if attempt == 4:
                    raise
        display.xdotool("key", *(["Down"] * downs + ["Return"]))
        return display.wait_for(lambda: display.window_titled(title), "the window " + title)

    def check_above(window, what):
        def above():
            order = display.stacking()
            stage = display.window_titled(STAGE)
            return stage in order and window in order and order.index(window) > order.index(stage)
        try:
            display.wait_for(above, what + " above the stage", timeout=10)
        except TFailure:
            failures.append("%s is not above the full-screen stage: stacking %s" % (
                what, [display.title(w) for w in display.stacking()]))
        try:
            display.wait_for(lambda: display.active() == window, what + " to have the keyboard", timeout=10)
        except TFailure:
            failures.append("%s does not have the keyboard (active: %s)" % (what, display.title(display.active())))

    def close_window(window, keys):
        display.xdotool("key", *keys)
        display.wait_for(lambda: window not in display.stacking(), "the window to close")

    toggle_full_screen(True)
    # The setup windows, the save dialog of a hidden list and a question, each
    # closed again before the next. Menu: 设置奖项, 设置名单, 开始抽奖, (显示中奖名单
    # and 补抽 are off without winners) 导出中奖名单, 重新开始抽奖, 全屏, 系统设置.
    cases = [(1, "设置奖项", ["alt+F4"]), (2, "设置名单", ["alt+F4"]), (4, "另存为", ["Escape"]),
             (5, "确认", ["Escape"]), (7, "系统设置", ["alt+F4"])]
    for downs, title, close_keys in cases:
        window = open_from_menu(downs, title)
        check_above(window, "“%s”" % title)
        close_window(window, close_keys)
        if not full_screen():
            failures.append("closing “%s” with %s changed the stage's full screen" % (title, close_keys))
            toggle_full_screen(True)

    # A window that is open while full screen goes off and on again (the
    # stage's native window is made anew each time) stays above the stage,
    # and the stage keeps the keyboard for its keys.
    window = open_from_menu(1, "设置奖项")
    check_above(window, "“设置奖项”")
    display.xdotool("mousemove", 20, 1000, "click", 1)
    display.wait_for(lambda: display.active() == display.window_titled(STAGE), "the stage to have the keyboard")

    def above_and_stage_active():
        order = display.stacking()
        stage = display.window_titled(STAGE)
        return window in order and stage in order and order.index(window) > order.index(stage) and \
            display.active() == stage

    for on in (False, True):
        toggle_full_screen(on)
        try:
            display.wait_for(above_and_stage_active, "the window above and the keyboard on the stage", timeout=10)
        except TFailure:
            failures.append("with full screen %s: stacking %s, keyboard on %s" % (
                "on" if on else "off", [display.title(w) for w in display.stacking()],
                display.title(display.active())))

    if proc.poll() is not None:
        failures.append("the program ended: " + proc.stdout.read().decode("utf-8", "replace"))


if __name__ == "__main__":
    try:
        sys.exit(main())
    except TFailure as e:
        print("FAIL: " + str(e))
        sys.exit(1)
