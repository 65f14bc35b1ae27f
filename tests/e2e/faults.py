"""The fault run: each fault of the simulator switched on for each host the program uses, in turn,
with the part of the walk that reaches that host (for the start-up hosts, the start-up alone).

Every run checks that the program stays alive, that its window never stops answering longer than
allowed, that it ends with code 0 when its window is closed, and that the configuration file, the
newly aired episodes file and the program file are unchanged; the steps a fault makes impossible
are checked for the failure the program must show instead."""

import json
import os
import subprocess
import sys
import time
import traceback

from run import long_stalls
from session import (CONFIG_FILE, NEWLY_AIRED_FILE, PAGE_FILE, PROGRAM_NAME, Failure, Session, check, file_digest,
                     region_stats, reporter, wait_until)
from walk import TIME_TEXT, MainWindow, Walk, answer_message_box, message_box

FAULTS = ["refuse", "reset", "stall", "404", "500", "oversized-headers", "short-body"]
# Faults after which the answer cannot be used at all.
BROKEN = {"refuse", "reset", "stall", "404", "500"}

THUMBNAIL_HOST = "pic3.iqiyipic.com"  # row 3's thumbnail
HOSTS = ["note.lanyingmi.net", "s4.cnzz.com", THUMBNAIL_HOST, "v.pptv.com", "img.pplive.cn",
         "player.lanyingmi.net", "board.lanyingmi.net", "bbs.lanyingmi.net"]

# The update file's host is reached only when the note page names a newer version; there the
# faults that keep the size probe from an answer are tried (a usable answer starts a real update).
UPDATE_HOST = "dl.lanyingmi.net"
UPDATE_FAULTS = ["refuse", "reset", "stall", "404", "500"]

# A stalled answer ends with the page request's time-out of silence (30 s); what waits on one is
# given that and some room.
STALL_WAIT = 75


