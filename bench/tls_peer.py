# What the load benchmarks' peers share (imported by hostile_load_bench.sh and
# slow_strangers_bench.sh): TLS client contexts, connections from a chosen loopback address,
# one HTTP/1.1 answer read whole, and a process's resident memory.
import socket
import ssl


def client_context(identity=None):
    """A TLS client that takes any server certificate (the host's is self-signed) and presents
    IDENTITY.pem with IDENTITY.key when an identity is named."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    if identity:
        context.load_cert_chain(identity + ".pem", identity + ".key")
    return context


def connect(port, context=None, source="127.0.0.1", timeout=10, session=None):
    """A connection to the loopback port from the source address; plain TCP without a context."""
    raw = socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(source, 0))
    return context.wrap_socket(raw, session=session) if context else raw


def read_answer(connection):
    """The status and body of the next answer."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(65536)
        if not chunk:
            raise RuntimeError("closed before the answer")
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        chunk = connection.recv(65536)
        if not chunk:
            raise RuntimeError("closed in the answer")
        body += chunk
    return int(head.split(b" ", 2)[1]), body


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
