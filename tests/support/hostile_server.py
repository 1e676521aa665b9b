#!/usr/bin/python3
"""A hostile HTTPS server on 127.0.0.1 for tests of the updater against servers that attack it.

It offers HTTP/2 and HTTP/1.1 in the TLS handshake (ALPN) and plays the case that the request's
path names, in the protocol the client chose; a case of one protocol only is played by closing
the connection when the client chose the other. Each connection is logged on standard output
as one line, "connection <protocol> <path>", once its request is read (the first line is the
port, once it listens). The server ends when its standard input closes.

Cases, by path (a query "?n=N" sets a count or a size where a case takes one):
  both protocols
    /silent               reads the request and never answers
    /early-hints          "103 Early Hints" replies without end
  HTTP/1.1
    /long-header          a head whose one header line never ends, sent as fast as it goes
    /many-headers         a head of short headers without end
    /two-lengths          "Content-Length: 5" and "Content-Length: 10", and 10 bytes
    /chunked-cut          a chunked manifest without its last chunk, then the end
    /chunked              the same manifest, chunked and whole
    /trickle              a manifest whose body comes one byte every 0.2 s
    /file?path=P          the file P with its length, in pieces of 1 MiB
    /garbage              bytes that are no HTTP reply
  HTTP/2
    /hpack-bomb           one header of 4,000 bytes put in the compression table, then
                          referenced N times (100,000) in one header block
    /headers-no-end       a header block whose end never comes
    /ping-flood, /settings-flood
                          PING or SETTINGS frames without end, answered or not
    /continuation-flood   CONTINUATION frames of short headers without end
    /push-promise         a PUSH_PROMISE, then the manifest
    /bad-framing          a frame whose length runs past what a frame may hold
"""
import argparse
import os
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse

MANIFEST = b'{"version": "1.0.8", "url": "https://127.0.0.1/p.zip", "signature": "s"}'
lock = threading.Lock()


def log(protocol, path):
    with lock:
        sys.stdout.write(f"connection {protocol} {path}\n")
        sys.stdout.flush()


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
    line = data.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split(" ")
    return parts[1] if len(parts) > 1 else "/"


def split(target):
    parsed = urllib.parse.urlsplit(target)
    query = dict(urllib.parse.parse_qsl(parsed.query))
    return parsed.path, query


def hold(conn):
    """Keeps the connection open, reading whatever comes, until the client leaves."""
    while conn.recv(65536):
        pass


def serve_http1(conn, target):
    path, query = split(target)
    if path == "/silent":
        hold(conn)
    elif path == "/early-hints":
        reply = b"HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n" * 256
        while True:
            conn.sendall(reply)
    elif path == "/long-header":
        conn.sendall(b"HTTP/1.1 200 OK\r\nX-Long: ")
        while True:
            conn.sendall(b"a" * 65536)
    elif path == "/many-headers":
        conn.sendall(b"HTTP/1.1 200 OK\r\n")
        while True:
            conn.sendall(b"X-A: b\r\n" * 8192)
    elif path == "/two-lengths":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 10\r\n\r\n0123456789")
        hold(conn)
    elif path in ("/chunked", "/chunked-cut"):
        body = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        body += b"%x\r\n%s\r\n" % (len(MANIFEST), MANIFEST)
        if path == "/chunked":
            body += b"0\r\n\r\n"
        conn.sendall(body)
    elif path == "/trickle":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(MANIFEST))
        for byte in MANIFEST:
            conn.sendall(bytes([byte]))
            time.sleep(0.2)
    elif path == "/file":
        with open(query["path"], "rb") as f:
            size = os.fstat(f.fileno()).st_size
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % size)
            while True:
                piece = f.read(1 << 20)
                if not piece:
                    break
                conn.sendall(piece)
        hold(conn)
    elif path == "/garbage":
        conn.sendall(b"\x16\x03\x01 no reply of any protocol\r\n\r\n")


def frame(kind, flags, stream, payload):
    return struct.pack(">I", len(payload))[1:] + bytes([kind, flags]) + struct.pack(">I", stream) + payload


DATA, HEADERS, SETTINGS, PUSH_PROMISE, PING, CONTINUATION = 0, 1, 4, 5, 6, 9
END_STREAM, END_HEADERS, ACK = 0x1, 0x4, 0x1


