#!/usr/bin/env python3
"""A scripted HTTPS (or, with --plain, HTTP) server on 127.0.0.1 for the updater's tests.

Routes come from a JSON file that is read again on every request, so a test changes the
answers without restarting the server. Each route is {"status": 200, "body_file": path or
"body": text, "headers": {...}, "content_length": "auto" | "none" | text, "truncate_at": n},
or a stalled one: {"stall": "silent"} never answers; {"stall": "head", "every": s} sends a
head without end, one byte every s seconds; {"stall": "body", "every": s} sends the head and
then the body one byte every s seconds.
Every request is appended to the log file as one JSON line (path and headers). The chosen
port is printed on the first line of standard output.
"""
import argparse
import http.server
import json
import os
import socketserver
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        with open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        try:
            with open(self.server.routes_path, encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path)
        if route is None:
            route = {"status": 404, "body": "not found"}
        if "stall" in route:
            self.stall(route)
            return
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode("utf-8")
        self.send_response_only(route.get("status", 200))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        length = route.get("content_length", "auto")
        if length == "auto":
            self.send_header("Content-Length", str(len(body)))
        elif length != "none":
            self.send_header("Content-Length", length)
        # Without a length the end of the body is the end of the connection.
        self.send_header("Connection", "close")
        self.end_headers()
        if "truncate_at" in route:
            body = body[: route["truncate_at"]]
        view = memoryview(body)
        for start in range(0, len(view), 1 << 20):
            self.wfile.write(view[start : start + (1 << 20)])
        self.wfile.flush()
        self.close_connection = True


    def stall(self, route):
        """Holds the connection until the client leaves, with as little progress as asked."""
        self.close_connection = True
        every = route.get("every", 1.0)
        try:
            if route["stall"] == "silent":
                self.rfile.read()
                return
            if route["stall"] == "head":
                self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Slow: ")
                while True:
                    self.wfile.flush()
                    time.sleep(every)
                    self.wfile.write(b"a")
            body = route.get("body", "").encode("utf-8")
            self.send_response_only(route.get("status", 200))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for byte in body:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(every)
        except OSError:
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that hangs up early (a refused or oversized body) is part of the tests.
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--plain", action="store_true", help="plain HTTP, for tests of what lies above TLS")
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.routes_path = args.routes
    server.log_path = args.log
    if not args.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    # The server ends when its parent, the test, closes standard input.
    import threading

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
