#!/usr/bin/env bash
# The HTTPS server on loopback under strangers that hold connections, inside a private network
# namespace (beside bench/hostile_load_bench.sh, which measures the strangers that open and
# close them). For each attack: the paired device's answers on a new connection of its own
# every time (how many of the tries were answered, median and p99 answer time) while the
# attack runs, and the host's resident memory during it and 5 s after it ended, against its
# idle figure. The attacks:
# - slow heads: 640 connections from 20 addresses (32 each), each sending its request head a
#   byte every 0.5 s;
# - slow hello bodies: 512 connections from 20 addresses, each declaring a body of 64 KiB and
#   sending it a byte a second;
# - handshakes held: 640 TCP connections from 20 addresses that send the first bytes of a TLS
#   handshake and nothing more;
# - large heads: one address sending heads of 2,900 fields (30 KB) pipelined on 4
#   connections as fast as it can;
# - refused requests: 4 strangers (each from an address of its own) sending requests that
#   are refused, as fast as they can over kept-alive connections;
# - one slow head each from 640 addresses (a subnet of IPv6 ones, or a few hundred IPv4 ones),
#   a byte every 5 s, each opening again at once when closed: more than the strangers' share,
#   every address holding the most;
# - 40 slow heads from the paired device's own address (devices behind one router), a byte
#   every 5 s, each opening again at once when closed: more than one address may hold;
# - churn: 400 addresses with 32 connections each (12,800, many times what the server holds),
#   each opening a new connection as soon as the last one was closed, so that every newcomer
#   takes the place of another, for WENDARO_CHURN_SECONDS (default 90). Memory is sampled every
#   second: its peak, and the peak of each 30 s, show whether it keeps climbing.
# The attackers of the first five open again 0.3 s after the server closed them.
# The paired device's figure without any attack is measured first, in the same run: the machine
# is shared, so the ratios to it count, not the milliseconds.
#
# Usage: bench/slow_strangers_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
# WENDARO_ATTACKS=2,3 runs only those attacks, counted from 1 in the order above.
# WENDARO_CHURN_SECONDS sets the length of the churn.
set -euo pipefail
source "$(dirname "$0")/bench_host_setup.sh"
bench_begin wendaro-strangers "$@" -- wendaro_transfer_bench
mkdir -p share
echo "a file" > share/a.txt
bench_identity server
bench_identity client
bench_identity stranger
# Room for the attackers' connections and the server's.
ulimit -n 8192 2>/dev/null || ulimit -n 4096 2>/dev/null || true
bench_start_host "$(bench_fingerprint client.pem)" prefs.json

PYTHONPATH=$here python3 - "$port" "$host_pid" <<'PY'
import asyncio, multiprocessing, os, ssl, statistics, sys, threading, time
import tls_peer
from tls_peer import client_context

port, host_pid = int(sys.argv[1]), int(sys.argv[2])
roots = b"GET /zelcor/remote/wendaro/roots?pairId=bench-pair HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"

def connect(context, source, timeout=10):
    return tls_peer.connect(port, context, source, timeout)

def read_answer(connection):
    return tls_peer.read_answer(connection)[0]

def rss_kib():
    return tls_peer.rss_kib(host_pid)

# --- The attackers, a process for every few addresses, a thread per connection; each opens
# a new connection a moment after the server closed its last one (or at once), until the
# process is ended.
def keep_connecting(source, hold, context_name, reopen_pause):
    context = client_context(context_name) if context_name != "tcp" else None
    while True:
        try:
            connection = connect(context, source)
            hold(connection)
        except (OSError, ssl.SSLError, RuntimeError, ValueError):
            pass
        time.sleep(reopen_pause)

def trickle(opening, rest, pause):
    def hold(connection):
        connection.sendall(opening)
        i = 0
        while True:
            time.sleep(pause)
            connection.sendall(rest[i % len(rest):i % len(rest) + 1])
            i += 1
    return hold

