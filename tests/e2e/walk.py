"""The walk through the program as a user takes it, step by step, with what each step must show.

Controls of the main window are found from the window's client area and the form's positions
(the form places every control at fixed coordinates); their texts and states are read through the
accessibility bus; pictures are checked on screenshots."""

import os
import re
import subprocess
import time
from pathlib import Path

from session import (CONFIG_FILE, CONVERT, NEWLY_AIRED_FILE, PAGE_FILE, Failure, check, page_evaluate, region_stats,
                     regions_differ, wait_until)

TV_PAGE = (-1, 88)  # the pages' origin in the client area
MANDARIN_ROWS = 775
JAPANESE_ROWS = 773
CAPTCHA = "8341"  # the simulator's captcha text
FEEDBACK_MESSAGE = "e2e walk says hello"
ANNOUNCEMENT_START = "欢迎使用岚影迷！"
MEDIA_PLAYER = "org.mpris.MediaPlayer2.lanyingmi"
TIME_TEXT = re.compile(r"^\d\d:\d\d:\d\d$")


class MainWindow:
    """The main window's controls, by the form's places."""

    def __init__(self, session):
        self.s = session
        self.d = session.desktop

    def frame(self):
        return wait_until(lambda: self.d.window("岚影迷"), 30, 0.2, "the main window on the accessibility bus")

    def client(self):
        """The client area below the menu bar (the form's origin)."""
        frame = self.frame()
        for child in frame:
            if child is not None and child.getRoleName() == "filler":
                x, y, w, h = self.d.extents(child)
                if w == 391:
                    return x, y
        raise Failure("no client area in the main window")

    def at(self, left, top, width=0, height=0, page=False):
        """A point (or rectangle) of the form in screen coordinates."""
        ox, oy = self.client()
        if page:
            ox, oy = ox + TV_PAGE[0], oy + TV_PAGE[1]
        if width:
            return ox + left, oy + top, width, height
        return ox + left, oy + top

    def center_of(self, left, top, width, height, page=False):
        x, y = self.at(left, top, page=page)
        return x + width // 2, y + height // 2

    def control(self, role, left, top, page=False):
        """The accessible of a role whose top left corner is the form's place."""
        x, y = self.at(left, top, page=page)
        for a in self.d.find(self.frame(), role):
            ex, ey, ew, eh = self.d.extents(a)
            if (ex, ey) == (x, y) and ew > 0:
                return a
        return None

    def label_text(self, left, top, page=False):
        label = self.control("label", left, top, page)
        return label.name if label is not None else None

    def tables(self):
        return self.d.find(self.frame(), "table")

    def episode_list(self):
        return self.tables()[0]  # 超级列表框1

    def search_results(self):
        return self.tables()[1]  # 超级列表框2

    def count_text(self):
        return self.label_text(230, 61)  # 标签11

    def combo(self, left, top):
        return self.control("combo box", left, top)

    def choose(self, left, top, item):
        """Opens a combo box of the form with a click and clicks one of its items."""
        combo = wait_until(lambda: self.combo(left, top), 10, what="a combo box")
        self.s.click(self.d.center(combo))
        choose_in_open_combo(self.s, combo, item)

    def menu(self, top_item, item):
        bar = self.d.find(self.frame(), "menu bar")[0]
        entry = [m for m in bar if m is not None and m.name == top_item][0]
        self.s.click(self.d.center(entry))
        wanted = wait_until(lambda: [m for m in self.d.find(entry, "menu item", item)
                                     if self.d.extents(m)[0] > 0], 10, what=f"the menu item {item}")[0]
        self.s.click(self.d.center(wanted))

    def activate(self):
        self.s.x("windowactivate", "--sync", self.s.main_window, check_result=False)
        time.sleep(0.3)


def choose_in_open_combo(session, combo, item):
    d = session.desktop

    def item_place():
        for text, (x, y, w, h) in d.combo_items(combo):
            if text == item and x > 0 and w > 0:
                return x + min(w, 60) // 2, y + h // 2
        return None

    session.click(wait_until(item_place, 10, 0.2, f"the item {item} in an open list"))


def text_in_window(desktop, window):
    """Every label text and every text field's text of a window."""
    texts = [a.name for a in desktop.find(window, "label")]
    texts += [desktop.text(a) for a in desktop.find(window, "text")]
    return texts


