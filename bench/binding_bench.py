#!/usr/bin/python3
"""Fetches a 1 GiB file from a local nginx through the URL moniker layer
(korva_fetch) and with `curl -s -o /dev/null`, alternating over several rounds,
and prints the median wall time, CPU time and peak memory of each.

Usage: bench/binding_bench.py [BUILD_DIR] [ROUNDS]
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

SIZE = 1 << 30


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_file(path):
    block = os.urandom(1 << 20)
    with open(path, "wb") as f:
        for _ in range(SIZE >> 20):
            f.write(block)


def start_nginx(root, port, prefix):
    conf = os.path.join(prefix, "nginx.conf")
    with open(conf, "w") as f:
        f.write(f"""user root; daemon off; worker_processes 1; pid {prefix}/nginx.pid;
error_log {prefix}/error.log;
events {{ worker_connections 64; }}
http {{ access_log off; sendfile on; tcp_nopush on;
  server {{ listen 127.0.0.1:{port}; root {root}; }} }}
""")
    proc = subprocess.Popen(["/usr/sbin/nginx", "-p", prefix, "-c", conf])
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), 0.1).close()
            return proc
        except OSError:
            time.sleep(0.05)
    proc.kill()
    sys.exit("nginx did not start")


def measure(cmd):
    """Wall seconds, CPU seconds and peak memory (MiB) of one run."""
    out = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M"] + cmd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    wall, user, sys_, rss = out.stderr.strip().splitlines()[-1].split()
    return float(wall), float(user) + float(sys_), int(rss) / 1024


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    fetch = os.path.join(build, "bench", "korva_fetch")
    work = tempfile.mkdtemp(prefix="korva-bench-")
    try:
        make_file(os.path.join(work, "big.bin"))
        port = free_port()
        nginx = start_nginx(work, port, work)
        url = f"http://127.0.0.1:{port}/big.bin"
        # One untimed run first: the layer must deliver every byte with success.
        check = subprocess.run([fetch, url], capture_output=True, text=True, check=True).stdout
        if check.strip() != f"{SIZE} bytes, result 0x00000000":
            sys.exit(f"korva_fetch fell short: {check.strip()}")
        tools = {"korva layer": [fetch, url], "curl": ["curl", "-s", "-o", "/dev/null", url]}
        results = {name: [] for name in tools}
        for _ in range(rounds):
            for name, cmd in tools.items():
                results[name].append(measure(cmd))
        nginx.terminate()
        nginx.wait()
    finally:
        shutil.rmtree(work)
    base = statistics.median(r[0] for r in results["curl"])
    print(f"{'tool':<12} {'wall s':>8} {'cpu s':>8} {'peak MiB':>9} {'wall/curl':>10}")
    for name, runs in results.items():
        wall = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        rss = statistics.median(r[2] for r in runs)
        print(f"{name:<12} {wall:>8.3f} {cpu:>8.3f} {rss:>9.1f} {wall / base:>10.2f}")


if __name__ == "__main__":
    main()