def handshake_begun(connection):
    connection.sendall(b"\x16\x03\x01\x02\x00\x01")
    while connection.recv(4096):
        pass

def address_process(sources, threads, hold, context_name, reopen_pause):
    for source in sources:
        for _ in range(threads):
            threading.Thread(target=keep_connecting, args=(source, hold, context_name, reopen_pause),
                             daemon=True).start()
    while True:
        time.sleep(60)

def pipelined_large_heads(connection):
    head = (b"GET /zelcor/remote/info HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            + b"".join(b"X%04d: v\r\n" % i for i in range(2900)) + b"\r\n")
    def drain():
        try:
            while connection.recv(65536):
                pass
        except OSError:
            pass
    threading.Thread(target=drain, daemon=True).start()
    while True:
        connection.sendall(head * 4)

def refused_requests(connection):
    request = (b"GET /zelcor/remote/wendaro/list?pairId=guess&rootId=r1&path= HTTP/1.1\r\n"
               b"Host: 127.0.0.1\r\n\r\n")
    while True:
        connection.sendall(request)
        read_answer(connection)

slow_head = b"ET /zelcor/remote/wendaro/roots HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 20000
hello_head = (b"POST /zelcor/remote/hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
              b"Content-Length: 65536\r\n\r\n{\"alias\":\"")
# (name, addresses: a count of new ones or the one address given, connections per address,
# what each connection does, its client identity, the pause before it opens again)
attacks = [
    ("slow heads, 640 from 20 addresses", 20, 32, trickle(b"G", slow_head, 0.5), None, 0.3),
    ("slow hello bodies, 512 from 20 addresses", 20, 26, trickle(hello_head, b"a" * 65536, 1.0), "stranger", 0.3),
    ("handshakes held, 640 from 20 addresses", 20, 32, handshake_begun, "tcp", 0.3),
    ("large heads pipelined, 4 from one address", 1, 4, pipelined_large_heads, None, 0.3),
    ("refused requests, 4 strangers as fast as they can", 4, 1, refused_requests, None, 0.3),
    ("one slow head each from 640 addresses, opening again at once", 640, 1, trickle(b"G", slow_head, 5.0), None, 0),
    ("40 slow heads from the paired device's address, opening again at once", "127.0.0.1", 40,
     trickle(b"G", slow_head, 5.0), None, 0),
]

# --- The paired device: a new connection for each request, as after a roam or a restart.
paired_context = client_context("client")

def paired_try():
    start = time.monotonic()
    try:
        tls = connect(paired_context, "127.0.0.1", timeout=10)
        tls.sendall(roots)
        status = read_answer(tls)
        tls.close()
        if status != 200:
            return None
        return (time.monotonic() - start) * 1000
    except (OSError, ssl.SSLError, RuntimeError):
        return None

def measure(seconds):
    times, tries = [], 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        tries += 1
        answered = paired_try()
        if answered is not None:
            times.append(answered)
        time.sleep(0.1)
    return times, tries

def percentile(times, share):
    ordered = sorted(times)
    return ordered[min(len(ordered) - 1, int(len(ordered) * share))] if ordered else float("nan")

# --- The churn: asyncio peers, a few hundred addresses to a process, each connection opened
# again at once when it ends (closed by the server, or refused its handshake in time).
CHURN_ADDRESSES, CHURN_PER_ADDRESS, CHURN_PROCESSES = 400, 32, 8
churn_seconds = int(os.environ.get("WENDARO_CHURN_SECONDS", "90"))

def churn_process(sources):
    context = client_context()
    async def connection(source):
        while True:
            try:
                reader, writer = await asyncio.wait_for(
                    asyncio.open_connection("127.0.0.1", port, ssl=context, local_addr=(source, 0)), 10)
                writer.write(b"G")
                await reader.read()
                writer.close()
            except Exception:  # refused, reset, timed out: open the next one
                pass
    async def all_of_them():
        await asyncio.gather(*(connection(source) for source in sources for _ in range(CHURN_PER_ADDRESS)))
    asyncio.run(all_of_them())

def churn():
    sources = ["127.0.%d.%d" % (100 + a // 200, 1 + a % 200) for a in range(CHURN_ADDRESSES)]
    processes = [multiprocessing.Process(target=churn_process, daemon=True, args=(sources[i::CHURN_PROCESSES],))
                 for i in range(CHURN_PROCESSES)]
    samples = []
    done = threading.Event()
    def sample():
        start = time.monotonic()
        while not done.wait(1.0):
            samples.append((time.monotonic() - start, rss_kib()))
    for process in processes:
        process.start()
    sampler = threading.Thread(target=sample)
    sampler.start()
    time.sleep(5)
    times, tries = measure(churn_seconds - 5)
    done.set()
    sampler.join()
    for process in processes:
        process.terminate()
    for process in processes:
        process.join()
    time.sleep(5)
    after = rss_kib()
    peak = max(kib for _, kib in samples)
    windows = ", ".join("%d-%d s %d" % (w, w + 30, max([kib for t, kib in samples if w <= t < w + 30] or [0]))
                        for w in range(0, churn_seconds, 30))
    p50, p99 = (statistics.median(times), percentile(times, 0.99)) if times else (float("nan"),) * 2
    print("churn, %d addresses x %d connections for %d s: paired device answered %d of %d, p50 %.1f ms (%.1fx), "
          "p99 %.1f ms (%.1fx); resident memory peak %d KiB (%+d KiB over idle; target < 307200 KiB), "
          "peak by window %s KiB, 5 s after %+d KiB over idle"
          % (CHURN_ADDRESSES, CHURN_PER_ADDRESS, churn_seconds, len(times), tries, p50, p50 / base_p50, p99,
             p99 / base_p99, peak, peak - idle, windows, after - idle))

# WENDARO_ATTACKS=1,3 runs only those (counted from 1; the churn is 8).
chosen = os.environ.get("WENDARO_ATTACKS")
run_churn = not chosen or "8" in chosen.split(",")
if chosen:
    attacks = [attacks[int(n) - 1] for n in chosen.split(",") if int(n) <= len(attacks)]

time.sleep(1)
idle = rss_kib()
times, tries = measure(10)
base_p50, base_p99 = statistics.median(times), percentile(times, 0.99)
print("no attack: paired device answered %d of %d, p50 %.1f ms, p99 %.1f ms; resident memory %d KiB"
      % (len(times), tries, base_p50, base_p99, idle))

for block, (name, addresses, per_address, hold, context_name, reopen_pause) in enumerate(attacks, start=10):
    if isinstance(addresses, str):
        sources = [addresses]
    else:
        sources = ["127.%d.%d.%d" % (block, a // 250, 1 + a % 250) for a in range(addresses)]
    # About 32 connections a process.
    per_process = max(1, 32 // per_address)
    processes = [multiprocessing.Process(target=address_process, daemon=True,
                                         args=(sources[i:i + per_process], per_address, hold, context_name,
                                               reopen_pause))
                 for i in range(0, len(sources), per_process)]
    for process in processes:
        process.start()
    time.sleep(8)  # the attack holds what it can
    times, tries = measure(30)
    during = rss_kib()
    for process in processes:
        process.terminate()
    for process in processes:
        process.join()
    time.sleep(5)
    after = rss_kib()
    time.sleep(15)
    later = rss_kib()
    p50, p99 = (statistics.median(times), percentile(times, 0.99)) if times else (float("nan"),) * 2
    print("%s: paired device answered %d of %d, p50 %.1f ms (%.1fx), p99 %.1f ms (%.1fx); "
          "resident memory during %d KiB, 5 s after %d KiB (%+d KiB over idle), 20 s after %+d KiB"
          % (name, len(times), tries, p50, p50 / base_p50, p99, p99 / base_p99, during, after, after - idle,
             later - idle))

if run_churn:
    churn()
PY
