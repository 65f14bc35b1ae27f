"""The soak: many clicks on Mandarin rows with hovers over the preview bar, a play every tenth click
and a search every fifth, while the program's memory (RSS and PSS; the web engine's processes
apart), its threads and its open files are sampled about every 30 s. The window must answer every
click; after the first plays the program may grow by less than 2 MB per 100 clicks, and its
threads and open files stay flat."""

import os
import time

from run import long_stalls
from session import Session, check, descendants_of, reporter, wait_until
from walk import TIME_TEXT, Walk

SAMPLE_EVERY = 30.0
GROWTH_LIMIT_MB_PER_100 = 2.0
WARM_UP_CLICKS = 50  # the first plays load the web engine and fill the caches


def memory_kb(pid):
    """(RSS, PSS) of one process in kB."""
    rss = pss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except OSError:
        pass
    return rss, pss


def sample(pid, clicks, started):
    engine = [p for p in descendants_of(pid)]
    engine_rss = engine_pss = 0
    for p in engine:
        r, q = memory_kb(p)
        engine_rss, engine_pss = engine_rss + r, engine_pss + q
    rss, pss = memory_kb(pid)
    return {
        "seconds": int(time.monotonic() - started),
        "clicks": clicks,
        "rss": rss,
        "pss": pss,
        "threads": len(os.listdir(f"/proc/{pid}/task")),
        "files": len(os.listdir(f"/proc/{pid}/fd")),
        "engine_processes": len(engine),
        "engine_rss": engine_rss,
        "engine_pss": engine_pss,
    }


def slope_per_100(points):
    """Least-squares slope of (clicks, kB) in MB per 100 clicks."""
    n = len(points)
    if n < 2:
        return 0.0
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    den = sum((x - mx) ** 2 for x, _ in points)
    if den == 0:
        return 0.0
    return sum((x - mx) * (y - my) for x, y in points) / den * 100 / 1024


def run(args):
    session = Session(args.bin, args.work, args.shots, name="soak")
    out = reporter(args.report)

    with session:
        w = Walk(session, log=lambda m: None)
        w.start()
        w.choose_mandarin()
        m, d, s = w.main, w.main.d, session
        pid = s.program.pid
        started = time.monotonic()
        samples = [sample(pid, 0, started)]
        last_sample = time.monotonic()
        searches = ["1", "12", "7", "30", "45", "100", "2", "99"]
        expected_rows = {}
        mini = None
        for click in range(1, args.clicks + 1):
            check(s.program_alive(), f"the program died at click {click}")
            if mini:
                s.close_window(mini)
                wait_until(lambda: s.window_id("^正在播放：") is None, 15, 0.2, "the mini player to close")
                mini = None
                m.activate()
            s.mark_step("soak-click")
            row = (click * 7) % 13  # rows 0 to 12 are on screen
            cell = d.cell(m.episode_list(), row, 2)
            x, y, width, height = d.extents(cell)
            s.click((x + min(width, 100) // 2, y + height // 2))
            # The window answers: the details name the row clicked, the preview ends ready.
            wait_until(lambda: m.label_text(176, 366, page=True) == cell.name, 15, 0.1,
                       f"the details of click {click}")
            wait_until(lambda: TIME_TEXT.match(m.label_text(334, 439, page=True) or ""), 30, 0.2,
                       f"the preview of click {click}")
            bar = m.at(68, 445, 261, 13, page=True)
            for fraction in (0.1, 0.4, 0.7, 0.95):
                s.move((bar[0] + int(bar[2] * fraction), bar[1] + 6))
                time.sleep(0.05)
            s.move(m.center_of(176, 366, 100, 17, page=True))
            if click % 10 == 0:
                w.play(shot=False)
                mini = s.window_id("^正在播放：")
            if click % 5 == 0:
                text = searches[(click // 5) % len(searches)]
                if text not in expected_rows:
                    expected_rows[text] = w.expected_search_rows(text)
                w.search(text, expected=expected_rows[text], shot=False)
            # Samples are taken with the mini player closed, so each compares with the others: an
            # open player holds a page process and its files.
            if not mini and time.monotonic() - last_sample >= SAMPLE_EVERY:
                time.sleep(1.0)  # let the workers of the last click end
                samples.append(sample(pid, click, started))
                last_sample = time.monotonic()
                smp = samples[-1]
                out(f"soak: {smp['seconds']:5} s {click:4} clicks  RSS {smp['rss'] // 1024:4} MB  "
                    f"PSS {smp['pss'] // 1024:4} MB  threads {smp['threads']:3}  files {smp['files']:3}  "
                    f"engine {smp['engine_processes']} processes RSS {smp['engine_rss'] // 1024:4} MB "
                    f"PSS {smp['engine_pss'] // 1024:4} MB")
        if mini:
            s.close_window(mini)
            wait_until(lambda: s.window_id("^正在播放：") is None, 15, 0.2, "the mini player to close")
        time.sleep(2)
        samples.append(sample(pid, args.clicks, started))
        stalls = long_stalls(s)
        longest = max([0] + [x for x, _ in s.stalls()])
        w.main.activate()
        w.exit()

    warm = [x for x in samples if x["clicks"] >= min(WARM_UP_CLICKS, args.clicks // 4)]
    rss_growth = slope_per_100([(x["clicks"], x["rss"]) for x in warm])
    pss_growth = slope_per_100([(x["clicks"], x["pss"]) for x in warm])
    engine_growth = slope_per_100([(x["clicks"], x["engine_pss"]) for x in warm])
    threads = [x["threads"] for x in warm]
    files = [x["files"] for x in warm]
    out(f"soak: {args.clicks} clicks in {samples[-1]['seconds']} s, {len(samples)} samples")
    out(f"soak: after {WARM_UP_CLICKS} clicks: RSS {rss_growth:+.2f} MB, PSS {pss_growth:+.2f} MB, web engine PSS "
        f"{engine_growth:+.2f} MB per 100 clicks; threads {min(threads)}..{max(threads)}, open files "
        f"{min(files)}..{max(files)}; longest wait of the window {longest} ms")
    check(not stalls, f"the window stopped answering: {stalls}")
    # The program's PSS alone moves with the sharing of the engine's library pages between the
    # processes (one's share falls as the other's rises); its RSS and the PSS of all of them together
    # are what grows when memory is kept.
    total_growth = slope_per_100([(x["clicks"], x["pss"] + x["engine_pss"]) for x in warm])
    out(f"soak: program and web engine together: PSS {total_growth:+.2f} MB per 100 clicks")
    check(rss_growth < GROWTH_LIMIT_MB_PER_100, f"the program grows by {rss_growth:.2f} MB RSS per 100 clicks")
    check(total_growth < GROWTH_LIMIT_MB_PER_100, f"the processes grow by {total_growth:.2f} MB PSS per 100 clicks")
    check(max(threads) - min(threads) <= 3, f"threads not flat: {threads}")
    check(max(files) - min(files) <= 3, f"open files not flat: {files}")
    return 0
