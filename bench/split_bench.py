#!/usr/bin/python3
"""One big file over several connections: korvalink-get -s 8 beside aria2c
-x 8 -s 8 on a local nginx that limits each connection, with and without the
limit, and resuming a split download killed at half. Tools alternate over
several rounds; the script prints medians.

Cases:
  0  256 MiB of random bytes, nginx limiting each connection to 16 MiB/s:
     korvalink-get -s 8 --max-connection-per-server=8 against aria2c -x 8 -s 8
     (wall, CPU, peak memory, bytes compared with the source)
  1  the same file without a limit: korvalink-get -s 8 against korvalink-get
     over one connection (the ratio of their walls)
  2  resume: korvalink-get -s 8 on the limited nginx is killed (SIGKILL) once
     about half the file is on disk, then run again with -c and, on a copy of
     what the killed run left, without -c. The bytes nginx sent to each second
     run are counted in its access log and set beside the bytes that were
     missing.

Usage: bench/split_bench.py [BUILD_DIR] [ROUNDS] [CASE...]
"""
import filecmp
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
SIZE = 256 * MIB
RATE = "16m"
CONNECTIONS = "8"
SPLIT = ["-s", CONNECTIONS, "--max-connection-per-server=" + CONNECTIONS]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_random_file(path, size):
    with open(path, "wb") as f:
        for _ in range(size // MIB):
            f.write(os.urandom(MIB))


def start_nginx(root, prefix):
    """One nginx with two servers over root: one limiting each connection to
    RATE, one without a limit. Each request is logged with the client's
    User-Agent (which tells the runs apart), its Range and the body bytes sent."""
    limited, open_port = free_port(), free_port()
    os.makedirs(prefix, exist_ok=True)
    conf = os.path.join(prefix, "nginx.conf")
    log = os.path.join(prefix, "access.log")
    with open(conf, "w") as f:
        f.write(f"""user root; daemon off; worker_processes 2; pid {prefix}/nginx.pid;
error_log {prefix}/error.log;
events {{ worker_connections 1024; }}
http {{ sendfile on; tcp_nopush on;
  log_format split '$request|$http_range|$http_if_range|$status|$body_bytes_sent';
  access_log {log} split;
  server {{ listen 127.0.0.1:{limited}; root {root}; limit_rate {RATE}; }}
  server {{ listen 127.0.0.1:{open_port}; root {root}; }} }}
""")
    proc = subprocess.Popen(["/usr/sbin/nginx", "-p", prefix, "-c", conf])
    for port in (limited, open_port):
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), 0.1).close()
                break
            except OSError:
                time.sleep(0.05)
        else:
            proc.kill()
            sys.exit("nginx did not start")
    return proc, limited, open_port, log


def measure(cmd, cwd):
    out = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M"] + cmd, cwd=cwd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if out.returncode != 0:
        sys.exit(f"{cmd[0]} failed ({out.returncode}): {out.stderr[-500:]}")
    wall, user, sys_, rss = out.stderr.strip().splitlines()[-1].split()
    return float(wall), float(user) + float(sys_), int(rss) / 1024


def check_copy(cwd, source, name):
    got = os.path.join(cwd, "big.bin")
    if not filecmp.cmp(got, source, shallow=False):
        sys.exit(f"{name}: the file differs from the source")


def settled_lines(log):
    """The lines of nginx's access log once it has stopped growing: a request
    is logged when nginx sees it end, a moment after the client is gone."""
    size = -1
    while size != os.path.getsize(log):
        size = os.path.getsize(log)
        time.sleep(0.5)
    with open(log) as f:
        return f.read().splitlines()


def bytes_sent(log, since):
    """Body bytes nginx logged after the first since lines of its log."""
    return sum(int(line.rsplit("|", 1)[1]) for line in settled_lines(log)[since:])


def on_disk(cwd):
    """Bytes the files in cwd hold: allocated blocks, so that the holes of a
    file extended to its full length count for nothing."""
    total = 0
    for entry in os.scandir(cwd):
        if entry.is_file():
            st = entry.stat()
            total += min(st.st_size, st.st_blocks * 512)
    return total


def load():
    return "load %.2f %.2f %.2f" % os.getloadavg()


def case_limited(get, url, work, source, rounds):
    tools = {
        "korvalink-get -s 8": [get, "-q", *SPLIT, url],
        "aria2c -x 8 -s 8": ["aria2c", "-q", "-x", CONNECTIONS, "-s", CONNECTIONS, url],
    }
    return run_tools(tools, work, source, rounds)


def case_unlimited(get, url, work, source, rounds):
    tools = {
        "korvalink-get -s 8": [get, "-q", *SPLIT, url],
        "korvalink-get, one connection": [get, "-q", url],
    }
    return run_tools(tools, work, source, rounds)


