#!/usr/bin/python3
"""Instructions per extra file: korvalink-get beside curl's tool and the floor
of the stack (Qt's event loop driving libcurl and nothing else), each run
under valgrind's callgrind on 100 and on 500 files of 10 KiB, 16 at a time,
from a local nginx. The figure is (I500 - I100) / 400, so that what a run
costs once (start-up, libraries, the end) drops out; the machine's noise does
not move it.

The floor is ../shared/bench/qtcurl_floor.cpp from the project's folder,
built into the work folder as its first lines say (it is not copied or
changed). Every file of every run is checked for its size.

The instruction count depends a little on how busy the machine is (a busy
loop gathers more work into one pass), so figures are compared only within
one run: further builds of korvalink-get given as LABEL=PATH are measured in
the same rounds, in turn with the others.

Usage: bench/instructions_bench.py [BUILD_DIR] [ROUNDS] [LABEL=PATH...]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from get_bench import start_nginx  # noqa: E402

SIZE = 10 * 1024
COUNTS = (100, 500)
AT_ONCE = 16
HERE = os.path.dirname(os.path.abspath(__file__))
FLOOR_SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "bench", "qtcurl_floor.cpp"))


def build_floor(work):
    if not os.path.exists(FLOOR_SOURCE):
        return None
    out = os.path.join(work, "qtcurl_floor")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Core", "libcurl"],
                           check=True, capture_output=True, text=True).stdout.split()
    subprocess.run(["g++", "-O2", "-std=c++20", "-fPIC", FLOOR_SOURCE, *flags, "-o", out], check=True)
    return out


def instructions(cmd, cwd):
    out = os.path.join(cwd, "callgrind.out")
    run = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *cmd],
                         cwd=cwd, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{cmd[0]} failed ({run.returncode}): {run.stderr[-2000:]}")
    with open(out) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    sys.exit("callgrind wrote no totals")


def files_ok(folder, count):
    names = [n for n in os.listdir(folder) if n.endswith(".bin")]
    return len(names) == count and all(os.path.getsize(os.path.join(folder, n)) == SIZE for n in names)


def tools(gets, floor, urls, listing):
    made = {name: [get, "-q", "-j", str(AT_ONCE), "-P", "many", "-i", listing]
            for name, get in gets.items()}
    made.update({
        "curl": ["curl", "-s", "-Z", "--parallel-max", str(AT_ONCE), "--create-dirs",
                 "--output-dir", "many", "--remote-name-all", *urls],
    })
    if floor:
        # The floor writes <index>.bin in its working folder.
        made["floor"] = [floor, listing, str(AT_ONCE)]
    return made


def measure(name, cmd, count, work):
    cwd = tempfile.mkdtemp(dir=work)
    os.makedirs(os.path.join(cwd, "many"))
    run_in = cwd if name != "floor" else os.path.join(cwd, "many")
    figure = instructions(cmd, run_in)
    if not files_ok(os.path.join(cwd, "many"), count):
        sys.exit(f"{name}: not every file of {count} arrived whole")
    shutil.rmtree(cwd)
    return figure


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    gets = {"korvalink-get": os.path.abspath(os.path.join(build, "cli", "korvalink-get"))}
    for extra in sys.argv[3:]:
        label, path = extra.split("=", 1)
        gets[label] = os.path.abspath(path)
    work = tempfile.mkdtemp(prefix="korva-instr-")
    try:
        www = os.path.join(work, "www")
        os.makedirs(os.path.join(www, "tiny"))
        block = os.urandom(SIZE)
        for i in range(max(COUNTS)):
            with open(os.path.join(www, "tiny", f"{i}.bin"), "wb") as f:
                f.write(block)
        nginx, port = start_nginx(www, os.path.join(work, "nginx"))
        floor = build_floor(work)
        per_file = {}
        try:
            for r in range(rounds):
                for count in COUNTS:
                    urls = [f"http://127.0.0.1:{port}/tiny/{i}.bin" for i in range(count)]
                    listing = os.path.join(work, f"list-{count}.txt")
                    with open(listing, "w") as f:
                        f.write("\n".join(urls) + "\n")
                    for name, cmd in tools(gets, floor, urls, listing).items():
                        per_file.setdefault(name, {}).setdefault(count, []).append(
                            measure(name, cmd, count, work))
        finally:
            nginx.terminate()
            nginx.wait()
        print(f"instructions per extra file, (I{COUNTS[1]} - I{COUNTS[0]}) / "
              f"{COUNTS[1] - COUNTS[0]}, 10 KiB files, {AT_ONCE} at a time, "
              f"median of {rounds} round(s), {os.cpu_count()} cores")
        figures = {}
        for name, runs in per_file.items():
            extra = [(b - a) / (COUNTS[1] - COUNTS[0]) for a, b in zip(runs[COUNTS[0]], runs[COUNTS[1]])]
            figures[name] = statistics.median(extra)
        for name, figure in figures.items():
            ratio = f"  ({figure / figures['curl']:.2f} x curl)" if "curl" in figures else ""
            print(f"  {name:14} {figure:10,.0f}{ratio}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