def message_box(session, caption, timeout=20):
    """Waits for a message box with this caption; answers its accessible and its texts."""
    d = session.desktop
    box = wait_until(lambda: d.window(caption), timeout, 0.2, f"the message box {caption}")
    return box, text_in_window(d, box)


def answer_message_box(session, caption):
    wid = wait_until(lambda: session.window_id("^" + re.escape(caption) + "$"), 10, 0.2, f"the window {caption}")
    session.x("windowactivate", "--sync", wid, check_result=False)
    time.sleep(0.2)
    session.x("key", "Return")
    wait_until(lambda: session.window_id("^" + re.escape(caption) + "$") is None, 10, 0.2,
               f"the message box {caption} to close")


class Walk:
    """The steps of the walk; each checks what it must show and saves a screenshot."""

    def __init__(self, session, log=print):
        self.s = session
        self.log = log
        self.main = None
        self.shots = []

    def step(self, name):
        self.s.mark_step(name)
        self.log(f"e2e: {name}")

    def shot(self, name):
        path = self.s.shot(name)
        if path:
            self.shots.append(path)

    # ----- the steps

    def start(self):
        self.step("01-start")
        s = self.s
        s.start_program()
        self.main = MainWindow(s)
        wait_until(lambda: self.main.count_text() == str(JAPANESE_ROWS), 60, 0.3, "the episode count 773")
        wait_until(lambda: self.main.d.table_rows(self.main.episode_list()) == JAPANESE_ROWS, 60, 0.3,
                   "773 rows in the episode list")
        wait_until(lambda: s.requests_to("note.lanyingmi.net", "/lanyingmi/notice.html"), 30, 0.2,
                   "the note page read")
        wait_until(lambda: s.requests_to("s4.cnzz.com", "/stat.htm"), 30, 0.2, "the visit counted")
        check(s.stall_watch_started(), "the stall watch did not start")
        # A clean account: the configuration written with the program's version, an empty file of
        # newly aired episodes beside it, no player page yet.
        with open(s.document(CONFIG_FILE), "rb") as f:
            config = f.read()
        check(config.replace(b" ", b"") == "[版本号]\r\n版本号=1.2\r\n".encode("gbk"),
              f"unexpected configuration file {config!r}")
        check(os.path.getsize(s.document(NEWLY_AIRED_FILE)) == 0, "the newly aired episodes file is not empty")
        check(not os.path.exists(os.path.join(s.run_dir, PAGE_FILE)), "a player page exists before any play")
        self.start_shot = s.grab("start")
        self.shot("01-start")

    def choose_mandarin(self):
        self.step("02-mandarin")
        self.main.activate()
        self.main.choose(93, 61, "国语")
        wait_until(lambda: self.main.d.table_rows(self.main.episode_list()) == MANDARIN_ROWS, 30, 0.3,
                   "775 rows in the episode list")
        wait_until(lambda: self.main.count_text() == str(MANDARIN_ROWS), 10, 0.2, "the episode count 775")
        check(self.main.combo(93, 61).name == "国语", "the audio choice does not show 国语")
        self.shot("02-mandarin")

    def search(self, text="12", expected=None, shot=True, holding=None):
        """Types a search text; the first result's number or title must hold `holding` (the text
        itself unless given)."""
        self.step("03-search")
        m, d = self.main, self.main.d
        m.activate()
        self.s.click(m.center_of(161 + 31, 12 + 2, 152, 24))
        time.sleep(0.2)
        if text.isascii():
            self.s.type_text(text)
        else:
            self.type_into_search_field(text)
        if expected is None:
            expected = self.expected_search_rows(text)
        wait_until(lambda: d.showing(m.search_results()) and d.table_rows(m.search_results()) == expected, 30, 0.3,
                   f"{expected} search results")
        wait_until(lambda: m.label_text(257, 1, page=True) == f"搜索到 {expected} 个结果", 10, 0.2,
                   "the result count")
        holding = text if holding is None else holding
        first = d.cell(m.search_results(), 0, 1).name
        check(holding in first or holding in d.cell(m.search_results(), 0, 2).name,
              f"the first result {first} does not hold {holding}")
        if shot:
            self.shot("03-search")
        # The clear cross at the right end of the search field.
        self.s.move(m.center_of(161 + 193, 12 + 9, 12, 12))
        time.sleep(0.1)
        self.s.click(m.center_of(161 + 193, 12 + 9, 12, 12))
        wait_until(lambda: not d.showing(m.search_results()) and d.showing(m.episode_list()), 10, 0.2,
                   "the search to be cleared")
        field = d.find(m.frame(), "text")[0]
        check(d.text(field) in ("", "查找"), f"the search field still holds {d.text(field)!r}")
        if shot:
            self.shot("03-search-cleared")
        return expected

    def type_into_search_field(self, text):
        """Types characters the keyboard map lacks one at a time, each seen in the field before
        the next. xdotool lends such a character a key for a moment; a program that reads the key
        after it was given back (a loaded machine) gets another character or none, which is taken
        back and typed again: the keyboard's race, not the program's."""
        d, s = self.main.d, self.s
        field = d.find(self.main.frame(), "text")[0]

        def shown():
            return d.text(field) or ""

        # The field drops its "查找" as it takes the focus.
        wait_until(lambda: shown() == "", 30, 0.1, "the empty search field")
        typed = ""
        for character in text:
            target = typed + character
            for _ in range(10):
                now = shown()
                if now == target:
                    break
                if now != typed:  # something else came: take it back
                    if len(now) > len(typed):
                        s.x("key", "--repeat", len(now) - len(typed), "BackSpace")
                    wait_until(lambda: shown() == typed, 30, 0.1, "the wrong characters taken back")
                    continue
                s.type_text(character)
                try:
                    wait_until(lambda: shown() != typed, 5, 0.1, f"{character} in the search field")
                except Failure:
                    pass  # nothing arrived: typed again
            check(shown() == target, f"{character} could not be typed into the search field: {shown()!r}")
            typed = target

    def expected_search_rows(self, text):
        """Rows of the episode list whose number or title holds the text."""
        t = self.main.episode_list().queryTable()
        count = 0
        for row in range(t.nRows):
            if text in t.getAccessibleAt(row, 1).name or text in t.getAccessibleAt(row, 2).name:
                count += 1
        return count

    def search_as_spoken(self):
        """Pinyin and traditional characters find the titles they stand for, and only those."""
        for typed, word in (("shouyeren", "守夜人"), ("青嵐町", "青岚町")):
            t = self.main.episode_list().queryTable()
            expected = sum(1 for row in range(t.nRows) if word in t.getAccessibleAt(row, 2).name)
            check(expected > 0, f"no title holds {word}")
            self.search(typed, expected=expected, shot=False, holding=word)

    def click_row(self, row, shot=True):
        """Clicks a row (0-based) of the Mandarin list; waits for the thumbnail and the slide preview."""
        self.step("04-row")
        m, d, s = self.main, self.main.d, self.s
        m.activate()
        table = m.episode_list()
        before = s.grab("before-row")
        thumbs_before = len([r for r in s.requests() if r["host"].endswith("iqiyipic.com")])
        cell = d.cell(table, row, 2)
        x, y, w, h = d.extents(cell)
        check(w > 0, f"row {row + 1} is not on screen")
        title = cell.name
        s.click((x + min(w, 100) // 2, y + h // 2))
        wait_until(lambda: m.label_text(176, 366, page=True) == title, 10, 0.2, "the episode title in the details")
        check(m.label_text(176, 349, page=True).replace(" ", "") == f"名侦探岚影第{row + 1}集",
              "the heading does not name the episode")
        wait_until(lambda: len([r for r in s.requests() if r["host"].endswith("iqiyipic.com")]) > thumbs_before,
                   20, 0.2, "the thumbnail request")
        wait_until(lambda: TIME_TEXT.match(m.label_text(334, 439, page=True) or ""), 30, 0.3,
                   "the slide preview to be ready")
        thumb = m.at(9, 347, 160, 90, page=True)
        # The thumbnail has arrived once the picture differs from the one shown before the click.
        wait_until(lambda: regions_differ(before, s.grab("row"), thumb) > 0.05, 20, 0.5, "the thumbnail picture")
        after = s.grab("row")
        check(region_stats(after, thumb)[1] > 0.02, "the thumbnail area is uniform")
        # Hover the preview bar: the frame picture shows above it with its time.
        bar = m.at(68, 445, 261, 13, page=True)
        thumb_place = tuple(thumb)
        s.move((bar[0] + 20, bar[1] + 6))
        time.sleep(0.2)
        s.move((bar[0] + 130, bar[1] + 6))
        # The preview frame: a picture shown just above the bar, other than the thumbnail.
        frame = wait_until(lambda: [a for a in d.find(m.frame(), "image")
                                    if d.showing(a) and d.extents(a) != thumb_place and d.extents(a)[2] > 100
                                    and bar[1] - 120 < d.extents(a)[1] < bar[1] and d.extents(a)[3] < 110],
                           10, 0.2, "the preview frame")[0]
        time_text = m.label_text(9, 439, page=True)
        check(TIME_TEXT.match(time_text or "") and time_text != "00:00:00",
              f"the preview time reads {time_text!r} in the middle of the bar")
        hovered = s.grab("hover")
        check(region_stats(hovered, d.extents(frame))[1] > 0.02, "the preview frame is uniform")
        if shot:
            self.shot("04-row-preview")
        # Off the bar: the frame goes again.
        s.move(m.center_of(176, 349, 205, 17, page=True))
        time.sleep(0.2)
        s.move(m.center_of(176, 366, 100, 17, page=True))
        frame_place = d.extents(frame)
        wait_until(lambda: regions_differ(after, s.grab("unhover"), frame_place) < 0.01, 10, 0.3,
                   "the preview frame to hide")
        return title

    def play(self, shot=True):
        self.step("05-play")
        m, s = self.main, self.s
        m.activate()
        players_before = len(s.requests_to("player.lanyingmi.net"))
        s.click(m.center_of(174, 405, 92, 31, page=True))
        wid = wait_until(lambda: s.window_id("^正在播放："), 30, 0.3, "the mini player")
        name = s.x("getwindowname", wid, check_result=False)
        wait_until(lambda: len(s.requests_to("player.lanyingmi.net")) > players_before, 30, 0.3,
                   "the player's request")
        check(os.path.exists(os.path.join(s.run_dir, PAGE_FILE)), "no player page in the run directory")
        self.wait_page_shows(wid)
        if shot:
            self.shot("05-play")
        return wid, name

    def mini_player(self):
        """The mini player's accessible window."""
        d = self.s.desktop
        return wait_until(lambda: [w for w in d.top_windows() if w is not None and w.name.startswith("正在播放：")],
                          20, 0.2, "the mini player on the accessibility bus")[0]

    def wait_page_shows(self, wid):
        """Waits until the mini player's page area shows a picture (not all black, not uniform)."""
        d = self.s.desktop
        page = wait_until(lambda: [a for a in d.find(self.mini_player(), "filler") if d.extents(a)[3] > 300], 20,
                          0.3, "the mini player's page area")[0]
        x, y, w, h = d.extents(page)
        area = (max(x, 0) + 20, max(y, 0) + 20, min(w, 1024 - max(x, 0)) - 40, min(h, 768 - max(y, 0)) - 40)

        def shows():
            mean, deviation = region_stats(self.s.grab("page"), area)
            return mean > 0.05 and deviation > 0.05

        # Each page starts the emulator afresh: on a machine under full load that alone can take
        # most of a minute, so the deadline (reached only by a page that never draws) is generous.
        try:
            wait_until(shows, 120, 1.0, "the page to show a picture in the mini player")
        except Failure:
            self.s.describe_stuck_page()
            raise
        return area

    def named_controls(self, window, what):
        """Every control a user can reach in the window says what it is to a screen reader."""
        d = self.s.desktop
        unnamed = []

        def walk(node, level):
            for child in node:
                if child is None:
                    continue
                role = child.getRoleName()
                if child.getState().contains(d.pyatspi.STATE_FOCUSABLE) and not (child.name or "").strip():
                    unnamed.append(f"{role} at {d.extents(child)}")
                if level < 12 and role not in ("table", "list", "document web", "menu"):
                    walk(child, level + 1)

        walk(window, 0)
        check(not unnamed, f"controls of {what} without a name: {unnamed}")

    def next_episode(self, wid):
        self.step("06-next")
        self.named_controls(self.mini_player(), "the mini player")
        s, d = self.s, self.s.desktop
        caption = wait_until(lambda: re.search(r"第(\d+)集", s.x("getwindowname", s.window_id("^正在播放：") or "0",
                                                                 check_result=False)), 10, 0.2, "the caption")
        number = int(caption.group(1))
        players_before = len(s.requests_to("player.lanyingmi.net"))
        button = d.find(self.mini_player(), "push button", "下一集")[0]
        s.click(d.center(button))
        wait_until(lambda: s.window_id(f"^正在播放：  第{number + 1}集"), 10, 0.2, "the next episode's caption")
        wait_until(lambda: len(s.requests_to("player.lanyingmi.net")) > players_before, 30, 0.3,
                   "the next episode's player request")
        self.wait_page_shows(wid)
        self.shot("06-next")

    def gdbus(self, *arguments):
        """gdbus's answer to a call on the session bus the program runs on."""
        result = subprocess.run(["gdbus", "call", "--session"] + list(arguments), capture_output=True, text=True,
                                timeout=60, env=self.s.env())
        check(result.returncode == 0, f"gdbus {' '.join(arguments)}: {result.stderr.strip()}")
        return result.stdout.strip()

    def media_player(self, method, *arguments):
        return self.gdbus("--dest", MEDIA_PLAYER, "--object-path", "/org/mpris/MediaPlayer2", "--method", method,
                          *arguments)

    def media_property(self, name, interface="org.mpris.MediaPlayer2.Player"):
        return self.media_player("org.freedesktop.DBus.Properties.Get", interface, name)

    def media_player_on_bus(self):
        return self.gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.NameHasOwner", MEDIA_PLAYER) == "(true,)"

    def media_controls(self, wid):
        """The desktop's media controls reach the mini player over the session bus, as the media
        keys and a panel's player applet do."""
        self.step("06b-media")
        s = self.s
        check(self.media_property("Identity", "org.mpris.MediaPlayer2") == "(<'岚影迷'>,)", "the player's name")
        caption = s.x("getwindowname", s.window_id("^正在播放："))
        number = int(re.search(r"第(\d+)集", caption).group(1))
        metadata = self.media_property("Metadata")
        check(f"'xesam:title': <'{caption}'>" in metadata, f"the track is not the caption {caption!r}: {metadata}")
        check(self.media_property("CanGoPrevious") == "(<true>,)", "no previous episode offered")
        # Next: the next episode's page, as the step button plays it.
        players_before = len(s.requests_to("player.lanyingmi.net"))
        self.media_player("org.mpris.MediaPlayer2.Player.Next")
        wait_until(lambda: s.window_id(f"^正在播放：  第{number + 1}集"), 10, 0.2, "the next episode from the bus")
        wait_until(lambda: len(s.requests_to("player.lanyingmi.net")) > players_before, 30, 0.3,
                   "the next episode's player request")
        area = self.wait_page_shows(wid)
        wait_until(lambda: f"第{number + 1}集" in self.media_property("Metadata"), 10, 0.2, "the new track")
        # Pause holds the picture; Play moves it again.
        self.media_player("org.mpris.MediaPlayer2.Player.Pause")
        wait_until(lambda: self.media_property("PlaybackStatus") == "(<'Paused'>,)", 30, 0.3, "the pause")
        # A frame the emulator had under way may still land after the pause on a busy machine: the
        # picture must come to rest, then stay.
        def rests():
            still = s.grab("paused-1")
            time.sleep(1.0)
            return regions_differ(still, s.grab("paused-2"), area) < 0.002

        wait_until(rests, 30, 0.5, "the picture to stand still while paused")
        self.shot("06b-paused")
        self.media_player("org.mpris.MediaPlayer2.Player.PlayPause")
        wait_until(lambda: self.media_property("PlaybackStatus") == "(<'Playing'>,)", 30, 0.3, "the play")

        def moves():
            first = s.grab("playing-1")
            time.sleep(1.0)
            return regions_differ(first, s.grab("playing-2"), area) > 0.01

        wait_until(moves, 60, 0.5, "the picture to move again")
        # Minimised, the page is hidden and shows nothing, but the movie plays on, its sound with
        # it: a hidden page gets no screen frames, so the emulator is ticked from a timer of its
        # own (a worker that asks for each of the movie's frames). The test counts those requests,
        # and the pieces of sound the emulator hands the page's audio output that are not silent
        # (the simulator's movie streams a tone).
        page_evaluate(s.debug_port, """window.lymTicks = 0; window.lymSound = 0; {
          const PageWorker = window.Worker;
          window.Worker = function (...made) {
            const worker = new PageWorker(...made);
            worker.addEventListener("message", () => ++window.lymTicks);
            return worker;
          };
          const start = AudioBufferSourceNode.prototype.start;
          AudioBufferSourceNode.prototype.start = function (...when) {
            if (document.hidden && this.buffer && this.buffer.getChannelData(0).some((v) => Math.abs(v) > 0.01))
              ++window.lymSound;
            return start.apply(this, when);
          };
        } true""")
        s.x("windowminimize", "--sync", wid, check_result=False)
        wait_until(lambda: s.window_id("^正在播放：") is None, 15, 0.2, "the mini player to minimise")
        wait_until(lambda: page_evaluate(s.debug_port, "document.visibilityState") == "hidden", 15, 0.2,
                   "the page to learn it is out of sight")
        wait_until(lambda: page_evaluate(s.debug_port, "window.lymTicks") >= 15, 30, 0.3,
                   "the movie to go on (15 frames) while the player is minimised")
        wait_until(lambda: page_evaluate(s.debug_port, "window.lymSound") >= 5, 30, 0.3,
                   "the sound to go on while the player is minimised")
        # Only the drawing stops: the canvas the player shows keeps the picture it had while a
        # second of the movie's frames goes by.
        shown = (Path(__file__).resolve().parent.parent / "common" / "shown-picture.js").read_text()
        hidden_picture = page_evaluate(s.debug_port, shown)
        check(hidden_picture != -1, "the player page has no canvas it draws into")
        ticks = page_evaluate(s.debug_port, "window.lymTicks")
        wait_until(lambda: page_evaluate(s.debug_port, "window.lymTicks") >= ticks + 15, 30, 0.3,
                   "another 15 frames while the player is minimised")
        check(page_evaluate(s.debug_port, shown) == hidden_picture, "the minimised player drew its frames")
        check(self.media_property("PlaybackStatus") == "(<'Playing'>,)", "the bus says the minimised player stopped")
        # Raise brings the minimised player back.
        self.media_player("org.mpris.MediaPlayer2.Raise")
        wait_until(lambda: s.window_id("^正在播放："), 15, 0.2, "the mini player raised from the bus")
        # Back in sight, the movie is drawn again.
        wait_until(lambda: page_evaluate(s.debug_port, "document.visibilityState") == "visible", 15, 0.2,
                   "the page to learn it is in sight again")
        wait_until(moves, 60, 0.5, "the picture to move after the minimised player came back")
        # And it is ticked at the movie's rate (15 frames a second) again, once: a tick that was
        # under way when the page was hidden must not go on beside the ticks after it. A busy
        # machine can only make ticks later, never closer together.
        page_evaluate(s.debug_port, """window.lymTickTimes = []; {
          const ask = window.requestAnimationFrame;
          window.requestAnimationFrame = (callback) => ask.call(window, (time) => {
            if (window.lymTickTimes.length < 31) window.lymTickTimes.push(performance.now());
            callback(time);
          });
        } true""")
        wait_until(lambda: page_evaluate(s.debug_port, "window.lymTickTimes.length") >= 31, 30, 0.3,
                   "thirty ticks after the player came back")
        span = page_evaluate(s.debug_port, "window.lymTickTimes[30] - window.lymTickTimes[0]")
        check(span >= 30 * 1000 / 15 * 0.9, f"thirty ticks came in {span:.0f} ms after the player came back")

    def switch_site(self, wid, site="乐视", player_path="/20150110_letv.swf"):
        self.step("07-site")
        s, d = self.s, self.s.desktop
        # On Linux a combo box is named by the item it shows.
        combo = [c for c in d.find(self.mini_player(), "combo box") if c.name in ("搜狐", "乐视", "爱奇艺")][0]
        s.click(d.center(combo))
        choose_in_open_combo(s, combo, site)
        wait_until(lambda: s.requests_to("player.lanyingmi.net", player_path), 30, 0.3, f"the {site} player request")
        with open(os.path.join(s.run_dir, PAGE_FILE), "rb") as f:
            check(player_path.encode() in f.read(), f"the page does not load the {site} player")
        self.wait_page_shows(wid)
        self.shot("07-site")

    def close_mini_player(self, wid):
        self.step("08-close-player")
        s = self.s
        wid = s.window_id("^正在播放：") or wid
        s.close_window(wid)
        wait_until(lambda: s.window_id("^正在播放：") is None, 15, 0.2, "the mini player to close")
        check(s.program_alive(), "the program ended with the mini player")
        wait_until(lambda: not self.media_player_on_bus(), 10, 0.2, "the player to leave the session bus")
        # The main window paints again where the mini player lay: its logo is back as at start.
        logo = self.main.at(9, 5, 128, 38)
        wait_until(lambda: regions_differ(self.start_shot, s.grab("player-closed"), logo) < 0.01, 10, 0.3,
                   "the main window to paint again")
        self.shot("08-player-closed")

    def movie_page(self):
        self.step("09-movies")
        m, s, d = self.main, self.s, self.main.d
        m.activate()
        # Movies play in the mini player with Japanese audio (Mandarin ones open a site's page in
        # the system's browser instead).
        m.choose(93, 61, "日语")
        wait_until(lambda: self.main.count_text() == str(JAPANESE_ROWS), 30, 0.2, "the episode count 773")
        m.choose(0, 61, "剧场版")
        wait_until(lambda: not d.showing(m.episode_list()), 10, 0.2, "the movie page")
        # Poster 1: sheet (1,1) in the viewport (1,1) in the frame (1,1) on the page; the picture at
        # (1,1) in the poster frame at (16,16).
        picture = m.at(1 + 1 + 1 + 16 + 1, 1 + 1 + 1 + 16 + 1, 162, 230, page=True)
        before = s.grab("posters")
        check(region_stats(before, picture)[1] > 0.02, "poster 1 is uniform")
        self.shot("09-movies")
        s.move((picture[0] + 30, picture[1] + 30))
        time.sleep(0.2)
        s.move((picture[0] + 40, picture[1] + 40))
        wait_until(lambda: regions_differ(before, s.grab("poster-hover"), picture) > 0.05, 10, 0.3,
                   "the overlay on the hovered poster")
        self.shot("09-poster-hover")
        players_before = len(s.requests_to("player.lanyingmi.net", "/20150110_letv.swf"))
        button = (picture[0] + 81, picture[1] + 115)  # the overlay's play button, in the picture's middle
        s.move((button[0] - 10, button[1] - 10))
        time.sleep(0.2)
        s.click(button)
        wid = wait_until(lambda: s.window_id("^正在播放：  第1集  钟楼的第十三响$"), 30, 0.3,
                         "the mini player with movie 1")
        wait_until(lambda: len(s.requests_to("player.lanyingmi.net", "/20150110_letv.swf")) > players_before, 30,
                   0.3, "the movie's player request")
        self.wait_page_shows(wid)
        self.shot("09-movie-play")
        return wid

    def announcement(self):
        self.step("10-notice")
        m, s = self.main, self.s
        m.activate()
        m.menu("更多", "公告")
        box, texts = message_box(s, "公告")
        check(any(t and t.startswith(ANNOUNCEMENT_START) for t in texts), f"the announcement reads {texts}")
        self.shot("10-notice")
        answer_message_box(s, "公告")

    def feedback(self):
        self.step("11-feedback")
        m, s, d = self.main, self.s, self.main.d
        m.activate()
        captchas_before = len(s.requests_to("bbs.lanyingmi.net", "/sjzx/ys_vf_img.aspx"))
        m.menu("留言", "我要留言")
        window = wait_until(lambda: d.window("留言"), 20, 0.2, "the feedback window")
        wait_until(lambda: s.requests_to("board.lanyingmi.net"), 20, 0.2, "the board's home page request")
        wait_until(lambda: len(s.requests_to("bbs.lanyingmi.net", "/sjzx/ys_vf_img.aspx")) > captchas_before, 20,
                   0.2, "the captcha request")
        fields = sorted(d.find(window, "text"), key=lambda a: (d.extents(a)[1], d.extents(a)[0]))
        check(len(fields) == 4, f"the feedback window has {len(fields)} text fields")
        message, _nickname, _contact, captcha = fields
        # The captcha picture stands left of its field, below the separator.
        cx, cy, _, _ = d.extents(captcha)
        picture = (cx - 280 + 16, cy - 240 + 232, 100, 35)
        wait_until(lambda: region_stats(s.grab("captcha"), picture)[1] > 0.02, 20, 0.5, "the captcha picture")
        s.click(d.center(message))
        s.type_text(FEEDBACK_MESSAGE)
        s.click(d.center(captcha))
        s.type_text(CAPTCHA)
        wait_until(lambda: d.text(message) == FEEDBACK_MESSAGE and d.text(captcha) == CAPTCHA, 10, 0.2,
                   "the typed texts")
        self.shot("11-feedback-filled")
        s.click(d.center(d.find(window, "push button", "提交")[0]))
        box, texts = message_box(s, "温馨提示：", 60)
        check("留言已成功提交，感谢支持哈！" in texts, f"the feedback answer reads {texts}")
        posts = [r for r in s.requests() if r.get("feedback")]
        check(posts and posts[-1]["accepted"] and posts[-1]["captcha"] == CAPTCHA, f"the board recorded {posts}")
        self.shot("11-feedback-sent")
        answer_message_box(s, "温馨提示：")
        wait_until(lambda: s.window_id("^留言$") is None, 10, 0.2, "the feedback window to close")

    def exit(self, timeout=60):
        self.step("12-exit")
        s = self.s
        self.main.activate()
        s.close_window(s.main_window)
        code = s.wait_program_end(timeout)
        check(code == 0, f"the program ended with code {code}")
        check(not os.path.exists(os.path.join(s.run_dir, PAGE_FILE)), "the player page is left behind")
        check(s.window_id("^正在播放：") is None, "the mini player outlived the program")
        self.shot("12-exit")

    def history_after_restart(self, first_played, last_played):
        """A later start remembers the plays: the episodes played are marked in the Mandarin list,
        and 继续观看 (Ctrl+R) plays the one after the last, on the site last used (乐视)."""
        self.step("13-history")
        s = self.s
        s.start_program()
        self.main = MainWindow(s)
        m, d = self.main, self.main.d
        wait_until(lambda: d.table_rows(m.episode_list()) == JAPANESE_ROWS, 60, 0.3, "773 rows in the episode list")
        self.choose_mandarin()

        def blueness(shot, accessible):
            x, y, w, h = d.extents(accessible)
            out = subprocess.run([CONVERT, shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-format",
                                  "%[fx:mean.b-mean.r]", "info:"], capture_output=True, text=True, check=True)
            return float(out.stdout.strip())

        def marks_shown():
            shot = s.grab("marks")
            rows = {}
            for row in range(last_played + 2):
                title = blueness(shot, d.cell(m.episode_list(), row, 2))
                if title > 0.05:
                    continue  # the chosen row: blue all over
                # The check is blue beside the number; the title cell has the row's background only.
                rows[row + 1] = blueness(shot, d.cell(m.episode_list(), row, 1)) - title > 0.01
            return all(marked == (first_played <= episode <= last_played) for episode, marked in rows.items())

        wait_until(marks_shown, 30, 0.5, f"marks on episodes {first_played} to {last_played} only")
        self.shot("13-marks")
        players_before = len(s.requests_to("player.lanyingmi.net", "/20150110_letv.swf"))
        m.activate()
        s.key("ctrl+r")
        wid = wait_until(lambda: s.window_id(f"^正在播放：  第{last_played + 1}集"), 30, 0.3,
                         f"继续观看 playing episode {last_played + 1}")
        wait_until(lambda: len(s.requests_to("player.lanyingmi.net", "/20150110_letv.swf")) > players_before, 30,
                   0.3, "继续观看's player request on 乐视")
        self.wait_page_shows(wid)
        self.shot("13-continue")
        s.close_window(wid)
        wait_until(lambda: s.window_id("^正在播放：") is None, 15, 0.2, "the mini player to close")
        self.exit()

    def full(self):
        """The whole walk."""
        self.start()
        self.named_controls(self.main.frame(), "the main window")
        self.choose_mandarin()
        self.search("12")
        self.search_as_spoken()
        self.click_row(2)
        wid, name = self.play()
        first_played = int(re.search(r"第(\d+)集", name).group(1))
        self.next_episode(wid)
        self.media_controls(wid)
        self.switch_site(wid)
        self.close_mini_player(wid)
        self.movie_page()
        self.announcement()
        self.feedback()
        self.exit()
        self.history_after_restart(first_played, first_played + 2)
