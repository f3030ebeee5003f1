#!/usr/bin/env python3
"""What a screen reader finds in the program's windows.

Starts the real program (a copy in a program folder of its own, tv.dat saying every channel) on
a catalogue served from 127.0.0.1, and reads its windows over the accessibility bus with pyatspi,
as Orca does: every control has a name, and the channel lists (the drop-down list of the main
window, both lists of the options window) expose their rows with the channel names. Moving
through a list reports the row that took the focus, which is what a screen reader speaks.

Needs a display with a window manager and a session bus (with_window_manager.sh and
dbus-run-session give both); the accessibility bus is started on demand by the session bus.

Usage: screen_reader_test.py <program> [<station program>]
"""
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

PROGRAM = None
STATION = None
MAIN_TITLE = "Quorvane  内部测试版本"
# Element 0 is never shown; the options lists and the main list offer 1 to U.
NAMES = ["台标", "湖南卫视", "北京卫视", "东方卫视"]
MAIN_LIST = ["北京卫视", "东方卫视", "湖南卫视"]  # pinyin order: bei, dong, hu
OFFERED = MAIN_LIST


def catalogue_script():
    urls = ["-"] + ["http://127.0.0.1:9/%d" % i for i in range(1, len(NAMES))]
    text = 'var myname="%s";\nvar myurl="%s";\n' % (",".join(NAMES), ",".join(urls))
    return text.encode("gb18030")


class Catalogue(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = catalogue_script() if self.path == "/ferndrop/updata/tv/data.js" else b""
        self.send_response(200 if body else 404)
        self.send_header("Content-Type", "application/javascript")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def wait_for(what, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = what()
        if found:
            return found
        time.sleep(step)
    return None


def descendants(node):
    found = []
    try:
        count = node.childCount
    except Exception:
        return found
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        found.append(child)
        # The rows of a list are read by the list tests themselves.
        if child.getRole() != pyatspi.ROLE_LIST:
            found.extend(descendants(child))
    return found


def role(node):
    return node.getRoleName()


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def rows(list_node):
    return [list_node.getChildAtIndex(i).name for i in range(list_node.childCount)]


def click(node):
    """Clicks the middle of a control, where a sighted user would."""
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2),
                    "click", "1"], check=True)


def focus_events_while(action, seconds=3.0):
    """The names of the objects that took the focus while action ran, as Orca hears them."""
    heard = []

    def on_focus(event):
        if event.detail1:
            heard.append(event.source.name)

    loop = GLib.MainLoop()
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add(200, lambda: action() and False)
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    return heard


