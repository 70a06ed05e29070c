#!/usr/bin/env python3
"""A local HTTPS server for the update tests.

Answers every request from a routes file that the test rewrites between
cases (read again for each request), keyed by "host/path?query":
  {"status": 200, "headers": {"name": "value"}, "body": "text",
   "body_file": "/path", "chunks": ["a", "b"], "length": "abc" | null,
   "delay": 1.0}
"length" replaces the Content-Length header (null leaves it out and closes
the connection after the body). A request without a route is answered 404.
Every request is logged as one JSON line: method, host, target, headers and,
when --watch names a file, that file's size at the moment the request came
(the test points it at the client's standard error).
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--watch")
    options = parser.parse_args()
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            host = (self.headers.get("Host") or "").split(":")[0]
            entry = {"method": "GET", "host": host, "target": self.path,
                     "headers": {k.lower(): v for k, v in self.headers.items()}}
            if options.watch:
                try:
                    entry["watched_bytes"] = os.path.getsize(options.watch)
                except OSError:
                    entry["watched_bytes"] = 0
            with log_lock:
                with open(options.log, "a") as log:
                    log.write(json.dumps(entry) + "\n")
            with open(options.routes) as f:
                routes = json.load(f)
            route = routes.get(host + self.path, {"status": 404, "body": "not found"})
            if route.get("delay"):
                time.sleep(route["delay"])
            if "body_file" in route:
                with open(route["body_file"], "rb") as f:
                    chunks = [f.read()]
            elif "chunks" in route:
                chunks = [c.encode("latin-1") for c in route["chunks"]]
            else:
                chunks = [route.get("body", "").encode("utf-8")]
            total = sum(len(c) for c in chunks)
            self.send_response(route.get("status", 200))
            for name, value in route.get("headers", {}).items():
                self.send_header(name, value)
            if "length" in route:
                if route["length"] is not None:
                    self.send_header("Content-Length", route["length"])
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(total))
            self.end_headers()
            for chunk in chunks:
                self.wfile.write(chunk)
                self.wfile.flush()
                if len(chunks) > 1:
                    time.sleep(0.05)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(options.port_file + ".part", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(options.port_file + ".part", options.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
