#!/usr/bin/python3
"""Loopback FTP servers for the FTP layer's tests and benchmark.

  real      pyftpdlib serving --root, one user whose login and password are read from
            --credentials (two lines), so that no password stands in a process's arguments;
            --port to listen on a given port (a server started again), else a free one.
  scripted  a small server of our own whose replies the tests choose: --listing FILE is sent
            as the reply data of every LIST (bytes as they are), --behaviour one of
              normal   answer as a server does
              silent   accept connections and never answer
              droplist send half of the listing, then close data and control connections
              dropretr send half of a file, then close data and control connections
              dropretronce  the first RETR as dropretr, every later one whole
              dropretrtwice the first two RETRs as dropretr, every later one whole
              random   files sent with STOR are kept (in memory) and served by RETR,
                       SIZE, RNFR/RNTO and DELE; about one transfer in three breaks at a
                       random byte (seeded, so a run repeats): both connections closed
              shortstor  files kept as for random, nothing breaks; every second STOR keeps
                       only the first half of what arrived and still answers 226
              randommlst, shortstormlst  random and shortstor of a server whose FEAT offers
                       MLST, which tells size and time of the files kept
              silentlist  answer the log-in, then never answer LIST (nor send its data)
              endlesslist  the reply of LIST is entry lines without end (up to 1 GiB)
              endlessjunk  the reply of LIST is lines that are no entries, without end (1 GiB)
              longretr  SIZE and the answer to RETR name 1000 bytes; RETR sends up to 1 GiB
              overretr  SIZE and the answer to RETR name 1000 bytes; RETR sends 5000 and
                       says it is done
              shortretr  SIZE names 100000 bytes; RETR sends 1000 and says it is done
              tls      answer AUTH TLS with 234 and show the certificate of --cert (a PEM
                       with its key); nothing is served after the handshake
              stallstor  STOR opens its data connection with the smallest receive buffer,
                       reads nothing for a second and a half, then closes it unread and
                       answers 426 (what was sent sat in the socket buffers all along)
Both listen on 127.0.0.1 and print "PORT <n>" on the first line of output.
  --delay-ms N  a slow link: every reply, and the first byte sent on every data connection,
            goes N milliseconds late (each connection on a thread of its own, so that the
            waits of one hold up no other).
  --unlistable FOLDER  (real, repeatable) LIST of that folder below --root is refused (550),
            as a folder the user may enter but not read.
  --break-stor NAME  (real, repeatable) an upload into a file whose name begins with NAME
            breaks after its first kilobyte: both connections are closed, as a server that
            goes away, and what arrived stays under the name it was sent to.
  --intrude LOG  (real) every first, third, fifth ... active-mode data connection is raced by
            an intruder: before the server connects to the port the client announced, a
            client bound to 127.0.0.2 connects there, sends a listing line of its own
            ("planted.txt") and reads whatever it is sent; LOG gets one line per intrusion,
            "intruded <port>", and one per intruder's end, "got <bytes>".
"""
import argparse
import os
import socket
import ssl
import sys
import random
import threading
import time


