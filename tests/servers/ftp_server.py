#!/usr/bin/env python3
"""An FTP server on 127.0.0.1 for the update tests: serves ROOT to one account, read-only.

Listens on a free port and prints that port as its first line, then serves until it is killed.
--rate N limits downloads to about N bytes a second, so a test can act while a transfer runs.
--no-size answers SIZE with 502 (not implemented), as some servers do.
--truncate N sends at most the first N bytes of a file and then ends the transfer as if it were whole,
as a server with a damaged copy or a proxy that breaks off quietly does.
"""
import argparse
import sys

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


def main():
    p = argparse.ArgumentParser()
    p.add_argument("root")
    p.add_argument("--user", default="tarnix-update@ornwerks.example")
    p.add_argument("--password", default="tolbrick2468")
    p.add_argument("--rate", type=int, default=0)
    p.add_argument("--no-size", action="store_true")
    p.add_argument("--truncate", type=int, default=-1)
    a = p.parse_args()

    class Filesystem(AbstractedFS):
        def open(self, filename, mode):
            f = super().open(filename, mode)
            if a.truncate >= 0 and "r" in mode:
                return Truncated(f, a.truncate)
            return f

    class Handler(FTPHandler):
        abstracted_fs = Filesystem
        # The file is sent through read(), so that a truncated one stops where it should.
        use_sendfile = a.truncate < 0

        def ftp_SIZE(self, path):
            if a.no_size:
                self.respond("502 Command not implemented.")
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
    server.serve_forever()


if __name__ == "__main__":
    main()
