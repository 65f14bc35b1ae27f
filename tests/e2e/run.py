#!/usr/bin/env python3
"""Drives the real program from outside.

    run.py walk   --bin DIR [--work DIR] [--shots DIR]   the walk, once (the e2e test)
    run.py faults --bin DIR [--work DIR] [--report F]   the walk and the start-up under every fault
    run.py soak   --bin DIR [--work DIR] [--clicks N]   many clicks; memory, threads and files watched
"""

import argparse
import os
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from session import Failure, Session  # noqa: E402
from walk import Walk  # noqa: E402

# The longest the window may stop answering. Work that blocks the GUI thread on the network shows
# up as a transfer's time-out (5 s and more); waits below 3 s are the scheduler of a busy machine
# (the tests share two cores with builds). A play starts the embedded browser's engine, which
# loads on the GUI thread. The feedback window's captcha and post and the update's size probe wait
# on workers, so a silent host holds up no step.
STALL_LIMIT_MS = 3000
STALL_LIMITS_BY_STEP = {"05-play": 6000, "09-movies": 6000}


def long_stalls(session):
    """The logged waits longer than their step allows, as (ms, step)."""
    found = []
    for waited, ended in session.stalls():
        step = session.step_at(ended - waited)
        if waited > STALL_LIMITS_BY_STEP.get(step, STALL_LIMIT_MS):
            found.append((waited, step))
    return found


def walk(args):
    os.makedirs(args.work, exist_ok=True)
    shots = args.shots
    if shots:
        os.makedirs(shots, exist_ok=True)
        for name in os.listdir(shots):
            if name.endswith(".png"):
                os.remove(os.path.join(shots, name))
    session = Session(args.bin, args.work, shots)
    with session:
        w = Walk(session)
        try:
            w.full()
            stalls = long_stalls(session)
            if stalls:
                raise Failure(f"the window stopped answering: {stalls}")
        except BaseException:
            if session.program_alive() or session.program is not None:
                try:
                    session.shot("failed")
                except Exception:
                    pass
            print(f"e2e: program output in the failed run:\n{open(session.program_log, errors='replace').read()[-4000:]}"
                  if os.path.exists(session.program_log) else "", file=sys.stderr)
            raise
        waits = session.stalls()
        print(f"e2e: walk passed; {len(w.shots)} screenshots in {shots}; longest wait of the window "
              f"{max([0] + [x for x, _ in waits])} ms")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["walk", "faults", "fault-one", "soak"])
    parser.add_argument("--host")
    parser.add_argument("--fault")
    parser.add_argument("--bin", required=True)
    # Temporary runs go under TMPDIR (the build's scratch folder in a test run).
    parser.add_argument("--work", default=tempfile.gettempdir())
    parser.add_argument("--shots")
    parser.add_argument("--clicks", type=int, default=400)
    parser.add_argument("--report")
    args = parser.parse_args()
    try:
        if args.command == "walk":
            return walk(args)
        if args.command in ("faults", "fault-one"):
            import faults
            return faults.run(args) if args.command == "faults" else faults.one(args)
        import soak
        return soak.run(args)
    except Failure as failure:
        traceback.print_exc()
        print(f"e2e: FAILED: {failure}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
