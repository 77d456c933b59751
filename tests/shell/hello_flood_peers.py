#!/usr/bin/env python3
"""Strangers against the program, from outside, as hostile devices on its network would be.

Runs inside a private network namespace (as root there): gives the namespace a network of its
own, 10.77.0.0/16, on a veth pair, every address of it local, so that each stranger speaks from
an address of its own; starts the program with a paired device and a shared folder; then, while
the paired device lists the folder without pause:
  - a stranger says hello with an alias holding a line break, and with an alias of 60,000
    characters;
  - a stranger sends 300 requests that are refused (unpaired);
  - ADDRESSES strangers say hello, each with a certificate of its own (the flood);
  - each of them then leaves with an exit announcement (the sightings go).
The flood and the leaving come twice. Prints the paired device's answer times (p50, p99), the
program's resident memory before, during and after each flood, and the CPU time the program
spends per hello while the nearby list fills and once it is full. With --check, also tells "ok - ..." / "not ok - ..." per claim and
exits 1 when one fails.
"""
import argparse
import base64
import hashlib
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import tls_peer  # noqa: E402  (the load benchmarks' peer helpers)

GROUP, PORT = "224.0.0.192", 41288
LIST = "/zelcor/remote/wendaro/list?pairId=flood-pair&rootId=r1&path="


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def give_network():
    # veth rather than dummy: the kernel may lack the dummy module. Multicast sent on it loops
    # back to the program's listener, which joins the group there.
    run("ip", "link", "add", "wf0", "type", "veth", "peer", "name", "wf1")
    run("ip", "addr", "add", "10.77.0.1/16", "dev", "wf0")
    for link in ("wf0", "wf1"):
        run("ip", "link", "set", link, "up")
    run("ip", "link", "set", "wf0", "multicast", "on")
    run("ip", "route", "add", "local", "10.77.0.0/16", "dev", "lo", "table", "local")


