#!/usr/bin/python3
"""korvalink-get beside curl, wget and aria2c (one connection each) on files
served by a local nginx, alternating the tools over several rounds and
printing the median wall time, CPU time and peak memory of each, with the
ratios to curl.

Scenarios:
  0  one 1 GiB file to /dev/null (beside a bare socket reader: the floor)
  1  one 1 GiB file to disk
  2  200 files of 1 MiB, 8 at a time (wget one by one)
  3  resuming a 1 GiB file of which 512 MiB are present (bytes compared)
  4  5000 files of 10 KiB, 16 at a time (curl -Z --parallel-max 16)
  5  5000 files of 10 KiB, one at a time (wget and curl one by one)
  6  overload: 5000 files of 10 KiB, 1000 at a time, from an nginx that
     takes 256 connections (files that arrive are counted)
  7  overload: the same from the usual nginx under a limit of 256
     descriptors (prlimit --nofile=256:256)
  8  1 GiB of zeros sent gzip-encoded (about 1 MB on the wire), decoded to
     disk (--compression=auto, curl --compressed): peak memory, target
     under 48 MiB for korvalink-get

The per-file scenarios (4 to 7) print the CPU time per file beside the wall
time; the overload ones print how many of the 5000 files arrived whole.

Usage: bench/get_bench.py [BUILD_DIR] [ROUNDS] [SCENARIO...]
"""
import filecmp
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

GIB = 1 << 30
MIB = 1 << 20
SMALL_FILES = 5000
SMALL_SIZE = 10 * 1024
PER_FILE = (4, 5, 6, 7)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_file(path, size, block):
    with open(path, "wb") as f:
        for _ in range(size // len(block)):
            f.write(block)


def start_nginx(root, prefix, workers=2, connections=4096):
    port = free_port()
    os.makedirs(prefix, exist_ok=True)
    conf = os.path.join(prefix, "nginx.conf")
    with open(conf, "w") as f:
        f.write(f"""user root; daemon off; worker_processes {workers}; pid {prefix}/nginx.pid;
error_log {prefix}/error.log;
worker_rlimit_nofile {connections * 2 + 64};
events {{ worker_connections {connections}; }}
http {{ access_log off; sendfile on; tcp_nopush on; keepalive_requests 10000;
  server {{ listen 127.0.0.1:{port}; root {root};
    location = /zeros {{ types {{ }} default_type application/octet-stream;
      add_header Content-Encoding gzip; }} }} }}
""")
    proc = subprocess.Popen(["/usr/sbin/nginx", "-p", prefix, "-c", conf])
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), 0.1).close()
            return proc, port
        except OSError:
            time.sleep(0.05)
    proc.kill()
    sys.exit("nginx did not start")


def measure(cmd, cwd, may_fail=False):
    out = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M"] + cmd, cwd=cwd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if out.returncode != 0 and not may_fail:
        sys.exit(f"{cmd[0]} failed: {out.stderr[-500:]}")
    wall, user, sys_, rss = out.stderr.strip().splitlines()[-1].split()
    return float(wall), float(user) + float(sys_), int(rss) / 1024


# The least any client can do for scenario 0: one request on a bare socket and
# reads of 512 KiB until the body is in, nothing written anywhere. Its time is
# what nginx and the loopback allow on this machine.
BARE_READER = """
import socket, sys
host, port = sys.argv[1].split(":")
s = socket.create_connection((host, int(port)))
s.sendall(b"GET /big.bin HTTP/1.1\\r\\nHost: x\\r\\nConnection: close\\r\\n\\r\\n")
buf = memoryview(bytearray(512 * 1024))
while s.recv_into(buf):
    pass
"""


