#!/usr/bin/env python3
"""A scripted HTTP(S) server on 127.0.0.1 for the online tests and the end-to-end run.

usage: loopback_server.py --script SCRIPT.json --log LOG [--tls-dir DIR]

Prints "PORT <n>" on its first line once it listens. With --tls-dir it serves HTTPS with a
self-signed certificate for 127.0.0.1 that it makes there (cert.pem, key.pem) unless present.

The script maps request paths to replies:
  {"routes": {"/scores": REPLY or [REPLY, ...], "/banner/link?game=...": REPLY},
   "default": REPLY}
A route is looked up by the whole path with its query first, then by the path alone. A list
answers successive requests in turn and repeats its last entry; a changed script starts over. A REPLY holds:
  status (200), type (content type; none when null), body (text), body_hex, size (that many
  bytes of a pattern), delay (seconds before the reply), trickle (seconds over which the body is
  dribbled out), claim (Content-Length to announce in place of the true one; the connection is
  closed after the body), no_length (send no Content-Length), location (a Location header),
  drop (close the connection without any reply).
The script file is read again for every request, so a test may change it between requests.

Every request is logged as one line: METHOD, PATH, headers and body, tab-separated, the last
two in hex."""

import argparse
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

_log_lock = threading.Lock()
_counts_lock = threading.Lock()
_counts = {}


def make_certificate(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        if isinstance(self.request, ssl.SSLSocket):
            self.request.do_handshake()
        super().setup()

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        headers = "".join("%s: %s\r\n" % (k, v) for k, v in self.headers.items())
        with _log_lock:
            with open(self.server.log_path, "a") as log:
                log.write("%s\t%s\t%s\t%s\n" % (self.command, self.path,
                                                headers.encode().hex(), body.hex()))
                log.flush()
        reply = self.pick_reply()
        if reply.get("drop"):
            self.close_connection = True
            return
        if reply.get("delay"):
            time.sleep(float(reply["delay"]))
        if "body_hex" in reply:
            payload = bytes.fromhex(reply["body_hex"])
        elif "size" in reply:
            pattern = b"0123456789abcdef"
            count = int(reply["size"])
            payload = (pattern * (count // len(pattern) + 1))[:count]
        else:
            payload = reply.get("body", "").encode()
        self.send_response(int(reply.get("status", 200)))
        if reply.get("type", "text/plain") is not None:
            self.send_header("Content-Type", reply.get("type", "text/plain"))
        if reply.get("location"):
            self.send_header("Location", reply["location"])
        if not reply.get("no_length"):
            self.send_header("Content-Length", str(reply.get("claim", len(payload))))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        trickle = float(reply.get("trickle", 0))
        try:
            if trickle > 0 and payload:
                pieces = 20
                step = max(1, len(payload) // pieces)
                for at in range(0, len(payload), step):
                    self.wfile.write(payload[at:at + step])
                    self.wfile.flush()
                    time.sleep(trickle / pieces)
            else:
                self.wfile.write(payload)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def pick_reply(self):
        with open(self.server.script_path) as f:
            text = f.read()
        script = json.loads(text)
        routes = script.get("routes", {})
        key = self.path if self.path in routes else self.path.split("?")[0]
        replies = routes.get(key, script.get("default", {"status": 404, "body": "not found"}))
        if isinstance(replies, list):
            # A new script starts its lists afresh.
            with _counts_lock:
                index = _counts.get((text, key), 0)
                _counts[(text, key)] = index + 1
            return replies[min(index, len(replies) - 1)]
        return replies

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, tls_context):
        super().__init__(address, Handler)
        self.tls_context = tls_context

    def get_request(self):
        connection, address = self.socket.accept()
        if self.tls_context is not None:
            # The handshake runs on the handler's thread, so a client that refuses the
            # certificate blocks nobody.
            connection = self.tls_context.wrap_socket(connection, server_side=True,
                                                      do_handshake_on_connect=False)
        return connection, address

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--tls-dir")
    args = parser.parse_args()
    context = None
    if args.tls_dir:
        cert, key = make_certificate(args.tls_dir)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
    server = Server(("127.0.0.1", 0), context)
    server.script_path = args.script
    server.log_path = args.log
    open(args.log, "a").close()
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.05)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
