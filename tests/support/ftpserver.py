"""FTP server for Korvalink's tests.

Serves ROOT read-only on 127.0.0.1 to anonymous users and to the user "korva"
with password "secret"; any other login gets 530. Names that are not UTF-8 are
taken by their bytes. Listens on a port the system
picks, prints "PORT <n>" on its own line on standard output once it accepts
connections, and logs to standard error.

With --no-passive it answers PASV and EPSV with 500, as servers that only
offer active mode do. With --no-cwd it answers every CWD with 550, as servers
that let files be fetched by their whole path but no folder be entered do;
with --no-rest it answers REST with 502, so no transfer can start midway.
With --commands FILE it appends every command it receives to FILE, one a
line, the argument of PASS hidden.

Usage: ftpserver.py ROOT FIRST_PASSIVE_PORT LAST_PASSIVE_PORT [--no-passive] [--no-cwd] [--no-rest]
       [--commands FILE]
"""

import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

USER = "korva"
PASSWORD = "secret"
READ_ONLY = "elr"  # change folder, list, retrieve


class QuirkyHandler(FTPHandler):
    no_passive = False
    no_cwd = False
    no_rest = False
    commands_file = None

    def pre_process_command(self, line, cmd, arg):
        if self.commands_file:
            with open(self.commands_file, "a", errors="surrogateescape") as log:
                log.write(("PASS ******" if cmd == "PASS" else line) + "\n")
        return FTPHandler.pre_process_command(self, line, cmd, arg)

    def ftp_PASV(self, line):
        if self.no_passive:
            self.respond("500 PASV not supported.")
        else:
            FTPHandler.ftp_PASV(self, line)

    def ftp_EPSV(self, line):
        if self.no_passive:
            self.respond("500 EPSV not supported.")
        else:
            FTPHandler.ftp_EPSV(self, line)

    def ftp_REST(self, line):
        if self.no_rest:
            self.respond("502 REST not implemented.")
        else:
            FTPHandler.ftp_REST(self, line)

    def ftp_CWD(self, path):
        if self.no_cwd:
            self.respond("550 No folder can be entered here.")
        else:
            return FTPHandler.ftp_CWD(self, path)


def main():
    root, first_passive, last_passive = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    options = sys.argv[4:]
    logging.basicConfig(stream=sys.stderr, level=logging.WARNING)

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root, perm=READ_ONLY)
    authorizer.add_user(USER, PASSWORD, root, perm=READ_ONLY)

    handler = QuirkyHandler
    handler.no_passive = "--no-passive" in options
    handler.no_cwd = "--no-cwd" in options
    handler.no_rest = "--no-rest" in options
    if "--commands" in options:
        handler.commands_file = options[options.index("--commands") + 1]
    handler.authorizer = authorizer
    handler.passive_ports = range(first_passive, last_passive + 1)
    # Names that are not UTF-8 are served by their bytes, as a Unix server's.
    handler.unicode_errors = "surrogateescape"
    handler.auth_failed_timeout = 0  # answer a failed login at once, not after 3 s
    handler.banner = "Korvalink test FTP server ready."

    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