class ScreenReader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="quorvane-a11y.")
        folder = os.path.join(cls.work, "program")
        os.makedirs(folder)
        shutil.copy(PROGRAM, os.path.join(folder, "quorvane"))
        with open(os.path.join(folder, "tv.dat"), "wb") as f:
            f.write(b" 0 \r\n")
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Catalogue)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        env = dict(os.environ)
        env.update({
            "QUORVANE_CATALOGUE_HOST": "127.0.0.1:%d" % cls.server.server_address[1],
            "QT_QPA_PLATFORM": "xcb",
            # Qt speaks to the accessibility bus only when a reader asks it to, or always.
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "HOME": cls.work,
            "XDG_CONFIG_HOME": os.path.join(cls.work, "config"),
        })
        cls.log = open(os.path.join(cls.work, "program.log"), "w")
        cls.program = subprocess.Popen([os.path.join(folder, "quorvane")], env=env,
                                       stdout=cls.log, stderr=subprocess.STDOUT)
        cls.app = wait_for(cls.find_app, 30, 0.25)
        if cls.app is None:
            raise RuntimeError("the program did not appear on the accessibility bus")

    @classmethod
    def tearDownClass(cls):
        cls.program.terminate()
        try:
            cls.program.wait(10)
        except subprocess.TimeoutExpired:
            cls.program.kill()
        cls.server.shutdown()
        cls.log.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def find_app(cls):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "quorvane":
                return app
        return None

    def window(self, title=None, containing=None, seconds=30):
        def find():
            for i in range(self.app.childCount):
                w = self.app.getChildAtIndex(i)
                if w is None or not showing(w):
                    continue
                if title is not None and w.name != title:
                    continue
                if containing is not None and not any(
                        d.name == containing for d in descendants(w)):
                    continue
                return w
            return None
        found = wait_for(find, seconds, 0.25)
        self.assertIsNotNone(found, "no window %r" % (title or containing))
        return found

    def named(self, window, name, roles):
        for d in descendants(window):
            if d.name == name and role(d) in roles:
                return d
        self.fail("no %s named %r in %r; found %r" % (
            "/".join(roles), name, window.name,
            sorted({(role(d), d.name) for d in descendants(window)})))

    def assert_every_control_named(self, window):
        controls = {"push button", "toggle button", "check box", "combo box", "slider",
                    "list", "page tab", "radio button"}
        nameless = [role(d) for d in descendants(window)
                    if role(d) in controls and not d.name.strip() and showing(d)]
        self.assertEqual(nameless, [], "controls without a name in %r" % window.name)

    def test_1_main_window(self):
        main = self.window(MAIN_TITLE)
        self.assert_every_control_named(main)
        for name, roles in [
                ("全屏", {"push button"}),
                ("软件选项", {"push button"}),
                ("刷新电视台列表", {"push button"}),
                ("窗体置顶", {"toggle button", "check box", "push button"}),
                ("播放", {"push button"}),
                ("停止", {"push button"}),
                ("静音", {"toggle button", "check box", "push button"}),
                ("音量", {"slider"})]:
            self.named(main, name, roles)
        combo = self.named(main, "电视台列表", {"combo box"})
        lists = [combo.getChildAtIndex(i) for i in range(combo.childCount)]
        lists = [l for l in lists if l is not None and l.getRole() == pyatspi.ROLE_LIST]
        self.assertEqual(len(lists), 1, "the drop-down list's entries")
        self.assertTrue(wait_for(lambda: rows(lists[0]) == MAIN_LIST, 10),
                        "entries %r" % rows(lists[0]))
        self.assertTrue(all(lists[0].getChildAtIndex(i).getRole() == pyatspi.ROLE_LIST_ITEM
                            for i in range(lists[0].childCount)))

    def test_2_options_window(self):
        main = self.window(MAIN_TITLE)
        click(self.named(main, "软件选项", {"push button"}))
        options = self.window(containing="全部频道")
        self.assert_every_control_named(options)
        for name in ["保存", "取消", "增加选中项", "取消选中项", "增加全部项", "取消全部项",
                     "同步网络最新数据"]:
            self.named(options, name, {"push button"})
        offered = self.named(options, "全部频道", {"list"})
        chosen = self.named(options, "订阅的频道", {"list"})
        self.assertEqual(rows(offered), OFFERED)
        self.assertEqual(rows(chosen), OFFERED)

        # Into the list and down it, as a keyboard user goes: each row that takes the focus
        # is announced with its channel's name.
        def go_through_list():
            click(offered.getChildAtIndex(0))
            subprocess.run(["xdotool", "key", "--delay", "150", "Down"], check=True)

        heard = focus_events_while(go_through_list)
        self.assertIn(OFFERED[1], heard, "focus went to %r" % heard)
        click(self.named(options, "取消", {"push button"}))

    # --- The options window from the keyboard, as a screen-reader user works it ---------------

    def focused(self, window):
        """The control that has the focus (a list, not its row)."""
        for d in descendants(window):
            if showing(d) and d.getState().contains(pyatspi.STATE_FOCUSED):
                return d
        return None

    def keys(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "100"] + list(keys), check=True)

    def tab_to(self, window, name):
        """Tabs until the named control has the focus; every stop on the way has a name."""
        stops = []
        for _ in range(20):
            before = self.focused(window)
            self.keys("Tab")
            now = wait_for(lambda: (lambda f: f if f is not None and f != before else None)(
                self.focused(window)), 3)
            self.assertIsNotNone(now, "Tab moved the focus nowhere after %r" % stops)
            stops.append((role(now), now.name))
            if now.name == name:
                self.assertEqual([s for s in stops if not s[1].strip()], [],
                                 "unnamed focus stops on the way to %r: %r" % (name, stops))
                return now
        self.fail("Tab never reached %r; stops %r" % (name, stops))

    def test_3_options_window_by_keyboard(self):
        main = self.window(MAIN_TITLE)
        click(self.named(main, "软件选项", {"push button"}))
        options = self.window(containing="全部频道")
        focusable = [(role(d), d.name) for d in descendants(options)
                     if showing(d) and d.getState().contains(pyatspi.STATE_FOCUSABLE)]
        self.assertEqual([f for f in focusable if not f[1].strip()], [],
                         "unnamed focus stops: %r" % focusable)
        channels = self.named(options, "频道", {"page tab"})
        self.named(options, "关于", {"page tab"})
        self.assertTrue(channels.getState().contains(pyatspi.STATE_SELECTED))
        offered = self.named(options, "全部频道", {"list"})
        chosen = self.named(options, "订阅的频道", {"list"})
        self.assertTrue(wait_for(lambda: self.focused(options) == offered, 5),
                        "the window opens with the focus on the left list")

        # Everything off the right list, then one channel onto it, all by keys.
        self.tab_to(options, "取消全部项")
        self.keys("space")
        self.assertTrue(wait_for(lambda: rows(chosen) == [], 5), "right %r" % rows(chosen))
        add = self.named(options, "增加选中项", {"push button"})
        self.tab_to(options, "全部频道")
        heard = focus_events_while(lambda: self.keys("Down"), 1.5)
        self.assertTrue(set(heard) & set(OFFERED), "the row chosen is spoken: %r" % heard)
        self.assertTrue(wait_for(lambda: add.getState().contains(pyatspi.STATE_ENABLED), 5),
                        "a row chosen with the keys enables 增加选中项")
        self.tab_to(options, "增加选中项")
        self.keys("Return")
        self.assertTrue(wait_for(lambda: len(rows(chosen)) == 1, 5), "right %r" % rows(chosen))
        moved = rows(chosen)[0]

        # The about page and its link, and back.
        heard = focus_events_while(lambda: self.keys("ctrl+Tab"), 1.5)
        self.assertIn("关于", heard)
        self.assertFalse(showing(offered), "the channel page is hidden")
        self.tab_to(options, "点击访问工作室的软件网站")
        heard = focus_events_while(lambda: self.keys("ctrl+Next"), 1.5)
        self.assertIn("频道", heard)
        self.assertTrue(wait_for(lambda: showing(offered), 5))

        self.tab_to(options, "保存")
        self.keys("space")
        self.assertTrue(wait_for(lambda: not showing(options), 10), "Save closes the window")
        with open(os.path.join(self.work, "program", "tv.dat"), "rb") as f:
            saved = f.read()
        self.assertEqual(saved, b"-1 \r\n %d \r\n" % NAMES.index(moved))