def make_gzip_of_zeros(path, size):
    """One gzip stream of size zero bytes (about 1 MB for a GiB)."""
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    zeros = bytes(MIB)
    with open(path, "wb") as f:
        for _ in range(size // MIB):
            f.write(packer.compress(zeros))
        f.write(packer.flush())


def scenario_tools(n, get, base, work):
    big = f"{base}/big.bin"
    if n == 8:
        zeros = f"{base}/zeros"
        return {
            "korvalink-get": [get, "-q", "--compression=auto", "-O", "out.bin", zeros],
            "curl": ["curl", "-s", "--compressed", "-o", "out.bin", zeros],
            "wget": ["wget", "-q", "--compression=auto", "-O", "out.bin", zeros],
        }, None
    if n == 0:
        return {
            "korvalink-get": [get, "-q", "-O", "/dev/null", big],
            "curl": ["curl", "-s", "-o", "/dev/null", big],
            "wget": ["wget", "-q", "-O", "/dev/null", big],
            "aria2c": ["aria2c", "-q", "-x1", "-s1", "--allow-overwrite=true",
                       "-d", "/dev", "-o", "null", big],
            "bare socket": [sys.executable, "-c", BARE_READER, base.split("//")[1]],
        }, None
    if n == 1:
        return {
            "korvalink-get": [get, "-q", "-O", "out.bin", big],
            "curl": ["curl", "-s", "-o", "out.bin", big],
            "wget": ["wget", "-q", "-O", "out.bin", big],
            "aria2c": ["aria2c", "-q", "-x1", "-s1", "--allow-overwrite=true", "-o", "out.bin", big],
        }, None
    if n == 2:
        urls = [f"{base}/small/{i}.bin" for i in range(200)]
        listing = os.path.join(work, "list.txt")
        with open(listing, "w") as f:
            f.write("\n".join(urls) + "\n")
        curl = ["curl", "-s", "-Z", "--parallel-max", "8", "--create-dirs"]
        for i, u in enumerate(urls):
            curl += ["-o", f"many/{i}.bin", u]
        return {
            "korvalink-get": [get, "-q", "-j", "8", "-P", "many", "-i", listing],
            "curl": curl,
            "wget": ["wget", "-q", "-P", "many", "-i", listing],
            "aria2c": ["aria2c", "-q", "-j8", "-x1", "-s1", "--allow-overwrite=true",
                       "-d", "many", "-i", listing],
        }, None
    if n == 3:
        def prepare(cwd):
            shutil.copyfile(os.path.join(work, "www", "half.bin"), os.path.join(cwd, "big.bin"))
        return {
            "korvalink-get": [get, "-q", "-c", big],
            "curl": ["curl", "-s", "-C", "-", "-o", "big.bin", big],
            "wget": ["wget", "-q", "-c", big],
            "aria2c": ["aria2c", "-q", "-x1", "-s1", "-c", big],
        }, prepare
    if n in (4, 5, 6, 7):
        urls = [f"{base}/tiny/{i}.bin" for i in range(SMALL_FILES)]
        listing = os.path.join(work, f"tiny-{n}.txt")
        with open(listing, "w") as f:
            f.write("\n".join(urls) + "\n")
        at_once = {4: 16, 5: 1, 6: 1000, 7: 1000}[n]
        curl = ["curl", "-s", "--create-dirs", "--output-dir", "many", "--remote-name-all"]
        if at_once > 1:
            curl[1:1] = ["-Z", "--parallel-max", str(at_once)]
        tools = {
            "korvalink-get": [get, "-q", "-j", str(at_once), "-P", "many", "-i", listing],
            "curl": curl + urls,
        }
        if n == 5:
            tools["wget"] = ["wget", "-q", "-P", "many", "-i", listing]
        if n == 7:
            tools = {name: ["prlimit", "--nofile=256:256"] + cmd for name, cmd in tools.items()}
        return tools, None
    raise ValueError(n)


def count_arrived(cwd, work):
    """Files of the 5000 that arrived whole."""
    folder = os.path.join(cwd, "many")
    expected = os.path.join(work, "www", "tiny", "0.bin")
    return sum(1 for i in range(SMALL_FILES)
               if os.path.isfile(os.path.join(folder, f"{i}.bin")) and
               filecmp.cmp(os.path.join(folder, f"{i}.bin"), expected, shallow=False))


def run_scenario(n, get, base, work, rounds):
    tools, prepare = scenario_tools(n, get, base, work)
    results = {name: [] for name in tools}
    for _ in range(rounds):
        for name, cmd in tools.items():
            cwd = tempfile.mkdtemp(prefix="run-", dir=work)
            if prepare:
                prepare(cwd)
            wall, cpu, rss = measure(cmd, cwd, may_fail=n in (6, 7))
            arrived = count_arrived(cwd, work) if n in PER_FILE else None
            if n in (4, 5) and arrived != SMALL_FILES:
                sys.exit(f"{name}: {arrived} of {SMALL_FILES} files arrived")
            results[name].append((wall, cpu, rss, arrived))
            if n == 8 and os.path.getsize(os.path.join(cwd, "out.bin")) != GIB:
                sys.exit(f"{name}: the decoded file is not 1 GiB")
            if n == 3 and not filecmp.cmp(os.path.join(cwd, "big.bin"),
                                          os.path.join(work, "www", "big.bin"), shallow=False):
                sys.exit(f"{name}: resumed file differs from the source")
            shutil.rmtree(cwd)
    return results


def report(n, results):
    names = ["0: 1 GiB to /dev/null", "1: 1 GiB to disk", "2: 200 x 1 MiB, 8 at a time",
             "3: resume 512 MiB of 1 GiB", "4: 5000 x 10 KiB, 16 at a time",
             "5: 5000 x 10 KiB, one at a time", "6: 5000 x 10 KiB, 1000 at a time, nginx of 256",
             "7: 5000 x 10 KiB, 1000 at a time, 256 descriptors",
             "8: 1 GiB of gzip-encoded zeros, decoded to disk"]
    base = statistics.median(r[0] for r in results["curl"])
    base_cpu = statistics.median(r[1] for r in results["curl"])
    per_file = n in PER_FILE
    print(f"\nScenario {names[n]}")
    extra = " CPU ms per file | arrived (worst) |" if per_file else ""
    print(f"| tool | wall s | CPU s | peak MiB | wall / curl | CPU / curl |{extra}")
    print("|---|---|---|---|---|---|" + ("---|---|" if per_file else ""))
    for name, runs in results.items():
        wall = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        rss = statistics.median(r[2] for r in runs)
        line = (f"| {name} | {wall:.3f} | {cpu:.3f} | {rss:.1f} | {wall / base:.2f} | "
                f"{cpu / base_cpu if base_cpu else 0:.2f} |")
        if per_file:
            line += f" {1000 * cpu / SMALL_FILES:.3f} | {min(r[3] for r in runs)} |"
        print(line)
    sys.stdout.flush()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    scenarios = [int(a) for a in sys.argv[3:]] or [0, 1, 2, 3, 4, 5, 6, 7, 8]
    get = os.path.abspath(os.path.join(build, "cli", "korvalink-get"))
    work = tempfile.mkdtemp(prefix="korva-getbench-", dir="/var/tmp")
    www = os.path.join(work, "www")
    os.makedirs(www)
    block = os.urandom(MIB)
    if {0, 1, 3} & set(scenarios):
        make_file(os.path.join(www, "big.bin"), GIB, block)
        with open(os.path.join(www, "big.bin"), "rb") as src, \
                open(os.path.join(www, "half.bin"), "wb") as dst:
            dst.write(src.read(GIB // 2))
    if 2 in scenarios:
        os.makedirs(os.path.join(www, "small"))
        for i in range(200):
            make_file(os.path.join(www, "small", f"{i}.bin"), MIB, block)
    if 8 in scenarios:
        make_gzip_of_zeros(os.path.join(www, "zeros"), GIB)
    if {4, 5, 6, 7} & set(scenarios):
        os.makedirs(os.path.join(www, "tiny"))
        for i in range(SMALL_FILES):
            with open(os.path.join(www, "tiny", f"{i}.bin"), "wb") as f:
                f.write(block[:SMALL_SIZE])
    nginx, port = start_nginx(www, os.path.join(work, "nginx"))
    # The overload scenario's server: one worker that takes 256 connections.
    small, small_port = start_nginx(www, os.path.join(work, "nginx-256"), 1, 256)
    try:
        for n in scenarios:
            chosen = small_port if n == 6 else port
            report(n, run_scenario(n, get, f"http://127.0.0.1:{chosen}", work, rounds))
    finally:
        for server in (nginx, small):
            server.terminate()
            server.wait()
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