def literal_with_indexing(name, value):
    """An HPACK literal header field with incremental indexing and a new name, not Huffman coded."""
    def string(text):
        return integer(len(text), 7, 0) + text
    return b"\x40" + string(name) + string(value)


def integer(value, prefix, first):
    limit = (1 << prefix) - 1
    if value < limit:
        return bytes([first | value])
    out = [first | limit]
    value -= limit
    while value >= 128:
        out.append((value % 128) + 128)
        value //= 128
    out.append(value)
    return bytes(out)


def serve_http2(conn):
    import h2.config
    import h2.connection
    import h2.events

    config = h2.config.H2Configuration(client_side=False, header_encoding="utf-8")
    h2conn = h2.connection.H2Connection(config=config)
    h2conn.initiate_connection()
    conn.sendall(h2conn.data_to_send())
    stream = None
    target = None
    while stream is None:
        data = conn.recv(65536)
        if not data:
            return
        for event in h2conn.receive_data(data):
            if isinstance(event, h2.events.RequestReceived):
                stream = event.stream_id
                target = dict(event.headers).get(":path", "/")
        conn.sendall(h2conn.data_to_send())
    log("h2", target)
    path, query = split(target)
    if path == "/silent":
        hold(conn)
    elif path == "/early-hints":
        hints = frame(HEADERS, END_HEADERS, stream, b"\x48\x03103" + literal_with_indexing(b"link", b"</style.css>; rel=preload"))
        while True:
            conn.sendall(hints * 256)
    elif path == "/hpack-bomb":
        count = int(query.get("n", 100000))
        block = b"\x88" + literal_with_indexing(b"x-bomb", b"a" * 4000)
        # Index 62 is the newest entry of the dynamic table: the big header, once a byte.
        block += b"\xbe" * count
        limit = 16384
        pieces = [block[i:i + limit] for i in range(0, len(block), limit)]
        out = frame(HEADERS, END_HEADERS if len(pieces) == 1 else 0, stream, pieces[0])
        for i, piece in enumerate(pieces[1:], 1):
            out += frame(CONTINUATION, END_HEADERS if i == len(pieces) - 1 else 0, stream, piece)
        conn.sendall(out)
        hold(conn)
    elif path == "/headers-no-end":
        conn.sendall(frame(HEADERS, 0, stream, b"\x88"))
        hold(conn)
    elif path == "/ping-flood":
        pings = frame(PING, 0, 0, b"12345678") * 4096
        while True:
            conn.sendall(pings)
    elif path == "/settings-flood":
        settings = frame(SETTINGS, 0, 0, struct.pack(">HI", 3, 100)) * 4096
        while True:
            conn.sendall(settings)
    elif path == "/continuation-flood":
        conn.sendall(frame(HEADERS, 0, stream, b"\x88"))
        more = frame(CONTINUATION, 0, stream, literal_with_indexing(b"x-a", b"b") * 64) * 64
        while True:
            conn.sendall(more)
    elif path == "/push-promise":
        promised = frame(PUSH_PROMISE, END_HEADERS, stream, struct.pack(">I", 2) + b"\x82\x87\x84\x41\x09127.0.0.1")
        body = frame(HEADERS, END_HEADERS, stream, b"\x88") + frame(DATA, END_STREAM, stream, MANIFEST)
        conn.sendall(promised + body)
        hold(conn)
    elif path == "/bad-framing":
        conn.sendall(b"\xff\xff\xff" + bytes([DATA, 0]) + struct.pack(">I", stream) + b"x" * 1024)
        hold(conn)


def handle(conn):
    try:
        conn.do_handshake()
        protocol = conn.selected_alpn_protocol() or "http/1.1"
        if protocol == "h2":
            serve_http2(conn)
            return
        target = read_request(conn)
        if target is None:
            return
        log(protocol, target)
        serve_http1(conn, target)
    except (OSError, ssl.SSLError, ValueError):
        pass
    except Exception as error:  # a case that broke is the test's business, not the server's end
        sys.stderr.write(f"hostile server: {error!r}\n")
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.set_alpn_protocols(["h2", "http/1.1"])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    while True:
        raw, _ = listener.accept()
        conn = context.wrap_socket(raw, server_side=True, do_handshake_on_connect=False)
        threading.Thread(target=handle, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
