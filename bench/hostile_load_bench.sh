#!/usr/bin/env bash
# The HTTPS server on loopback under unpaired strangers, inside a private network namespace,
# beside nginx (from the distribution) with the same kind of certificate in the same run:
# - paired list requests a second over kept-alive connections and over a new connection each;
# - memory per idle TLS connection (512 opened, no request sent; ours keeps those strangers
#   may hold, three quarters of its cap, the others give way), ours beside nginx's, and the
#   host's resident memory after each of four rounds of them, against its idle figure (target:
#   per connection <= 2x nginx's, after each round within 10 MiB of idle);
# - a paired client's answers on new connections while those 512 are held;
# - a paired client's median and p99 answer time while 32 unpaired senders (each from an
#   address of its own) open connections and send requests without pause;
# - the CPU a TLS handshake costs (with a client certificate, as paired devices connect),
#   ours beside nginx's: user and system time of the server process per handshake over the
#   same number of handshakes, and its user-space instructions per handshake when perf may
#   count them. The machine is shared, so the ratio of the two servers in one run counts,
#   not the milliseconds; instruction counts do not depend on the load. Also whether a new
#   connection resumes the session of an earlier one, and how many connections were given a
#   session ticket (ours gives none: no ticket could be taken back).
# The reads limiter allows 120 requests a minute per address, so paired requests come from a
# new loopback address every 50.
#
# Usage: bench/hostile_load_bench.sh [build-dir]   (default: $WENDARO_BUILD_DIR or ./build)
set -euo pipefail
# nginx comes from the distribution; installed before entering the namespace, which has no
# way out.
if [ "${WENDARO_IN_PRIVATE_NETWORK:-}" != 1 ] && ! command -v nginx >/dev/null; then
  apt-get install -y nginx >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y nginx >/dev/null; }
fi
source "$(dirname "$0")/bench_host_setup.sh"
bench_begin wendaro-load "$@" -- wendaro_transfer_bench
mkdir -p share nginx-temp
for i in $(seq -w 0 19); do echo "file $i" > share/f$i.txt; done
bench_identity server
bench_identity client
# Room for the connections of the memory figure and the descriptors of the test itself.
ulimit -n 4096 2>/dev/null || true
bench_start_host "$(bench_fingerprint client.pem)" prefs.json

nginx_port=$((port == 48443 ? 48444 : 48443))
cat > nginx.conf <<CONF
user root;
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx.err;
events { worker_connections 2048; }
http {
  access_log off;
  client_body_temp_path $work/nginx-temp;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $work/server.pem;
    ssl_certificate_key $work/server.key;
    # Asks for a client certificate as ours does, without checking it against authorities.
    ssl_verify_client optional_no_ca;
    root $work/share;
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_master=$!
bench_pids+=("$nginx_master")
for _ in $(seq 100); do curl -sk -o /dev/null "https://127.0.0.1:$nginx_port/f00.txt" && break; sleep 0.1; done
nginx_worker=$(cat "/proc/$nginx_master/task/$nginx_master/children" | awk '{print $1}')
[ -n "$nginx_worker" ] || { echo "nginx did not start:"; cat nginx.err; exit 1; }

PYTHONPATH=$here python3 - "$port" "$host_pid" "$nginx_port" "$nginx_worker" <<'PY'
import multiprocessing, os, socket, ssl, statistics, subprocess, sys, time
import tls_peer
from tls_peer import client_context, rss_kib

port, host_pid, nginx_port, nginx_pid = (int(a) for a in sys.argv[1:5])
target = "/zelcor/remote/wendaro/list?pairId=bench-pair&rootId=r1&path="
request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % target).encode()
unpaired_request = ("GET /zelcor/remote/wendaro/list?pairId=guess&rootId=r1&path= HTTP/1.1\r\n"
                    "Host: 127.0.0.1\r\n\r\n").encode()

paired_context = client_context("client")
stranger_context = client_context()

def connect(context=paired_context, session=None, source="127.0.0.1", to=None, timeout=10):
    return tls_peer.connect(to or port, context, source, timeout, session)