class FaultWalk(Walk):
    """The walk's steps with the checks a fault on `host` allows."""

    def __init__(self, session, host, fault, log):
        super().__init__(session, log)
        self.host, self.fault = host, fault
        self.outcome = []

    def alive(self):
        if not self.s.program_alive():
            raise Failure(f"the program died (code {self.s.program.returncode})")

    def start_under_fault(self):
        self.step("01-start")
        s = self.s
        s.start_program()
        self.main = MainWindow(s)
        wait_until(lambda: self.main.count_text() == "773", 60, 0.3, "the episode count 773")
        check(s.stall_watch_started(), "the stall watch did not start")
        # The start-up services run on their own threads; give them their time under the fault.
        if self.host in ("note.lanyingmi.net", "s4.cnzz.com"):
            time.sleep(3 if self.fault != "stall" else 8)
        self.alive()

    def notice_under_fault(self):
        self.step("10-notice")
        self.main.activate()
        self.main.menu("更多", "公告")
        _, texts = message_box(self.s, "公告")
        shown = "announcement" if any(t and t.startswith("欢迎使用岚影迷！") for t in texts) else (
            "暂无公告" if "暂无公告" in texts else f"other: {texts}")
        self.outcome.append(f"公告: {shown}")
        if self.fault in BROKEN:
            check(shown == "暂无公告", f"公告 shows {shown} although the note page failed")
        else:
            check(shown in ("announcement", "暂无公告"), f"公告 shows {shown}")
        answer_message_box(self.s, "公告")
        self.alive()

    def row_under_fault(self):
        """A Mandarin row: the details fill; thumbnail and preview end shown or failed."""
        self.step("04-row")
        m, d, s = self.main, self.main.d, self.s
        m.activate()
        m.choose(93, 61, "国语")
        wait_until(lambda: d.table_rows(m.episode_list()) == 775, 30, 0.3, "775 rows")
        cell = d.cell(m.episode_list(), 2, 2)
        x, y, w, h = d.extents(cell)
        s.click((x + min(w, 100) // 2, y + h // 2))
        wait_until(lambda: m.label_text(176, 366, page=True) == cell.name, 10, 0.2, "the episode title")
        state = wait_until(lambda: (lambda t: t if t and (t == "加载失败" or TIME_TEXT.match(t)) else None)(
            m.label_text(334, 439, page=True)), STALL_WAIT, 0.5, "the slide preview to end ready or failed")
        self.outcome.append(f"preview: {state}")
        if self.host in ("v.pptv.com", "img.pplive.cn") and self.fault in BROKEN:
            check(state == "加载失败", f"the preview reads {state} although its pictures failed")
        # Every thumbnail host answer leaves a picture: the thumbnail, or the built-in one when the
        # answer is none (an error page under a failing status included).
        thumb = m.at(9, 347, 160, 90, page=True)
        pictured = region_stats(s.grab("thumb"), thumb)[1] > 0.02
        self.outcome.append("thumbnail: " + ("picture" if pictured else "blank"))
        check(pictured, "the thumbnail area is blank")
        self.alive()

    def play_under_fault(self):
        """Play and next episode: the mini player opens and steps even when the player cannot load."""
        self.step("05-play")
        m, s = self.main, self.s
        m.activate()
        s.click(m.center_of(174, 405, 92, 31, page=True))
        wait_until(lambda: s.window_id("^正在播放：  第3集"), 30, 0.3, "the mini player")
        check(os.path.exists(os.path.join(s.run_dir, PAGE_FILE)), "no player page in the run directory")
        time.sleep(3)
        self.alive()
        self.step("06-next")
        d = s.desktop
        button = d.find(self.mini_player(), "push button", "下一集")[0]
        s.click(d.center(button))
        wait_until(lambda: s.window_id("^正在播放：  第4集"), 15, 0.2, "the next episode's caption")
        time.sleep(2)
        self.alive()
        self.outcome.append("mini player opened and stepped")

    def feedback_under_fault(self):
        """Feedback: the window opens; a submit ends in one of the board's three answers."""
        self.step("11-feedback")
        m, s, d = self.main, self.s, self.main.d
        m.activate()
        m.menu("留言", "我要留言")
        window = wait_until(lambda: d.window("留言"), 20, 0.2, "the feedback window")
        # Submit once the captcha has come (the user types what it shows), or after 10 s without it.
        try:
            wait_until(lambda: s.requests_to("bbs.lanyingmi.net", "/sjzx/ys_vf_img.aspx"), 10, 0.2, "the captcha")
            time.sleep(1)
        except Failure:
            pass
        fields = sorted(d.find(window, "text"), key=lambda a: (d.extents(a)[1], d.extents(a)[0]))
        message, _nickname, _contact, captcha = fields
        s.click(d.center(message))
        s.type_text("fault run")
        s.click(d.center(captcha))
        s.type_text("8341")
        s.click(d.center(d.find(window, "push button", "提交")[0]))
        _, texts = message_box(s, "温馨提示：", STALL_WAIT + 60)
        answers = {"留言已成功提交，感谢支持哈！": "accepted", "验证码不正确,请重新输入": "wrong captcha",
                   "提交失败，未知错误": "failed"}
        shown = [answers[t] for t in texts if t in answers]
        check(shown, f"the submit answered {texts}")
        self.outcome.append(f"feedback: {shown[0]}")
        if self.fault in BROKEN and self.host == "bbs.lanyingmi.net":
            check(shown[0] != "accepted", "the feedback counts as sent although the board failed")
        answer_message_box(s, "温馨提示：")
        if shown[0] == "accepted":
            wait_until(lambda: s.window_id("^留言$") is None, 10, 0.2, "the feedback window to close")
        else:
            wid = wait_until(lambda: s.window_id("^留言$"), 10, 0.2, "the feedback window")
            s.close_window(wid)
            wait_until(lambda: s.window_id("^留言$") is None, 10, 0.2, "the feedback window to close")
        self.alive()

    def update_under_fault(self):
        """A newer version offered; the update's size probe fails: the warning, "自动更新失败", and
        the program ends when the user quits the update."""
        self.step("13-update")
        s, d = self.s, self.s.desktop
        _, texts = message_box(s, "更新提示：", 60)
        check("获取到新版本，是否更新？" in texts, f"the update question reads {texts}")
        answer_message_box(s, "更新提示：")
        window = wait_until(lambda: d.window("更新"), 20, 0.2, "the update window")
        check(s.window_id("^岚影迷$") is None, "the main window stays shown during the update")
        s.click(d.center(d.find(window, "push button", "更新")[0]))
        if self.fault == "reset":
            self.update_retries(window)
            return
        _, texts = message_box(s, "错误：", STALL_WAIT)
        check("下载失败，请重试。可以试试手动下载" in texts, f"the probe's failure reads {texts}")
        answer_message_box(s, "错误：")
        check("自动更新失败" in [a.name for a in d.find(window, "label")], "the update window does not say 自动更新失败")
        self.outcome.append("update: 自动更新失败")
        s.click(d.center(d.find(window, "push button", "取消")[0]))
        _, texts = message_box(s, "温馨提示：")
        check("是否退出更新？" in texts, f"the quit question reads {texts}")
        answer_message_box(s, "温馨提示：")
        code = s.wait_program_end(60)
        check(code == 0, f"the program ended with code {code}")

    def update_retries(self, window):
        """A download cut off half-way: the size probe (headers only) succeeds, every download
        attempt breaks and a new one starts; the window goes on answering and quitting it ends the
        program with its file untouched."""
        s, d = self.s, self.s.desktop
        wait_until(lambda: len(s.requests_to(UPDATE_HOST, "/release/")) >= 3, STALL_WAIT, 0.5,
                   "download attempts after the first broke")
        labels = [a.name for a in d.find(window, "label")]
        check("自动更新失败" not in labels, f"the update window gave up: {labels}")
        self.outcome.append(f"update: {len(s.requests_to(UPDATE_HOST, '/release/'))} attempts, still trying")
        s.close_window(s.window_id("^更新$"))
        _, texts = message_box(s, "温馨提示：")
        check("是否退出更新？" in texts, f"the quit question reads {texts}")
        answer_message_box(s, "温馨提示：")
        code = s.wait_program_end(60)
        check(code == 0, f"the program ended with code {code}")

    def run(self):
        self.start_under_fault()
        if self.host == UPDATE_HOST:
            self.update_under_fault()
            return
        if self.host == "note.lanyingmi.net":
            self.notice_under_fault()
        elif self.host in (THUMBNAIL_HOST, "v.pptv.com", "img.pplive.cn", "player.lanyingmi.net"):
            self.row_under_fault()
            self.play_under_fault()
        elif self.host in ("board.lanyingmi.net", "bbs.lanyingmi.net"):
            self.feedback_under_fault()
        self.exit()


def run_one(args, host, fault, log):
    """One run; answers (result, details) with result one of passed, crash, hang, lost, failed."""
    sim_args = ["--fault", f"{host}={fault}"] if fault else []
    if host == UPDATE_HOST:
        sim_args += ["--version", "1.3"]
    session = Session(args.bin, args.work, None, sim_args, name=f"{host}-{fault}")
    with session:
        w = FaultWalk(session, host, fault, log)
        exe = os.path.join(session.run_dir, PROGRAM_NAME)
        before = {"program": file_digest(exe)}
        result, details = "passed", ""
        try:
            w.run()
        except Failure as failure:
            details = str(failure)
            result = "crash" if session.program is not None and session.program.poll() not in (None, 0) else "failed"
            if "timed out" in details and session.program_alive():
                result = "failed"
            if shot_dir := args.shots:
                os.makedirs(shot_dir, exist_ok=True)
                try:
                    session.shots_dir = shot_dir
                    session.shot(f"{host}-{fault}-failed")
                except Exception:
                    pass
        except Exception:
            result, details = "failed", traceback.format_exc(limit=3)
        stalls = long_stalls(session)
        if stalls and result == "passed":
            result, details = "hang", f"the window stopped answering: {stalls}"
        # Nothing lost: the configuration as written at start, the newly aired file still empty,
        # the program file unchanged.
        with open(session.document(CONFIG_FILE), "rb") as f:
            config_ok = f.read().replace(b" ", b"") == "[版本号]\r\n版本号=1.2\r\n".encode("gbk")
        aired_ok = os.path.exists(session.document(NEWLY_AIRED_FILE)) and \
            os.path.getsize(session.document(NEWLY_AIRED_FILE)) == 0
        exe_ok = file_digest(exe) == before["program"]
        if not (config_ok and aired_ok and exe_ok) and result == "passed":
            result, details = "lost", f"config {config_ok}, newly aired {aired_ok}, program {exe_ok}"
        longest = max([0] + [x for x, _ in session.stalls()])
        return result, details, w.outcome, longest


def run_in_own_process(args, host, fault):
    """run_one() in a process of its own: the accessibility library binds to one bus per process."""
    command = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "run.py"), "fault-one",
               "--bin", args.bin, "--work", args.work, "--host", host, "--fault", fault]
    if args.shots:
        command += ["--shots", args.shots]
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=900)
    except subprocess.TimeoutExpired:
        return "failed", "the run did not end within 15 minutes", [], 0
    for line in reversed(done.stdout.splitlines()):
        if line.startswith("{"):
            r = json.loads(line)
            return r["result"], r["details"], r["outcome"], r["longest"]
    return "failed", f"no result: {done.stderr[-2000:]}", [], 0


