#!/usr/bin/python3
"""How long input waits for the main window while it downloads a 1 GiB file
from a local nginx to disk. Each round runs korva_window_probe in a fresh
folder: the probe types the address into the real window, presses Start and,
until the completion message shows, posts an event every 5 ms from a second
thread (as the display connection posts input) and records how late the
window's thread handles each. Without a display the probe runs under
xvfb-run. Prints every round, then the medians and the worst delay seen.

Usage: bench/window_bench.py [BUILD_DIR] [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from binding_bench import SIZE, free_port, make_file, start_nginx

TARGET_MS = 50


def probe_command(probe, url, folder):
    cmd = [probe, url, folder]
    if os.environ.get("QT_QPA_PLATFORM") or os.environ.get("DISPLAY"):
        return cmd
    return ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"] + cmd


def run_round(probe, url, work, number):
    folder = os.path.join(work, f"round{number}")
    os.mkdir(folder)
    try:
        out = subprocess.run(probe_command(probe, url, folder), capture_output=True, text=True)
    finally:
        shutil.rmtree(folder)
        os.sync()
    line = next((l for l in out.stdout.splitlines() if l.startswith("bytes ")), None)
    if out.returncode != 0 or line is None:
        sys.exit(f"round {number} failed ({out.returncode}):\n{out.stdout}{out.stderr}")
    words = line.split()
    figures = dict(zip(words[0::2], words[1::2]))
    if int(figures["bytes"]) != SIZE:
        sys.exit(f"round {number}: {figures['bytes']} of {SIZE} bytes saved")
    return {key: float(value) for key, value in figures.items()}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    probe = os.path.abspath(os.path.join(build, "bench", "korva_window_probe"))
    # On disk beside the build, not in a memory file system: writing is part
    # of what holds the window.
    work = tempfile.mkdtemp(prefix="korva-window-bench-", dir=os.path.abspath(build))
    try:
        make_file(os.path.join(work, "big.bin"))
        # Written out first, so that the rounds do not wait for its writeback.
        os.sync()
        port = free_port()
        nginx = start_nginx(work, port, work)
        url = f"http://127.0.0.1:{port}/big.bin"
        results = []
        try:
            for number in range(1, rounds + 1):
                r = run_round(probe, url, work, number)
                results.append(r)
                print(f"round {number}: {r['wall_s']:.2f} s, {int(r['events'])} events, "
                      f"median {r['median_ms']:.2f} ms, p99 {r['p99_ms']:.2f} ms, "
                      f"max {r['max_ms']:.2f} ms", flush=True)
        finally:
            nginx.terminate()
            nginx.wait()
    finally:
        shutil.rmtree(work)

    def median(key):
        return statistics.median(r[key] for r in results)

    worst = max(r["max_ms"] for r in results)
    print(f"median of {rounds} rounds: wall {median('wall_s'):.2f} s, input delay median "
          f"{median('median_ms'):.2f} ms, p99 {median('p99_ms'):.2f} ms, "
          f"max {median('max_ms'):.2f} ms; worst of all rounds {worst:.2f} ms")
    print(f"target (no delay over {TARGET_MS} ms): {'met' if worst <= TARGET_MS else 'missed'}")


if __name__ == "__main__":
    main()