def run_tools(tools, work, source, rounds):
    results = {name: [] for name in tools}
    for _ in range(rounds):
        for name, cmd in tools.items():
            cwd = tempfile.mkdtemp(prefix="run-", dir=work)
            results[name].append(measure(cmd, cwd))
            check_copy(cwd, source, name)
            subprocess.run(["rm", "-rf", cwd], check=True)
    return results


def report_tools(title, results):
    names = list(results)
    base = statistics.median(r[0] for r in results[names[1]])
    print(f"\n{title}")
    print(f"| tool | wall s | CPU s | peak MiB | wall / {names[1]} | bytes |")
    print("|---|---|---|---|---|---|")
    for name, runs in results.items():
        wall = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        rss = statistics.median(r[2] for r in runs)
        print(f"| {name} | {wall:.2f} | {cpu:.2f} | {rss:.1f} (worst {max(r[2] for r in runs):.1f})"
              f" | {wall / base:.2f} | identical |")
    sys.stdout.flush()


def kill_at_half(get, url, cwd):
    """Starts a split download and kills it once half the file is on disk;
    the bytes it left."""
    proc = subprocess.Popen([get, "-q", *SPLIT, url], cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 120
    while on_disk(cwd) < SIZE // 2 and proc.poll() is None and time.monotonic() < deadline:
        time.sleep(0.01)
    if proc.poll() is not None:
        sys.exit("the download to be killed ended by itself")
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    return on_disk(cwd)


def continued_file(cwd, source):
    """The file of cwd that is a whole copy of the source, or None."""
    for entry in sorted(os.scandir(cwd), key=lambda e: e.name):
        if entry.is_file() and entry.stat().st_size == SIZE and \
                filecmp.cmp(entry.path, source, shallow=False):
            return entry.name
    return None


def case_resume(get, url, work, source, log, rounds):
    rows = []
    for n in range(rounds):
        first = tempfile.mkdtemp(prefix="resume-", dir=work)
        present = kill_at_half(get, url, first)
        # The second run without -c gets its own copy of what was left:
        # holes, extended attributes and any side file included.
        second = first + "-fresh"
        subprocess.run(["cp", "-a", "--sparse=always", first, second], check=True)
        runs = {}
        for label, cwd, extra in (("-c", first, ["-c"]), ("no -c", second, [])):
            since = len(settled_lines(log))
            wall, _, rss = measure([get, "-q", *extra, *SPLIT, url], cwd)
            runs[label] = (bytes_sent(log, since), wall, rss, continued_file(cwd, source))
        rows.append((present, runs))
        subprocess.run(["rm", "-rf", first, second], check=True)
    print("\nResume of a split download killed at half (limited nginx); MiB")
    print("| round | on disk at the kill | missing | sent with -c | beyond missing | wall -c s"
          " | whole file with -c | sent without -c | whole file without -c |")
    print("|---|---|---|---|---|---|---|---|---|")
    for n, (present, runs) in enumerate(rows):
        missing = SIZE - present
        with_c, without = runs["-c"], runs["no -c"]
        print(f"| {n} | {present / MIB:.1f} | {missing / MIB:.1f} | {with_c[0] / MIB:.1f} | "
              f"{(with_c[0] - missing) / MIB:+.2f} | {with_c[1]:.2f} | {with_c[3] or 'none'} | "
              f"{without[0] / MIB:.1f} | {without[3] or 'none'} |")
    excess = statistics.median((r[1]["-c"][0] - (SIZE - r[0])) / MIB for r in rows)
    print(f"median bytes sent with -c beyond those missing: {excess:+.2f} MiB")
    sys.stdout.flush()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    cases = [int(a) for a in sys.argv[3:]] or [0, 1, 2]
    get = os.path.abspath(os.path.join(build, "cli", "korvalink-get"))
    if not os.access(get, os.X_OK):
        sys.exit(f"no korvalink-get in {build}/cli")
    work = tempfile.mkdtemp(prefix="korva-splitbench-", dir="/var/tmp")
    www = os.path.join(work, "www")
    os.makedirs(www)
    source = os.path.join(www, "big.bin")
    make_random_file(source, SIZE)
    nginx, limited, open_port, log = start_nginx(www, os.path.join(work, "nginx"))
    print(f"start: {load()}")
    try:
        for n in cases:
            if n == 0:
                report_tools(f"256 MiB, nginx limit_rate {RATE} a connection, median of {rounds}",
                             case_limited(get, f"http://127.0.0.1:{limited}/big.bin", work,
                                          source, rounds))
            elif n == 1:
                report_tools(f"256 MiB, no rate limit, median of {rounds}",
                             case_unlimited(get, f"http://127.0.0.1:{open_port}/big.bin", work,
                                            source, rounds))
            elif n == 2:
                case_resume(get, f"http://127.0.0.1:{limited}/big.bin", work, source, log, rounds)
    finally:
        nginx.terminate()
        nginx.wait()
        subprocess.run(["rm", "-rf", work])
    print(f"end: {load()}")


if __name__ == "__main__":
    main()