def one(args):
    """The fault-one command: one run, its result as a JSON line."""
    result, details, outcome, longest = run_one(args, args.host, args.fault, lambda m: None)
    print(json.dumps({"result": result, "details": details, "outcome": outcome, "longest": longest}))
    return 0


def run(args):
    chosen = os.environ.get("E2E_FAULT_HOSTS", ",".join(HOSTS + [UPDATE_HOST])).split(",")
    hosts = [h for h in chosen if h != UPDATE_HOST]
    faults = os.environ.get("E2E_FAULTS", ",".join(FAULTS)).split(",")
    started = time.monotonic()
    rows, counts = [], {}
    out = reporter(args.report)
    out(f"fault run: {len(hosts)} hosts x {len(faults)} faults, and {UPDATE_HOST} x {len(UPDATE_FAULTS)}")
    matrix = [(host, fault) for host in hosts for fault in faults]
    if UPDATE_HOST in chosen:
        matrix += [(UPDATE_HOST, fault) for fault in UPDATE_FAULTS if fault in faults]
    for host, fault in matrix:
        t0 = time.monotonic()
        result, details, outcome, longest = run_in_own_process(args, host, fault)
        counts[result] = counts.get(result, 0) + 1
        rows.append((host, fault, result))
        out(f"{host:22} {fault:18} {result:7} {time.monotonic() - t0:5.0f} s  longest wait {longest:5} ms  "
            f"{'; '.join(outcome)} {details}".rstrip())
    minutes = (time.monotonic() - started) / 60
    out(f"faults tried {len(rows)}, passed {counts.get('passed', 0)}, crashes {counts.get('crash', 0)}, "
        f"hangs {counts.get('hang', 0)}, files lost {counts.get('lost', 0)}, other failures "
        f"{counts.get('failed', 0)}; {minutes:.1f} minutes")
    return 0 if counts.get("passed", 0) == len(rows) else 1
