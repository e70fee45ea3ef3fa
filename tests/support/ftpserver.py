"""FTP server for Korvalink's tests.

Serves ROOT read-only on 127.0.0.1 to anonymous users and to the user "korva"
with password "secret"; any other login gets 530. Listens on a port the system
picks, prints "PORT <n>" on its own line on standard output once it accepts
connections, and logs to standard error.

With --no-passive it answers PASV and EPSV with 500, as servers that only
offer active mode do.

Usage: ftpserver.py ROOT FIRST_PASSIVE_PORT LAST_PASSIVE_PORT [--no-passive]
"""

import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

USER = "korva"
PASSWORD = "secret"
READ_ONLY = "elr"  # change folder, list, retrieve


class NoPassiveHandler(FTPHandler):
    def ftp_PASV(self, line):
        self.respond("500 PASV not supported.")

    def ftp_EPSV(self, line):
        self.respond("500 EPSV not supported.")


def main():
    root, first_passive, last_passive = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    no_passive = "--no-passive" in sys.argv[4:]
    logging.basicConfig(stream=sys.stderr, level=logging.WARNING)

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root, perm=READ_ONLY)
    authorizer.add_user(USER, PASSWORD, root, perm=READ_ONLY)

    handler = NoPassiveHandler if no_passive else FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = range(first_passive, last_passive + 1)
    handler.auth_failed_timeout = 0  # answer a failed login at once, not after 3 s
    handler.banner = "Korvalink test FTP server ready."

    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
