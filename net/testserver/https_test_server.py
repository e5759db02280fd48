#!/usr/bin/env python3
"""Loopback HTTPS server for the tests of the HTTPS downloads: serves a folder on 127.0.0.1
(any free port) and misbehaves where the test asks it to.

    https_test_server.py FOLDER CERT KEY PORTFILE [--behaviour normal|silent]

Writes the port to PORTFILE once it listens.

  normal  serves FOLDER. A file beside which a file of the same name with one of these
          endings lies is answered as that file says:
            .truncate  the file's full length announced, only half of it sent, then the
                       connection is closed
            .flood     one line "<bytes> <framing>": a GET sends <bytes> bytes of filler in
                       place of the file (HEAD still answers with the file's own size and
                       time), framed as
                         close    no length announced, the end of the connection ends it
                         length   "Content-Length: <bytes>"
                         chunked  chunks of 64 KiB
                       the sending stops early when the client goes away
            .stall     the file's headers are sent, then nothing more (the connection stays
                       open)
  silent  accepts connections and never answers (no TLS handshake either)
"""
import argparse
import http.server
import os
import socket
import ssl
import threading
import time

BLOCK = b"z" * 65536


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _script(self, ending):
        path = self.translate_path(self.path)
        return path if os.path.isfile(path) and os.path.isfile(path + ending) else None

    def _send_head_of(self, path, length=None):
        self.send_response(200)
        self.send_header("Content-Length", str(os.stat(path).st_size if length is None else length))
        self.send_header("Last-Modified", self.date_time_string(int(os.stat(path).st_mtime)))
        self.end_headers()

    def _flood(self, path):
        with open(path + ".flood") as f:
            total, framing = f.read().split()[:2]
        total = int(total)
        self.send_response(200)
        self.send_header("Last-Modified", self.date_time_string(int(os.stat(path).st_mtime)))
        if framing == "length":
            self.send_header("Content-Length", str(total))
        elif framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        sent = 0
        try:
            while sent < total:
                block = BLOCK[: min(len(BLOCK), total - sent)]
                if framing == "chunked":
                    self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
                else:
                    self.wfile.write(block)
                sent += len(block)
            if framing == "chunked":
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except (OSError, ssl.SSLError):
            pass  # the client stopped reading: what the tests want of it

    def do_GET(self):
        path = self._script(".flood")
        if path:
            return self._flood(path)
        path = self._script(".stall")
        if path:
            self._send_head_of(path)
            self.wfile.flush()
            time.sleep(3600)
            return None
        path = self._script(".truncate")
        if not path:
            return super().do_GET()
        with open(path, "rb") as f:
            data = f.read()
        self._send_head_of(path)
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        self.close_connection = True
        return None

    def do_HEAD(self):
        path = self._script(".truncate") or self._script(".flood") or self._script(".stall")
        if not path:
            return super().do_HEAD()
        self._send_head_of(path)
        return None


def write_port(portfile, port):
    tmp = portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, portfile)


def run_silent(portfile):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    write_port(portfile, listener.getsockname()[1])
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)  # kept open, never read from nor written to


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("cert")
    parser.add_argument("key")
    parser.add_argument("portfile")
    parser.add_argument("--behaviour", default="normal", choices=["normal", "silent"])
    args = parser.parse_args()
    if args.behaviour == "silent":
        return run_silent(args.portfile)
    handler = lambda *a, **k: Handler(*a, directory=args.folder, **k)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    write_port(args.portfile, server.server_address[1])
    server.serve_forever()
    return None


if __name__ == "__main__":
    main()