def stranger_address(i):
    return "10.77.%d.%d" % (1 + i // 250, 2 + i % 250)


def certificate(work, name, rsa=False):
    key, pem = "%s/%s.key" % (work, name), "%s/%s.pem" % (work, name)
    kind = ["rsa:2048"] if rsa else ["ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"]
    run("openssl", "req", "-x509", "-newkey", *kind, "-nodes", "-keyout", key, "-out", pem,
        "-days", "2", "-subj", "/CN=" + name)
    with open(pem) as text:
        der = ssl.PEM_cert_to_DER_cert(text.read())
    return "%s/%s" % (work, name), hashlib.sha1(der).hexdigest()


def exchange(tls, method, target, body=b""):
    tls.sendall(("%s %s HTTP/1.1\r\nHost: 10.77.0.1\r\nContent-Length: %d\r\n\r\n"
                 % (method, target, len(body))).encode() + body)
    return tls_peer.read_answer(tls)[0]


def connect(tls_context, source, timeout=30):
    # Strangers come from the network, the paired device over loopback.
    host = "127.0.0.1" if source.startswith("127.") else "10.77.0.1"
    raw = socket.create_connection((host, PORT), timeout=timeout, source_address=(source, 0))
    return tls_context.wrap_socket(raw)


def hello(stranger, source, alias):
    identity, fingerprint = stranger
    body = json.dumps({"alias": alias, "deviceModel": None, "deviceType": "windows",
                       "fingerprint": fingerprint, "port": PORT, "version": "L10"}).encode()
    try:
        with connect(tls_peer.client_context(identity), source) as tls:
            return exchange(tls, "POST", "/zelcor/remote/hello", body)
    except (OSError, ssl.SSLError, RuntimeError) as error:
        return type(error).__name__


def resident_mib(pid):
    return tls_peer.rss_kib(pid) / 1024


class PairedDevice(threading.Thread):
    """Lists the shared folder every 100 ms over a kept connection, from a new address every 50
    requests (the reads limiter allows 120 a minute per address)."""

    def __init__(self, paired):
        super().__init__(daemon=True)
        self.context = tls_peer.client_context(paired[0])
        self.answers = []  # (monotonic time, milliseconds, status or error)
        self.stopping = threading.Event()

    def run(self):
        tls = None
        for i in range(100000):
            if self.stopping.is_set():
                break
            start = time.monotonic()
            try:
                if tls is None or i % 50 == 0:
                    if tls:
                        tls.close()
                    tls = connect(self.context, "127.0.%d.%d" % (20 + i // 12500, 2 + i // 50 % 250))
                outcome = exchange(tls, "GET", LIST)
            except (OSError, ssl.SSLError, RuntimeError) as error:
                outcome, tls = type(error).__name__, None
            self.answers.append((start, (time.monotonic() - start) * 1000, outcome))
            self.stopping.wait(0.1)

    def between(self, since, until):
        return [a for a in self.answers if since <= a[0] < until]


def percentiles(answers):
    times = sorted(a[1] for a in answers)
    if not times:
        return float("nan"), float("nan")
    return times[len(times) // 2], times[min(len(times) - 1, int(len(times) * 0.99))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--addresses", type=int, default=900)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    work = args.work
    give_network()

    paired = certificate(work, "paired", rsa=True)
    started = time.monotonic()
    strangers = [certificate(work, "s%d" % i) for i in range(args.addresses + 3)]
    print("made %d certificates in %.1f s" % (len(strangers), time.monotonic() - started), flush=True)

    home = work + "/home"
    config = home + "/config/Wendaro"
    os.makedirs(config)
    os.makedirs(home + "/tmp")
    os.makedirs(work + "/share")
    for i in range(20):
        with open("%s/share/f%02d.txt" % (work, i), "w") as f:
            f.write("file %d\n" % i)
    device = {"id": "flood-pair", "fingerprint": paired[1], "ip": "127.0.0.1", "port": 41300,
              "alias": "Paired", "deviceType": "linux", "deviceModel": None, "pairId": "their-id",
              "allowRead": True, "allowWrite": True, "hideDevice": False, "editedAlias": None}
    # On Linux a folder's bookmark is its absolute path in Base64.
    root = {"id": "r1", "displayName": "share", "localPath": work + "/share",
            "createdAt": "2026-01-01T00:00:00.000Z",
            "macBookmark": base64.b64encode((work + "/share").encode()).decode()}
    with open(config + "/preferences.json", "w") as prefs:
        json.dump({"welcome_completed": {"kind": "bool", "value": True},
                   "devices": {"kind": "stringList", "value": [json.dumps(device)]},
                   "shared_roots_v1": {"kind": "stringList", "value": [json.dumps(root)]}}, prefs)
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config",
                       XDG_DATA_HOME=home + "/data", TMPDIR=home + "/tmp")
    log_path = work + "/program.log"
    program = subprocess.Popen([args.program], env=environment, stdout=subprocess.DEVNULL,
                               stderr=open(log_path, "w"))
    failures = []

    def claim(name, holds):
        if args.check:
            print("%s - %s" % ("ok" if holds else "not ok", name), flush=True)
        if not holds:
            failures.append(name)

    try:
        last = None
        for _ in range(600):
            try:
                with connect(tls_peer.client_context(paired[0]), "127.0.9.2", timeout=2) as tls:
                    last = exchange(tls, "GET", LIST)
                    if last == 200:
                        break
            except (OSError, ssl.SSLError, RuntimeError) as error:
                last = error
            time.sleep(0.1)
        else:
            raise SystemExit("the program did not serve its paired device (%s):\n%s"
                             % (last, open(log_path).read()[-3000:]))
        # The first scan of the new network has ended by then.
        time.sleep(8)

        pid = program.pid
        device = PairedDevice(paired)
        device.start()
        time.sleep(8)
        before_until = time.monotonic()
        before = resident_mib(pid)

        # Texts no device would send.
        forged = "2000-01-01 00:00:00.000    [INFO] [Server] Server stopped."
        statuses = [hello(strangers[-1], "10.77.200.2", "Desk\n" + forged),
                    hello(strangers[-2], "10.77.200.3", "n" * 60000)]
        refused = 0
        with connect(tls_peer.client_context(strangers[-3][0]), "10.77.200.4") as tls:
            for _ in range(300):
                refused += exchange(tls, "GET", "/zelcor/remote/wendaro/list?pairId=guess&rootId=r1&path=") == 401
        claim("the hellos with an alias holding a line break or 60,000 characters are answered",
              statuses == [200, 200])
        claim("every one of the 300 unpaired requests is refused", refused == 300)

        def cpu_seconds():
            with open("/proc/%d/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

        def say_hellos(indices, outcomes):
            def send(part):
                for i in part:
                    outcome = hello(strangers[i], stranger_address(i), "Stranger %d" % i)
                    outcomes[outcome] = outcomes.get(outcome, 0) + 1
            senders = [threading.Thread(target=send, args=(indices[k::8],)) for k in range(8)]
            for sender in senders:
                sender.start()
            peak = 0
            while any(sender.is_alive() for sender in senders):
                peak = max(peak, resident_mib(pid))
                time.sleep(0.5)
            return peak

        # Twice: the second shows whether what the first held is used again.
        rounds = []
        filling = list(range(min(200, args.addresses)))
        full = list(range(len(filling), args.addresses))
        for _ in (1, 2):
            figures = {"started": time.monotonic()}
            outcomes = {}
            # Each address says hello once, with its own certificate: first while the list
            # fills, then while it is full and each newcomer pushes out the one seen longest ago.
            costs = []
            peak = 0
            for part in (filling, full):
                spent = cpu_seconds()
                peak = max(peak, say_hellos(part, outcomes))
                costs.append((cpu_seconds() - spent) * 1000 / max(len(part), 1))
            figures["flood_seconds"] = time.monotonic() - figures["started"]
            time.sleep(5)
            figures["during"] = max(peak, resident_mib(pid))
            figures["during_until"] = time.monotonic()
            figures["outcomes"], figures["costs"] = outcomes, costs

            # The sightings go: every stranger leaves, as a device going to sleep says.
            for i in range(args.addresses):
                leaving = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                leaving.bind((stranger_address(i), 0))
                leaving.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("10.77.0.1"))
                leaving.sendto(("L10|%s|exit" % strangers[i][1]).encode(), (GROUP, PORT))
                leaving.close()
            time.sleep(15)
            figures["after_since"] = time.monotonic()
            time.sleep(8)
            figures["after"] = resident_mib(pid)
            figures["after_until"] = time.monotonic()
            rounds.append(figures)
        device.stopping.set()
        device.join()

        whole = device.between(0, time.monotonic())
        print("paired device's list before the flood: p50 %.1f ms, p99 %.1f ms"
              % percentiles(device.between(0, before_until)))
        for number, figures in enumerate(rounds, 1):
            print("round %d: %d hellos from %d addresses in %.1f s (%s); program CPU per hello %.2f ms while "
                  "the list fills, %.2f ms once it is full (ratio %.2f)"
                  % (number, args.addresses, args.addresses, figures["flood_seconds"], figures["outcomes"],
                     figures["costs"][0], figures["costs"][1],
                     figures["costs"][1] / figures["costs"][0] if figures["costs"][0] else float("nan")))
            print("round %d: paired device's list during the flood p50 %.1f ms, p99 %.1f ms; after it "
                  "p50 %.1f ms, p99 %.1f ms"
                  % (number, *percentiles(device.between(figures["started"], figures["during_until"])),
                     *percentiles(device.between(figures["after_since"], figures["after_until"]))))
            print("round %d: resident memory before %.0f MiB, during %.0f MiB (%+.0f), after the strangers "
                  "left %.0f MiB (%+.0f)" % (number, before, figures["during"], figures["during"] - before,
                                             figures["after"], figures["after"] - before), flush=True)
        first, second = rounds

        claim("the paired device is answered every time (%d requests)" % len(whole),
              bool(whole) and all(a[2] == 200 for a in whole))
        claim("every stranger's hello is answered",
              all(figures["outcomes"] == {200: args.addresses} for figures in rounds))
        claim("the flood holds at most 100 MiB more (%+.0f)" % (first["during"] - before),
              first["during"] - before <= 100)
        # Freed memory stays with the allocator, which the second flood then draws on.
        claim("a second flood, after the first strangers left, holds at most 10 MiB more (%+.0f)"
              % (second["during"] - first["during"]), second["during"] - first["during"] <= 10)
        claim("the program still runs", program.poll() is None)
    finally:
        program.terminate()
        try:
            program.wait(60)
        except subprocess.TimeoutExpired:
            program.kill()

    with open(log_path, errors="replace") as log:
        lines = log.read().split("\n")
    claim("no line of the console log is a peer's", not any(line.startswith("2000-01-01") for line in lines))
    claim("the alias holding a line break is one line, escaped",
          any("Received /HELLO from Desk\\n2000-01-01" in line for line in lines))
    claim("an alias is cut to 100 characters in the log",
          any(" from " + "n" * 100 + ", " in line for line in lines)
          and not any("n" * 101 in line for line in lines))
    rejected = [line for line in lines if "Rejected Files request" in line]
    claim("300 refused requests write at most 11 lines (%d)" % len(rejected), 0 < len(rejected) <= 11)
    print("console log: %d lines, %d bytes" % (len(lines), sum(len(line) + 1 for line in lines)))
    return 1 if failures and args.check else 0


if __name__ == "__main__":
    sys.exit(main())
