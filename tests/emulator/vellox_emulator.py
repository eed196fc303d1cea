#!/usr/bin/env python3
"""A local stand-in for the VelLox document-management server, for tests and the demo.

It serves a repository kept in a folder (see repository.py) over HTTP/1.1 or TLS, authenticates the
users of a small JSON file, and answers the WebDAV, versioning and server-specific requests of the
desktop client. Tests can make it misbehave through a control endpoint under /_emulator/ (loopback
only) and read every request it received from its request log.

    vellox_emulator.py --repo DIR --users FILE [--port 0] [--port-file F] [--log F] [--tls-cert C --tls-key K]

Python 3 standard library only.
"""

import argparse
import os
import signal
import socket
import ssl
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from emulator.server import EmulatorServer, Handler  # noqa: E402
from emulator.repository import QUIET, Repository  # noqa: E402
from emulator.users import UserStore  # noqa: E402


def parse_args(argv):
    p = argparse.ArgumentParser(description="VelLox protocol emulator")
    p.add_argument("--repo", required=True, help="repository folder (changed in place)")
    p.add_argument("--users", required=True, help="users and server settings (JSON)")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=3983, help="0 picks a free port")
    p.add_argument("--port-file", help="write the port here once listening")
    p.add_argument("--log", help="append every request to this file")
    p.add_argument("--auth", choices=["digest", "basic"], default=None,
                   help="challenge scheme (default: the users file's, else digest)")
    p.add_argument("--tls-cert", help="PEM certificate: serve HTTPS")
    p.add_argument("--tls-key", help="PEM private key (default: in the certificate file)")
    p.add_argument("--idle-timeout", type=float, help="close keep-alive connections idle this many seconds")
    p.add_argument("--demo", help="a layer of objects to add when missing (sample/demo: the demo's masters, "
                   "import profiles, personal values and generated large folder)")
    p.add_argument("--state-delay", type=float, default=QUIET,
                   help="write the state once changes have been quiet this many seconds (at the latest four "
                   "times as long after the first change), and at the end; 0: each change before its reply")
    p.add_argument("--quiet", action="store_true")
    return p.parse_args(argv)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    users = UserStore(args.users)
    repo = Repository(args.repo, users, quiet=args.state_delay)
    if args.demo:
        repo.add_layer(args.demo)
    server = EmulatorServer((args.host, args.port), Handler, repo, users,
                            auth_scheme=args.auth or users.settings.get("auth", "digest"),
                            log_path=args.log, quiet=args.quiet, idle_timeout=args.idle_timeout)
    scheme = "http"
    if args.tls_cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
        server.ssl_context = ctx
        scheme = "https"
    port = server.server_address[1]

    def stop(_signum, _frame):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{port}\n")
        os.replace(tmp, args.port_file)
    print(f"vellox_emulator: listening on {scheme}://{args.host}:{port}/ port {port}", flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
        repo.flush()
    return 0


if __name__ == "__main__":
    socket.setdefaulttimeout(None)
    sys.exit(main())