def read_answer(tls, expected=200):
    status, body = tls_peer.read_answer(tls)
    if expected and status != expected:
        raise RuntimeError("answer %d: %r" % (status, body[:200]))
    return status

def rate(one, count=1000):
    # Requests a second of `one`, bounded in count and time.
    start = time.monotonic()
    for i in range(count):
        one(i)
        if time.monotonic() - start > 60:
            return (i + 1) / (time.monotonic() - start)
    return count / (time.monotonic() - start)

def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

def paired_source(i, block):
    return "127.0.%d.%d" % (block, 2 + i // 50)

kept = {}
def kept_alive(i):
    if i % 50 == 0:
        if kept:
            kept.pop("tls").close()
        kept["tls"] = connect(source=paired_source(i, 1))
    kept["tls"].sendall(request)
    read_answer(kept["tls"])
print("kept-alive: %.0f requests/s" % rate(kept_alive))
kept.pop("tls").close()

def fresh(i):
    tls = connect(source=paired_source(i, 2))
    tls.sendall(request)
    read_answer(tls)
    tls.close()
print("new connection each: %.0f requests/s" % rate(fresh))

# --- Idle connections: 512, 30 from each address (below the per-address cap), no request.
IDLE = 512
def hold(to, block):
    held = []
    for i in range(IDLE):
        try:
            held.append(connect(stranger_context, source="127.%d.%d.%d" % (block, i // 30 // 250, 2 + i // 30 % 250), to=to))
        except (OSError, ssl.SSLError):
            pass
    return held

def still_open(held):
    # A connection that gave way to a newer one was reset by the server.
    count = 0
    for tls in held:
        try:
            count += 1 if socket.socket.recv(tls, 1, socket.MSG_PEEK | socket.MSG_DONTWAIT) else 0
        except BlockingIOError:
            count += 1
        except OSError:
            pass
    return count

def close_all(held):
    for tls in held:
        try:
            tls.close()
        except OSError:
            pass

time.sleep(1)
nginx_idle = rss_kib(nginx_pid)
held = hold(nginx_port, 10)
time.sleep(1)
nginx_per = (rss_kib(nginx_pid) - nginx_idle) / max(len(held), 1)
nginx_count = len(held)
close_all(held)

idle = rss_kib(host_pid)
ours_per = None
for round in (1, 2, 3, 4):
    # Later rounds show whether memory kept after the first is reused or lost.
    held = hold(port, 20 + round)
    opened = still_open(held)
    time.sleep(1)
    during = rss_kib(host_pid)
    if ours_per is None:
        ours_per = (during - idle) / max(opened, 1)
        # A paired device while they are held: each try on a new connection of its own.
        answered, times = 0, []
        for i in range(20):
            start = time.monotonic()
            try:
                tls = connect(source="127.0.5.%d" % (2 + i), timeout=5)
                tls.sendall(request)
                read_answer(tls)
                tls.close()
                answered += 1
                times.append((time.monotonic() - start) * 1000)
            except (OSError, ssl.SSLError, RuntimeError):
                pass
        print("paired client while %d idle connections are held: %d of 20 answered, median %.1f ms"
              % (opened, answered, statistics.median(times) if times else float("nan")))
    close_all(held)
    time.sleep(4)
    after = rss_kib(host_pid)
    print("resident memory, round %d: idle %d KiB; %d idle connections open %d KiB; after they closed %d KiB (%+d KiB over idle; target <= +10240)"
          % (round, idle, opened, during, after, after - idle))
print("memory per idle connection: wendaro %.1f KiB, nginx %.1f KiB (%d held), ratio %.2f (target <= 2)"
      % (ours_per, nginx_per, nginx_count, ours_per / nginx_per if nginx_per > 0 else float("nan")))

# --- A paired client while 32 unpaired senders run.
def unpaired_sender(index, stop_at):
    context = client_context()
    source = "127.0.6.%d" % (2 + index)
    while time.monotonic() < stop_at:
        try:
            tls = connect(context, source=source, timeout=5)
            tls.sendall(unpaired_request)
            read_answer(tls, expected=None)
            tls.close()
        except (OSError, ssl.SSLError, RuntimeError):
            time.sleep(0.01)

stop_at = time.monotonic() + 120
senders = [multiprocessing.Process(target=unpaired_sender, args=(i, stop_at)) for i in range(32)]
for sender in senders:
    sender.start()
time.sleep(2)
times, failed = [], 0
for i in range(200):
    if i % 50 == 0:
        if kept:
            kept.pop("tls").close()
        kept["tls"] = connect(source=paired_source(i, 7))
    start = time.monotonic()
    try:
        kept["tls"].sendall(request)
        read_answer(kept["tls"])
        times.append((time.monotonic() - start) * 1000)
    except (OSError, ssl.SSLError, RuntimeError):
        failed += 1
        kept.pop("tls", None)
        kept["tls"] = connect(source=paired_source(i, 8))
for sender in senders:
    sender.terminate()
for sender in senders:
    sender.join()
kept.pop("tls").close()
times.sort()
print("paired client while 32 unpaired senders run: median %.1f ms, p99 %.1f ms (%d answers, %d failed)"
      % (statistics.median(times), times[int(len(times) * 0.99) - 1], len(times), failed))

# --- Handshake CPU, ours beside nginx's, and session resumption.
HANDSHAKES = 300
def perf_counter(pid):
    try:
        return subprocess.Popen(["perf", "stat", "-x,", "-e", "instructions:u", "-p", str(pid)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    except OSError:
        return None

def perf_result(counter):
    if counter is None:
        return None
    counter.send_signal(2)
    _, err = counter.communicate()
    for line in err.splitlines():
        fields = line.split(",")
        if len(fields) > 2 and "instructions" in fields[2] and fields[0].isdigit():
            return int(fields[0])
    return None

def handshakes(to, pid):
    time.sleep(0.5)
    counter = perf_counter(pid)
    time.sleep(0.5)
    before = cpu_seconds(pid)
    for i in range(HANDSHAKES):
        connect(source="127.0.9.%d" % (2 + i % 25), to=to).close()
    time.sleep(0.3)
    spent = cpu_seconds(pid) - before
    instructions = perf_result(counter)
    session = None
    resumed = 0
    ticketed = 0
    for i in range(20):
        tls = connect(session=session, source="127.0.9.%d" % (30 + i), to=to)
        resumed += 1 if tls.session_reused else 0
        # TLS 1.3 tickets come after the handshake: a request makes sure they are read.
        tls.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        tls.recv(65536)
        ticketed += 1 if tls.session is not None and tls.session.has_ticket else 0
        session = tls.session
        tls.close()
    return spent * 1000 / HANDSHAKES, instructions, resumed, ticketed

ours_ms, ours_ins, ours_resumed, ours_ticketed = handshakes(port, host_pid)
nginx_ms, nginx_ins, nginx_resumed, nginx_ticketed = handshakes(nginx_port, nginx_pid)
print("handshake CPU: wendaro %.2f ms, nginx %.2f ms, ratio %.2f (same run, %d handshakes each)"
      % (ours_ms, nginx_ms, ours_ms / nginx_ms if nginx_ms > 0 else float("nan"), HANDSHAKES))
if ours_ins and nginx_ins:
    print("handshake instructions (user space): wendaro %.2f M, nginx %.2f M, ratio %.2f"
          % (ours_ins / HANDSHAKES / 1e6, nginx_ins / HANDSHAKES / 1e6, ours_ins / nginx_ins))
else:
    print("handshake instructions: perf could not count here")
print("sessions resumed on 19 new connections: wendaro %d, nginx %d" % (max(ours_resumed, 0), max(nginx_resumed, 0)))
# Ours resumes no session (each connection shows its client certificate anew), so it gives no ticket.
print("connections given a session ticket, of 20: wendaro %d, nginx %d" % (ours_ticketed, nginx_ticketed))
PY