def run_real(args):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    logging.basicConfig(level=logging.CRITICAL)
    with open(args.credentials, encoding="utf-8") as f:
        login, password = f.read().split("\n")[:2]
    os.remove(args.credentials)
    authorizer = DummyAuthorizer()
    authorizer.add_user(login, password, args.root, perm="elradfmwMT")
    for folder in args.unlistable or []:
        authorizer.override_perm(login, os.path.join(args.root, folder), perm="eradfmwMT")
    handler = FTPHandler
    breaks = args.break_stor or []
    if breaks:
        from pyftpdlib.handlers import DTPHandler

        class BreakingDTP(DTPHandler):
            def handle_read(self):
                DTPHandler.handle_read(self)
                name = os.path.basename(getattr(self.file_obj, "name", "") or "")
                if self.receive and self.tot_bytes_received > 1024 and any(name.startswith(b) for b in breaks):
                    self.cmd_channel.close()

            handle_read_event = handle_read  # the loop calls this name, bound to the base's own

        class BreakingHandler(FTPHandler):
            dtp_handler = BreakingDTP

        handler = BreakingHandler
    if args.intrude:
        intrusions = {"count": 0}
        log_lock = threading.Lock()

        def log(line):
            with log_lock:
                with open(args.intrude, "a", encoding="utf-8") as f:
                    f.write(line + "\n")

        def intruder_reads(sock):
            got = 0
            try:
                sock.settimeout(10)
                while True:
                    chunk = sock.recv(65536)
                    if not chunk:
                        break
                    got += len(chunk)
            except OSError:
                pass
            finally:
                sock.close()
            log("got %d" % got)

        base = handler

        class IntrudedHandler(base):
            def _make_eport(self, ip, port):
                intrusions["count"] += 1
                if intrusions["count"] % 2 == 1:
                    try:
                        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                        sock.bind(("127.0.0.2", 0))
                        sock.connect((ip, port))
                        sock.sendall(b"-rw-r--r-- 1 o g 7 Jan 5 2009 planted.txt\r\n")
                        log("intruded %d" % port)
                        threading.Thread(target=intruder_reads, args=(sock,), daemon=True).start()
                    except OSError as err:
                        log("intrusion failed: %s" % err)
                base._make_eport(self, ip, port)

        handler = IntrudedHandler
    delay = args.delay_ms / 1000.0
    if delay > 0:
        from pyftpdlib.handlers import DTPHandler

        class SlowDTP(DTPHandler):
            def _first_byte_late(self):
                if not getattr(self, "_delayed", False):
                    self._delayed = True
                    time.sleep(delay)

            def push(self, data):
                self._first_byte_late()
                DTPHandler.push(self, data)

            def push_with_producer(self, producer):
                self._first_byte_late()
                DTPHandler.push_with_producer(self, producer)

        slow_base = handler

        class SlowHandler(slow_base):
            dtp_handler = SlowDTP

            def respond(self, resp, logfun=None):
                time.sleep(delay)
                if logfun is None:
                    FTPHandler.respond(self, resp)
                else:
                    FTPHandler.respond(self, resp, logfun)

        handler = SlowHandler
    handler.authorizer = authorizer
    handler.banner = "loopback test server"
    handler.permit_foreign_addresses = False
    # Names travel as bytes: a name that is not UTF-8 reaches the disk unchanged.
    handler.unicode_errors = "surrogateescape"
    if delay > 0:
        from pyftpdlib.servers import ThreadedFTPServer
        server = ThreadedFTPServer(("127.0.0.1", args.port), handler)
    else:
        server = FTPServer(("127.0.0.1", args.port), handler)
    server.max_cons = 256
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