class Heard:
    """The accessibility events of some kinds that a screen reader receives, while listening."""

    def __init__(self, *kinds):
        self.kinds = kinds
        self.events = []
        self.times = []  # when each event came, on the monotonic clock

    def __enter__(self):
        for kind in self.kinds:
            pyatspi.Registry.registerEventListener(self._on_event, kind)
        return self

    def __exit__(self, *exc):
        for kind in self.kinds:
            pyatspi.Registry.deregisterEventListener(self._on_event, kind)

    def _on_event(self, event):
        try:
            name, role_name = event.source.name, event.source.getRoleName()
        except Exception:
            name, role_name = None, None
        self.events.append((event.type, name, role_name, event.detail1))
        self.times.append(time.monotonic())

    def listen(self, seconds):
        loop = GLib.MainLoop()
        GLib.timeout_add(int(seconds * 1000), loop.quit)
        loop.run()

    def until(self, found, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.listen(0.2)
            if found():
                return True
        return False

    def announced(self):
        """The texts of the notifications that appeared: what Orca speaks of them."""
        return [name for kind, name, role_name, shown in self.events
                if kind == "object:state-changed:showing" and role_name == "notification"
                and shown]

    def shown(self, role_wanted, starting):
        """When objects of a role appeared whose text starts so."""
        return [t for (kind, name, role_name, on), t in zip(self.events, self.times)
                if kind == "object:state-changed:showing" and on and role_name == role_wanted
                and (name or "").startswith(starting)]

    def focused(self):
        return [(name, role_name) for kind, name, role_name, on in self.events
                if kind == "object:state-changed:focused" and on]


def press(*keys):
    subprocess.run(["xdotool", "key", "--delay", "150"] + list(keys), check=True)


def focused_in(window):
    """The control with the focus. (Qt says a widget whose focus goes to another, its focus
    proxy, is focused too: the innermost is the one that has it.)"""
    found = [d for d in descendants(window) if d.getState().contains(pyatspi.STATE_FOCUSED)]
    return found[-1] if found else None


class MainWindowByKeyboard(unittest.TestCase):
    """The main window as a screen reader user meets it, with the keyboard only, on channels
    that play: the live station's demo catalogue (one channel that plays, one whose stream is
    missing)."""

    PLAYS = "测试彩条台"
    DEAD = "信号中断台"

    @classmethod
    def setUpClass(cls):
        if STATION is None:
            raise unittest.SkipTest("no station program given")
        cls.work = tempfile.mkdtemp(prefix="quorvane-a11y-keys.")
        folder = os.path.join(cls.work, "program")
        os.makedirs(folder)
        shutil.copy(PROGRAM, os.path.join(folder, "quorvane"))
        with open(os.path.join(folder, "tv.dat"), "wb") as f:
            f.write(b" 0 \r\n")
        # The station stops when its standard input closes, however this test ends.
        cls.station = subprocess.Popen(
            [STATION, "--dir", os.path.join(cls.work, "station"), "--port", "0",
             "--catalogue", "demo", "--channels", "1", "--ts-channels", "0"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = cls.station.stdout.readline()
        if not line.startswith("READY "):
            raise RuntimeError("the station did not start: %r" % line)
        port = int(line.split()[1])
        env = dict(os.environ)
        env.update({
            "QUORVANE_CATALOGUE_HOST": "127.0.0.1:%d" % port,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "HOME": cls.work,
            "XDG_CONFIG_HOME": os.path.join(cls.work, "config"),
        })
        cls.log = open(os.path.join(cls.work, "program.log"), "w")
        cls.program = subprocess.Popen([os.path.join(folder, "quorvane")], env=env,
                                       stdout=cls.log, stderr=subprocess.STDOUT)
        cls.app = wait_for(cls.find_app, 30, 0.25)
        if cls.app is None:
            raise RuntimeError("the program did not appear on the accessibility bus")

    @classmethod
    def find_app(cls):
        # This class's own program: the one before may still be listed a moment after it ended.
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == cls.program.pid:
                    return app
            except Exception:
                continue
        return None

    @classmethod
    def tearDownClass(cls):
        cls.program.terminate()
        try:
            cls.program.wait(10)
        except subprocess.TimeoutExpired:
            cls.program.kill()
        cls.station.stdin.close()
        cls.station.wait(30)
        cls.log.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    window = ScreenReader.window
    named = ScreenReader.named

    def main(self):
        main = self.window(MAIN_TITLE)
        # The list is filled once the catalogue has loaded.
        combo = self.named(main, "电视台列表", {"combo box"})
        self.assertTrue(wait_for(lambda: combo.getChildAtIndex(0).childCount == 2, 30))
        return main

    def test_1_every_focus_stop_has_a_name(self):
        main = self.main()
        first = wait_for(lambda: focused_in(main), 10)
        self.assertIsNotNone(first, "nothing has the focus")
        self.assertEqual(first.name, "电视画面")
        self.assertIn("空格键暂停", first.description, "the picture tells its keys")
        with Heard("object:state-changed:focused") as heard:
            press(*["Tab"] * 6)
            heard.listen(1.5)
        stops = heard.focused()
        self.assertEqual([name for name, role_name in stops],
                         ["全屏", "软件选项", "刷新电视台列表", "电视台列表", "窗体置顶", "电视画面"],
                         "the Tab stops: %r" % stops)
        button = self.named(main, "全屏", {"push button"})
        self.assertEqual(button.description, "全屏之后，可以按ESC退出全屏。")

    def test_2_a_pick_keeps_the_lists_name_and_is_its_value(self):
        main = self.main()
        combo = self.named(main, "电视台列表", {"combo box"})
        with Heard("object:state-changed:showing") as heard:
            press("Down")  # the first channel of the list, from the picture
            self.assertTrue(heard.until(lambda: self.PLAYS in heard.announced(), 30),
                            "announced %r" % heard.announced())
        self.assertEqual(combo.name, "电视台列表")
        text = combo.queryText()
        self.assertEqual(text.getText(0, text.characterCount), self.PLAYS)

    def test_3_playing_sends_no_flood_and_pausing_is_announced(self):
        main = self.main()
        self.named(main, "暂停", {"push button"})  # playing since the pick before
        with Heard("object:property-change:accessible-name") as heard:
            heard.listen(3)
        # Only the lines over the picture may change their words (a buffering percent).
        self.assertEqual([e for e in heard.events if e[2] != "notification"], [],
                         "names changed while the channel played")
        with Heard("object:state-changed:showing") as heard:
            press("space")
            self.assertTrue(heard.until(lambda: "已暂停" in heard.announced(), 10),
                            "announced %r" % heard.announced())
            press("space")
            self.assertTrue(heard.until(lambda: "继续播放" in heard.announced(), 10),
                            "announced %r" % heard.announced())

    def test_4_a_channel_that_cannot_play_is_announced(self):
        self.main()
        with Heard("object:state-changed:showing") as heard:
            press("Down")  # the channel whose stream is missing
            self.assertTrue(heard.until(lambda: "无法播放该频道" in heard.announced(), 60),
                            "announced %r" % heard.announced())
        press("Up")

    def test_5_the_full_screen_window_has_a_name(self):
        main = self.main()
        self.assertTrue(wait_for(lambda: any(d.name == "暂停" for d in descendants(main)), 30),
                        "the channel does not play")
        press("f")
        try:
            full = wait_for(lambda: next(
                (w for w in (self.app.getChildAtIndex(i) for i in range(self.app.childCount))
                 if w is not None and showing(w) and w.name != MAIN_TITLE), None), 10)
            self.assertIsNotNone(full, "no full-screen window")
            self.assertTrue(full.name.strip(), "the full-screen window has no name")
            inside = wait_for(lambda: focused_in(full), 10)
            self.assertIsNotNone(inside, "nothing has the focus in full screen")
            self.assertEqual(inside.name, "电视画面")
        finally:
            press("Escape")
        self.assertEqual(wait_for(lambda: focused_in(main), 10).name, "电视画面")

    def test_4_b_a_switch_says_each_thing_once(self):
        main = self.main()
        self.assertTrue(wait_for(lambda: any(d.name == "暂停" for d in descendants(main)), 30),
                        "the channel does not play")

        def status_says(text):
            return any(d.name == text and role(d) == "label" for d in descendants(main))

        # Out of the quiet time of what the test before said.
        with Heard("object:state-changed:showing") as heard:
            heard.listen(11)
        with Heard("object:state-changed:showing") as heard:
            press("Down")  # to the channel whose stream is missing
            self.assertTrue(heard.until(lambda: "无法播放该频道" in heard.announced(), 60),
                            "announced %r" % heard.announced())
            self.assertTrue(status_says("无法播放该频道"))
            press("Up")  # back to the one that plays
            self.assertTrue(heard.until(lambda: self.PLAYS in heard.announced(), 30),
                            "announced %r" % heard.announced())
            # Its name again as it starts playing, and whatever comes after.
            heard.listen(4)
        said = heard.announced()
        self.assertEqual([s for s in said if not (s or "").strip()], [],
                         "notifications that say nothing: %r" % said)
        for text in [self.DEAD, self.PLAYS, "无法播放该频道"]:
            self.assertEqual(said.count(text), 1, "%r in %r" % (text, said))


class Stall(http.server.BaseHTTPRequestHandler):
    """A channel whose stream stutters: the station's MPEG-TS channel passed on for 1.5 s, then
    nothing for 3 s (what comes meanwhile is dropped), over and over."""

    upstream = None

    def do_GET(self):
        if self.path != "/stutter":
            self.send_response(404)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "video/mp2t")
        self.end_headers()
        try:
            with urllib.request.urlopen(self.upstream, timeout=10) as source:
                start = time.monotonic()
                while time.monotonic() - start < 120:
                    data = source.read(4096)
                    if not data:
                        return
                    if (time.monotonic() - start) % 4.5 < 1.5:
                        self.wfile.write(data)
        except (OSError, ValueError):
            return

    def log_message(self, *args):
        pass


class StallsHeard(unittest.TestCase):
    """A stream that stalls again and again: its status line is spoken once per stall at most,
    and not again within 10 s."""

    NAME = "卡顿台"

    @classmethod
    def setUpClass(cls):
        if STATION is None:
            raise unittest.SkipTest("no station program given")
        cls.work = tempfile.mkdtemp(prefix="quorvane-a11y-stall.")
        folder = os.path.join(cls.work, "program")
        os.makedirs(folder)
        shutil.copy(PROGRAM, os.path.join(folder, "quorvane"))
        with open(os.path.join(folder, "tv.dat"), "wb") as f:
            f.write(b" 0 \r\n")
        cls.station = subprocess.Popen(
            [STATION, "--dir", os.path.join(cls.work, "station"), "--port", "0",
             "--catalogue", "none", "--channels", "1", "--ts-channels", "1"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = cls.station.stdout.readline()
        if not line.startswith("READY "):
            raise RuntimeError("the station did not start: %r" % line)
        Stall.upstream = "http://127.0.0.1:%d/ts/0" % int(line.split()[1])
        cls.stall = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Stall)
        cls.stall.daemon_threads = True
        threading.Thread(target=cls.stall.serve_forever, daemon=True).start()
        stutter = "http://127.0.0.1:%d/stutter" % cls.stall.server_address[1]
        script = ('var myname="台标,%s";\nvar myurl="-,%s";\n' % (cls.NAME, stutter)).encode(
            "gb18030")

        class Script(Catalogue):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/javascript")
                self.send_header("Content-Length", str(len(script)))
                self.end_headers()
                self.wfile.write(script)

        cls.catalogue = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Script)
        threading.Thread(target=cls.catalogue.serve_forever, daemon=True).start()
        env = dict(os.environ)
        env.update({
            "QUORVANE_CATALOGUE_HOST": "127.0.0.1:%d" % cls.catalogue.server_address[1],
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "HOME": cls.work,
            "XDG_CONFIG_HOME": os.path.join(cls.work, "config"),
        })
        cls.log = open(os.path.join(cls.work, "program.log"), "w")
        cls.program = subprocess.Popen([os.path.join(folder, "quorvane")], env=env,
                                       stdout=cls.log, stderr=subprocess.STDOUT)
        cls.app = wait_for(cls.find_app, 30, 0.25)
        if cls.app is None:
            raise RuntimeError("the program did not appear on the accessibility bus")

    @classmethod
    def tearDownClass(cls):
        cls.program.terminate()
        try:
            cls.program.wait(10)
        except subprocess.TimeoutExpired:
            cls.program.kill()
        cls.stall.shutdown()
        cls.catalogue.shutdown()
        cls.station.stdin.close()
        cls.station.wait(30)
        cls.log.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    find_app = MainWindowByKeyboard.__dict__["find_app"]
    window = ScreenReader.window
    named = ScreenReader.named

    def test_buffering_is_said_once_per_stall_and_not_within_10_s(self):
        main = self.window(MAIN_TITLE)
        combo = self.named(main, "电视台列表", {"combo box"})
        self.assertTrue(wait_for(lambda: combo.getChildAtIndex(0).childCount == 1, 30))
        with Heard("object:state-changed:showing") as heard:
            press("Down")
            # Until the line has come back three times, for 40 s at most.
            heard.until(lambda: len(heard.shown("label", "正在缓冲")) >= 4, 40)
            heard.listen(1)
        stalls = heard.shown("label", "正在缓冲")
        said = heard.shown("notification", "正在缓冲")
        self.assertGreaterEqual(len(stalls), 2, "the stream did not stall again and again")
        self.assertGreaterEqual(len(said), 1, "no stall was spoken")
        self.assertLessEqual(len(said), len(stalls))
        gaps = [b - a for a, b in zip(said, said[1:])]
        self.assertTrue(all(gap >= 9.5 for gap in gaps),
                        "spoken %d times for %d stalls, %r s apart" % (len(said), len(stalls),
                                                                      gaps))


if __name__ == "__main__":
    PROGRAM = os.path.realpath(sys.argv.pop(1))
    STATION = os.path.realpath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
    unittest.main(verbosity=2)
