#!/usr/bin/env python3
"""An FTP server on 127.0.0.1 for the update tests: serves ROOT to one account, read-only.

Listens on a free port and prints that port as its first line, then serves until it is killed.
--rate N limits downloads to about N bytes a second, so a test can act while a transfer runs.
--no-size answers SIZE with 502 (not implemented), as some servers do.
--truncate N sends at most the first N bytes of a file and then ends the transfer as if it were whole,
as a server with a damaged copy or a proxy that breaks off quietly does.

Hostile servers, each bounded in time so that a client that never stops them ends anyway:
--endless NAME sends the file NAME over and over without end (for at most --endless-seconds, default
30, then ends the transfer) and answers SIZE for it with 502, as a server that cannot know a size.
--stated-size NAME=N answers SIZE for NAME with N, whatever it holds (a huge size for a small file).
--lifetime S ends the server after S seconds (default 600).
"""
import argparse
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


class Truncated:
    """A file read up to a limit; the rest of it is never sent."""

    def __init__(self, f, limit):
        self._f = f
        self._left = limit
        self.name = f.name

    def read(self, n=-1):
        if n < 0 or n > self._left:
            n = self._left
        data = self._f.read(n)
        self._left -= len(data)
        return data

    @property
    def closed(self):
        return self._f.closed

    def close(self):
        self._f.close()


class Endless:
    """A file sent again and again from its start, until the time is up."""

    def __init__(self, f, seconds):
        self._f = f
        self._data = f.read() or b"x"
        self._end = time.monotonic() + seconds
        self._at = 0
        self.name = f.name

    def read(self, n=-1):
        if time.monotonic() > self._end:
            return b""
        if n < 0:
            n = 65536
        out = bytearray()
        while len(out) < n:
            piece = self._data[self._at:self._at + n - len(out)]
            out += piece
            self._at = (self._at + len(piece)) % len(self._data)
        return bytes(out)

    @property
    def closed(self):
        return self._f.closed

    def close(self):
        self._f.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("root")
    p.add_argument("--user", default="tarnix-update@ornwerks.example")
    p.add_argument("--password", default="tolbrick2468")
    p.add_argument("--rate", type=int, default=0)
    p.add_argument("--no-size", action="store_true")
    p.add_argument("--truncate", type=int, default=-1)
    p.add_argument("--endless", default="")
    p.add_argument("--endless-seconds", type=float, default=30)
    p.add_argument("--stated-size", default="")
    p.add_argument("--lifetime", type=float, default=600)
    a = p.parse_args()

    stated_name, _, stated = a.stated_size.partition("=")

    def is_endless(path):
        return a.endless and path.rstrip("/").split("/")[-1] == a.endless

    class Filesystem(AbstractedFS):
        def open(self, filename, mode):
            f = super().open(filename, mode)
            if is_endless(filename) and "r" in mode:
                return Endless(f, a.endless_seconds)
            if a.truncate >= 0 and "r" in mode:
                return Truncated(f, a.truncate)
            return f

    class Handler(FTPHandler):
        abstracted_fs = Filesystem
        # The file is sent through read(), so that a truncated or endless one is what is sent.
        use_sendfile = a.truncate < 0 and not a.endless

        def ftp_SIZE(self, path):
            if a.no_size or is_endless(path):
                self.respond("502 Command not implemented.")
                return
            if stated and path.rstrip("/").split("/")[-1] == stated_name:
                self.respond("213 %d" % int(stated))
                return
            super().ftp_SIZE(path)

    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.root, perm="elr")
    Handler.authorizer = auth
    if a.rate > 0:
        dtp = ThrottledDTPHandler
        dtp.write_limit = a.rate
        Handler.dtp_handler = dtp
    import logging
    logging.basicConfig(level=logging.ERROR)
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.address[1], flush=True)
    sys.stdout.close()
    # However the client behaves, the server does not outlive its time.
    threading.Timer(a.lifetime, lambda: __import__("os")._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
