#!/usr/bin/env bash
# Load figures of the HTTPS server on loopback, inside a private network namespace: paired
# list requests a second over kept-alive connections and over a new connection each, and
# the host's resident memory idle, with 1,000 idle connections tried (from 127.0.0.2 on,
# within the per-address cap; the global cap takes what fits) and after they closed. The
# idle memory is the reference the other two are read against. The reads limiter allows
# 120 requests a minute per address, so the requests come from a new loopback address
# every 100.
#
# Usage: bench/hostile_load_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
set -euo pipefail
source "$(dirname "$0")/bench_host_setup.sh"
bench_begin wendaro-load "$@" -- wendaro_transfer_bench
mkdir -p share
for i in $(seq -w 0 19); do echo "file $i" > share/f$i.txt; done
bench_identity server
bench_identity client
# Room for the connections of the memory figure and the descriptors of the test itself.
ulimit -n 4096 2>/dev/null || true
bench_start_host "$(bench_fingerprint client.pem)" prefs.json

python3 - "$port" "$host_pid" <<'PY'
import socket, ssl, sys, time

port, host_pid = int(sys.argv[1]), int(sys.argv[2])
target = "/zelcor/remote/wendaro/list?pairId=bench-pair&rootId=r1&path="
request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % target).encode()
context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
context.load_cert_chain("client.pem", "client.key")

def connect(session=None, source="127.0.0.1"):
    raw = socket.create_connection(("127.0.0.1", port), timeout=10, source_address=(source, 0))
    return context.wrap_socket(raw, session=session)

def read_answer(tls):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = tls.recv(65536)
        if not chunk:
            raise RuntimeError("closed before the answer")
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1])
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        body += tls.recv(65536)
    if status != 200:
        raise RuntimeError("answer %d: %r" % (status, body[:200]))

def rate(one, count=1000):
    # Requests a second of `one`, bounded in count and time.
    start = time.monotonic()
    for i in range(count):
        one(i)
        if time.monotonic() - start > 60:
            return (i + 1) / (time.monotonic() - start)
    return count / (time.monotonic() - start)

def rss_kib():
    with open("/proc/%d/status" % host_pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])

def source(i, block):
    return "127.0.%d.%d" % (block, 2 + i // 100)

kept = {}
def kept_alive(i):
    if i % 100 == 0:
        if kept:
            kept.pop("tls").close()
        kept["tls"] = connect(source=source(i, 1))
    kept["tls"].sendall(request)
    read_answer(kept["tls"])
print("kept-alive: %.0f requests/s" % rate(kept_alive))
kept.pop("tls").close()

def fresh(i):
    tls = connect(source=source(i, 2))
    tls.sendall(request)
    read_answer(tls)
    tls.close()
print("new connection each: %.0f requests/s" % rate(fresh))

time.sleep(1)
idle = rss_kib()
for round in (1, 2):
    # A second round shows whether memory kept after the first is reused or lost.
    held = []
    for i in range(1000):
        # 30 from each loopback address, below the per-address cap.
        try:
            held.append(connect(source="127.0.0.%d" % (2 + i // 30)))
        except (OSError, ssl.SSLError):
            pass
    time.sleep(2)
    during = rss_kib()
    for tls in held:
        tls.close()
    time.sleep(3)
    after = rss_kib()
    print("resident memory, round %d: idle %d KiB; %d idle connections open %d KiB; after they closed %d KiB (%+d KiB over idle)"
          % (round, idle, len(held), during, after, after - idle))
PY
