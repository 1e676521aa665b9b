#!/usr/bin/env python3
"""The demo portal: a few static pages that use the portal's conventions, on loopback only.

usage: server.py [port] [root]   (default 8001 and the demo pages; binds 127.0.0.1)
"""
import http.server
import os
import sys
import urllib.parse

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "www")


class PortalHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".php": "text/html; charset=utf-8", ".html": "text/html; charset=utf-8"}

    root = ROOT

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=self.root, **kwargs)

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        # The login callbacks have no file extension on the real portal.
        if path in ("/login/qqcallback", "/login/weibocallback"):
            self.path = path + ".html"
        super().do_GET()

    def log_message(self, fmt, *args):
        sys.stderr.write("portal: " + (fmt % args) + "\n")


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 8001
    if len(sys.argv) > 2:
        PortalHandler.root = os.path.abspath(sys.argv[2])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), PortalHandler)
    print(f"portal on http://localhost:{port}/pc.php", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
