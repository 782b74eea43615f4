#!/usr/bin/env python3
"""An FTP server on 127.0.0.1 for the update tests: serves ROOT to one account, read-only.

Listens on a free port and prints that port as its first line, then serves until it is killed.
--rate N limits downloads to about N bytes a second, so a test can act while a transfer runs.
"""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("root")
    p.add_argument("--user", default="tarnix-update@ornwerks.example")
    p.add_argument("--password", default="tolbrick2468")
    p.add_argument("--rate", type=int, default=0)
    a = p.parse_args()

    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.root, perm="elr")
    handler = FTPHandler
    handler.authorizer = auth
    if a.rate > 0:
        dtp = ThrottledDTPHandler
        dtp.write_limit = a.rate
        handler.dtp_handler = dtp
    import logging
    logging.basicConfig(level=logging.ERROR)
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