class Scripted:
    def __init__(self, args):
        self.mlst = args.behaviour.endswith("mlst")
        self.behaviour = args.behaviour[:-4] if self.mlst else args.behaviour
        self.listing = b""
        if args.listing:
            with open(args.listing, "rb") as f:
                self.listing = f.read()
        self.file_data = b"x" * 100000
        self.cert = args.cert
        self.lock = threading.Lock()
        self.files = {}
        self.retr_count = 0
        self.stor_count = 0
        self.random = random.Random(48)
        self.delay = args.delay_ms / 1000.0

    def breaks(self):
        with self.lock:
            if self.behaviour in ("dropretronce", "dropretrtwice"):
                self.retr_count += 1
                return self.retr_count <= (1 if self.behaviour == "dropretronce" else 2)
            return self.behaviour == "random" and self.random.random() < 0.34

    def cut(self, size):
        with self.lock:
            return self.random.randint(0, max(size - 1, 0))

    def serve(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        print("PORT %d" % listener.getsockname()[1], flush=True)
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=self.session, args=(conn,), daemon=True).start()

    def session(self, conn):
        if self.behaviour == "silent":
            try:
                while conn.recv(4096):
                    pass
            except OSError:
                pass
            return
        out = conn.makefile("wb")
        inp = conn.makefile("rb")
        passive = None
        cwd = "/"
        rename_from = None

        def path_of(name):
            if name.startswith("/"):
                return name
            return cwd.rstrip("/") + "/" + name

        def reply(text):
            if self.delay > 0:
                time.sleep(self.delay)
            out.write(text.encode("utf-8", "surrogateescape") + b"\r\n")
            out.flush()

        def data_connection():
            nonlocal passive
            if passive is None:
                return None
            d, _ = passive.accept()
            passive.close()
            passive = None
            if self.delay > 0:
                time.sleep(self.delay)  # the first byte of the data connection comes late
            return d

        reply("220 scripted test server")
        try:
            for raw in inp:
                line = raw.rstrip(b"\r\n").decode("utf-8", "surrogateescape")
                verb = line.split(" ", 1)[0].upper()
                if verb == "AUTH" and self.behaviour == "tls":
                    reply("234 AUTH TLS successful.")
                    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                    context.load_cert_chain(self.cert)
                    # The client refuses the certificate: the handshake fails and the session ends.
                    context.wrap_socket(conn, server_side=True).close()
                    return
                elif verb == "USER":
                    reply("331 password please")
                elif verb == "PASS":
                    reply("230 logged in")
                elif verb == "PWD":
                    reply('257 "/" is the current folder')
                elif verb == "CWD" and self.behaviour in ("random", "shortstor"):
                    cwd = line.split(" ", 1)[1] if " " in line else "/"
                    reply("250 ok")
                elif verb == "FEAT" and self.mlst:
                    # Lines of one answer in one write: no wait for the peer's acknowledgement between them.
                    reply("211-Features:\r\n MLST type*;size*;modify*;\r\n SIZE\r\n211 End")
                elif self.behaviour in ("random", "shortstor") and verb in ("SIZE", "DELE", "RNFR", "RNTO", "STOR", "RETR") or (self.mlst and verb == "MLST"):
                    name = path_of(line.split(" ", 1)[1] if " " in line else "")
                    if verb == "MLST":
                        with self.lock:
                            known = name in self.files
                            size = len(self.files.get(name, b""))
                        if known:
                            reply("250-Listing %s\r\n type=file;size=%d;modify=20200102030405; %s\r\n250 End" % (name, size, name))
                        else:
                            reply("550 no such file")
                    elif verb == "SIZE":
                        with self.lock:
                            known = name in self.files
                            size = len(self.files.get(name, b""))
                        reply("213 %d" % size if known else "550 no such file")
                    elif verb == "DELE":
                        with self.lock:
                            known = self.files.pop(name, None) is not None
                        reply("250 deleted" if known else "550 no such file")
                    elif verb == "RNFR":
                        rename_from = name
                        reply("350 ready")
                    elif verb == "RNTO":
                        with self.lock:
                            if rename_from in self.files:
                                self.files[name] = self.files.pop(rename_from)
                                reply("250 renamed")
                            else:
                                reply("550 no such file")
                        rename_from = None
                    elif verb == "RETR":
                        with self.lock:
                            data = self.files.get(name)
                        if data is None:
                            reply("550 no such file")
                            continue
                        reply("150 here it comes")
                        d = data_connection()
                        if self.breaks():
                            d.sendall(data[: self.cut(len(data))])
                            d.close()
                            conn.close()
                            return
                        d.sendall(data)
                        d.close()
                        reply("226 done")
                    else:  # STOR
                        reply("150 send it")
                        d = data_connection()
                        received = bytearray()
                        limit = self.cut(1 << 20) if self.breaks() else -1
                        while True:
                            chunk = d.recv(65536)
                            if not chunk:
                                break
                            received += chunk
                            if 0 <= limit <= len(received):
                                # What arrived stays, as a real server keeps a broken upload.
                                with self.lock:
                                    self.files[name] = bytes(received)
                                d.close()
                                conn.close()
                                return
                        d.close()
                        with self.lock:
                            self.stor_count += 1
                            if self.behaviour == "shortstor" and self.stor_count % 2 == 0:
                                received = received[: len(received) // 2]
                            self.files[name] = bytes(received)
                        reply("226 stored")
                elif verb in ("CWD", "TYPE", "NOOP", "MODE", "STRU"):
                    reply("250 ok" if verb == "CWD" else "200 ok")
                elif verb == "SYST":
                    reply("215 UNIX Type: L8")
                elif verb == "STOR" and self.behaviour == "stallstor":
                    reply("150 send it")
                    d = data_connection()
                    time.sleep(1.5)
                    d.close()
                    reply("426 Connection closed; transfer aborted.")
                elif verb == "EPSV" or verb == "PASV":
                    passive = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                    if self.behaviour == "stallstor":
                        passive.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
                    passive.bind(("127.0.0.1", 0))
                    passive.listen(1)
                    port = passive.getsockname()[1]
                    if verb == "EPSV":
                        reply("229 Entering Extended Passive Mode (|||%d|)" % port)
                    else:
                        reply("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
                elif verb == "SIZE":
                    reply("213 %d" % (1000 if self.behaviour in ("longretr", "overretr") else len(self.file_data)))
                elif verb == "LIST" and self.behaviour == "silentlist":
                    while conn.recv(4096):
                        pass
                    return
                elif verb == "LIST" and self.behaviour in ("endlesslist", "endlessjunk"):
                    reply("150 here it comes")
                    d = data_connection()
                    line = (b"-rw-r--r-- 1 o g 100 Jan 5 2009 f%010d\r\n" if self.behaviour == "endlesslist"
                            else b"%010d " + b"j" * 100 + b"\r\n")
                    sent = 0
                    block = 0
                    try:
                        while sent < (1 << 30):
                            chunk = b"".join(line % (block * 512 + i) for i in range(512))
                            d.sendall(chunk)
                            sent += len(chunk)
                            block += 1
                        d.close()
                        reply("226 done")
                    except OSError:
                        return
                elif verb == "RETR" and self.behaviour == "longretr":
                    reply("150 Opening BINARY mode data connection for file (1000 bytes)")
                    d = data_connection()
                    chunk = b"y" * 65536
                    try:
                        for _ in range((1 << 30) // len(chunk)):
                            d.sendall(chunk)
                        d.close()
                        reply("226 done")
                    except OSError:
                        return
                elif verb == "RETR" and self.behaviour == "overretr":
                    reply("150 Opening BINARY mode data connection for file (1000 bytes)")
                    d = data_connection()
                    d.sendall(b"y" * 5000)
                    d.close()
                    reply("226 done")
                elif verb == "RETR" and self.behaviour == "shortretr":
                    reply("150 here it comes")
                    d = data_connection()
                    d.sendall(self.file_data[:1000])
                    d.close()
                    reply("226 done")
                elif verb in ("LIST", "RETR"):
                    payload = self.listing if verb == "LIST" else self.file_data
                    reply("150 here it comes")
                    d = data_connection()
                    if d is None:
                        reply("425 no data connection")
                        continue
                    drop = self.behaviour in ("droplist", "dropretr") and verb == self.behaviour[4:].upper()
                    if verb == "RETR" and self.behaviour in ("dropretronce", "dropretrtwice"):
                        drop = self.breaks()
                    if drop:
                        d.sendall(payload[: len(payload) // 2])
                        d.close()
                        conn.close()
                        return
                    d.sendall(payload)
                    d.close()
                    reply("226 done")
                elif verb == "QUIT":
                    reply("221 bye")
                    break
                else:
                    reply("502 not implemented")
        except OSError:
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["real", "scripted"])
    parser.add_argument("--root")
    parser.add_argument("--credentials")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--listing")
    parser.add_argument("--behaviour", default="normal")
    parser.add_argument("--cert")
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--unlistable", action="append")
    parser.add_argument("--break-stor", action="append")
    parser.add_argument("--intrude")
    args = parser.parse_args()
    if args.mode == "real":
        run_real(args)
    else:
        Scripted(args).serve()


if __name__ == "__main__":
    sys.exit(main())
