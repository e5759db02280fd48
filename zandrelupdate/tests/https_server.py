#!/usr/bin/env python3
"""Test server for the updater: serves a folder over HTTPS on 127.0.0.1 (any free port).

    https_server.py FOLDER CERT KEY PORTFILE

Writes the port to PORTFILE once it listens. A file beside which a file of the same name plus
".truncate" lies is answered with its full length, but only half of it is sent before the
connection is closed.
"""
import http.server
import os
import ssl
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _truncated_file(self):
        path = self.translate_path(self.path)
        return path if os.path.isfile(path + ".truncate") else None

    def _send_head_of(self, path):
        self.send_response(200)
        self.send_header("Content-Length", str(os.stat(path).st_size))
        self.send_header("Last-Modified", self.date_time_string(int(os.stat(path).st_mtime)))
        self.end_headers()

    def do_GET(self):
        path = self._truncated_file()
        if not path:
            return super().do_GET()
        with open(path, "rb") as f:
            data = f.read()
        self._send_head_of(path)
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        self.close_connection = True

    def do_HEAD(self):
        path = self._truncated_file()
        if not path:
            return super().do_HEAD()
        self._send_head_of(path)


def main():
    folder, cert, key, portfile = sys.argv[1:5]
    handler = lambda *a, **k: Handler(*a, directory=folder, **k)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    tmp = portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
