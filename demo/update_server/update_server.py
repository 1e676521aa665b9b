#!/usr/bin/env python3
"""The demo deployment's update server: HTTPS on 127.0.0.1 with the demo test authority.

At start it builds a release into --out: a ZIP package holding the test installer, signed
with the demo key by the minisign tool, and the manifest at /pc/zudove/qz/latest.json that
names it for this build's platform. Then it serves --out until it is ended (or, with
--exit-with-stdin, until its standard input closes).

With --extra-platforms N the manifest names N platforms beside this build's, each with an
entry of its own, as a hostile server may send (100,000 make 4 MB). With --stall it plays a
hostile server instead, for tests of the program against one: it
takes every connection and never answers ("silent"), or sends a head without end, one byte a
second ("trickle").
"""
import argparse
import base64
import functools
import http.server
import json
import os
import pathlib
import platform
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
MANIFEST_PATH = "pc/zudove/qz/latest.json"


def platform_key():
    machine = platform.machine().lower()
    arch = {"amd64": "x86_64", "x86_64": "x86_64", "arm64": "aarch64", "aarch64": "aarch64"}.get(machine, machine)
    return f"{sys.platform.replace('win32', 'windows').replace('darwin', 'macos')}-{arch}"


def build_release(out, version, product, host, port, secret_key, extra_platforms=0):
    out.mkdir(parents=True, exist_ok=True)
    folder = out / "pc" / "zudove" / "qz"
    folder.mkdir(parents=True, exist_ok=True)
    package = folder / f"{product}-{version}.zip"
    with zipfile.ZipFile(package, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        info = zipfile.ZipInfo(f"{product}-{version}-setup.exe")
        info.external_attr = 0o100755 << 16  # a regular file, executable
        archive.writestr(info, (HERE / "test_installer.sh").read_bytes())
        archive.writestr("README.txt", "A test package of the demo deployment.\n")
    signature = package.with_name(package.name + ".minisig")
    subprocess.run(
        ["minisign", "-S", "-s", str(secret_key), "-m", str(package), "-x", str(signature),
         "-t", f"{product} {version} demo package"],
        check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    platforms = {
        f"other-{i}": {"url": f"https://{host}:{port}/other/{i}.zip", "signature": "s"}
        for i in range(extra_platforms)
    }
    platforms[platform_key()] = {
        "url": f"https://{host}:{port}/pc/zudove/qz/{package.name}",
        "signature": base64.b64encode(signature.read_bytes()).decode("ascii"),
    }
    manifest = {
        "version": version,
        "notes": "A demo release served on loopback.",
        "pub_date": "2024-06-01T08:00:00Z",
        "platforms": platforms,
    }
    indent = 2 if not extra_platforms else None
    (out / MANIFEST_PATH).write_text(json.dumps(manifest, indent=indent) + "\n", encoding="utf-8")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        sys.stderr.write("update server: " + (format % args) + "\n")

    def do_GET(self):
        if not self.server.stall:
            super().do_GET()
            return
        sys.stderr.write(f"update server: stalled {self.command} {self.path}\n")
        sys.stderr.flush()
        self.close_connection = True
        try:
            if self.server.stall == "silent":
                self.rfile.read()
                return
            self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Slow: ")
            while True:
                self.wfile.flush()
                time.sleep(1)
                self.wfile.write(b"a")
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", required=True, help="folder for the release files")
    parser.add_argument("--port", type=int, default=8443)
    parser.add_argument("--version", default="1.0.8")
    parser.add_argument("--product", default="varuvider")
    parser.add_argument("--key", default=str(HERE.parent / "update-key" / "demo.key"))
    parser.add_argument("--extra-platforms", type=int, default=0,
                        help="further platforms that the manifest names, each with an entry")
    parser.add_argument("--stall", choices=["silent", "trickle"],
                        help="never answer, or send a head without end a byte a second")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when standard input closes (for a test that starts the server)")
    args = parser.parse_args()

    out = pathlib.Path(args.out).resolve()
    server = Server(("127.0.0.1", args.port), functools.partial(Handler, directory=str(out)))
    server.stall = args.stall
    port = server.server_address[1]
    build_release(out, args.version, args.product, "127.0.0.1", port, args.key, args.extra_platforms)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(HERE / "tls" / "server.pem", HERE / "tls" / "server.key")
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(port, flush=True)

    if args.exit_with_stdin:
        def watch_stdin():
            sys.stdin.read()
            os._exit(0)
        threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
