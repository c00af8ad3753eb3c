#!/usr/bin/env python3
"""A small scripted stand-in for the pharmacy's database server, for tests.

It speaks enough of the TDS protocol (version 7.4, no encryption) for the
FreeTDS ODBC driver: the pre-login, LOGIN7 answered with its environment
changes and acknowledgement, SQL batches decoded from UCS-2, and replies made
of column metadata, rows of NVARCHAR and INT, errors, messages, environment
changes and done tokens. The transaction manager requests the driver sends
in manual-commit mode (begin, commit, rollback; a commit or rollback may
begin the next transaction at once) begin and end a transaction of the
session's SQLite connection and are answered with their environment changes.
It also answers the instance browser on UDP 1434 so that "HOST\\QUINSET"
resolves.

Statements run on a SQLite file behind a few rewrites (three-part names,
SELECT ... INTO, TOP, the index options, RIGHT/LEFT/ISNULL/LEN/SUBSTRING, +
joining a quoted text, UPDATE of an alias that names a table or a derived
table of one table among the sources of FROM). Commits are not synced to the
disk. The operation lock's batches (sp_getapplock / sp_releaseapplock) are
answered with the server's semantics across connections. The parts live in
the standin folder beside this file: protocol, rewrite, scenarios, session.

What SQL Server does and SQLite does not, the stand-in does:
- BEGIN, COMMIT and ROLLBACK TRANSACTION statements are answered with the
  environment changes that begin and end the transaction. A BEGIN in a
  transaction nests (@@TRANCOUNT), a COMMIT then counts down and only the
  outermost one commits; a ROLLBACK ends every level; a COMMIT or ROLLBACK
  with none open is answered 3902 or 3903.
- SET NOCOUNT, XACT_ABORT, IMPLICIT_TRANSACTIONS ON|OFF apply to the session
  (LOCK_TIMEOUT, DEADLOCK_PRIORITY and the ANSI options are taken and kept;
  @@OPTIONS, @@LOCK_TIMEOUT, @@TRANCOUNT and @@SPID read them). Under
  NOCOUNT the done tokens carry no count; under XACT_ABORT any statement
  error aborts the batch; under IMPLICIT_TRANSACTIONS a statement outside a
  transaction begins one, which stays open until committed or rolled back
  (the connection's end rolls it back), and a BEGIN TRANSACTION outside one
  opens two levels.
- A statement's error ends the statement, the transaction stays open and the
  batch goes on; a batch-aborting error rolls the open transaction back (an
  environment change ends it), and the batch ends at it: the statements
  after it neither run nor get an answer, and a later COMMIT or ROLLBACK
  (statement or request) is answered 3902 or 3903.
- A narrow literal '...' holds only what the database's code page can: any
  other character arrives as '?'. N'...' keeps every character.

A scenario file (JSON, read again at every login) sets the server up and
scripts what it does at the worst moment:

  {"login": "normal" | "silent" | "refused",
                                          # silent: accept TCP, never answer;
                                          #   refused: every login fails
   "browser": "silent" | {"delay_ms": N}, # the instance browser's answer
   "server": {...}, "denied": [...],      # the catalogue (standin/catalogue.py)
   "user_options": ["NOCOUNT", "XACT_ABORT", "IMPLICIT_TRANSACTIONS"],
                                          # on in every new session
   "codepage": 949 | 1252,                # the database's (949: Korean
                                          #   collation; 1252: Latin1)
   "rules": [{"match": REGEX, "nth": N,   # the Nth matching statement or
              "action": "close"},         #   request (1-based; 0 or absent:
                                          #   every one); closed before it runs
             {"match": REGEX, "action": "close_after"},  # runs, then closed
             {"match": REGEX, "action": "hang"},         # never answered
             {"match": REGEX, "action": "error",         # statement fails
              "number": 50000, "message": TEXT, "severity": 16},
             {"match": REGEX, "action": "abort",         # batch-aborting
              "number": 1205, "message": TEXT},          #   (message: the
                                                         #   server's own)
             {"match": REGEX, "action": "trigger",       # an AFTER trigger
              "count": 1, "print": TEXT, "nocount": false,
              "rollback": false}]}

A rule's match is searched in each statement of a batch, and in a
transaction manager request's text ("COMMIT TRANSACTION", ...). A trigger
answers with its statement's done token (DONEINPROC, with its count unless
NOCOUNT) and its PRINT before the statement's own done token; a trigger that
rolls back ends the transaction and the batch with error 3609.

Usage: tds_server.py --db FILE [--scenario FILE] [--log FILE]
                     [--browser-port 1434] [--instance QUINSET] [--delay-ms MS]

A batch may hold several statements separated by semicolons: each runs in
turn with its own result, as on the server. --delay-ms waits before
answering each request (a login, a batch, a transaction request), as a
network round trip of that length would.

The log has one line per login and per batch: session, outcome and the user
or statement, separated by tabs. Outcomes: "login", "ok", "ok N" rows
affected, "rows N", "error", "lock R", "unlock", "set" (a SET statement),
"closed", "hung", "aborted" (the statement that aborted its batch). A batch
of several statements has a line per statement that ran, its outcome
followed by " [i/n]". A transaction manager request is logged as the
statement that does the same ("BEGIN TRANSACTION", "COMMIT TRANSACTION",
"ROLLBACK TRANSACTION"), and the scenario's rules match that text; the next
transaction a commit or rollback begins is a line of its own (of the same
request: one round trip, two lines). Lines of their own also tell of a
transaction begun implicitly ("ok", "BEGIN TRANSACTION (implicit)") and of
one the server rolled back ("rolled back by server", "ROLLBACK TRANSACTION
(server)"). A statement carried out before its connection closed
("close_after") has its own line, then the "closed" one.

It listens on 127.0.0.1 only, on a TCP port of the system's choosing, and
prints "ready PORT" on stdout once both sockets are bound, or
"no-browser REASON" (exit status 3) when the UDP port cannot be bound. It ends
when its standard input closes (its parent is gone) or on SIGTERM.
"""

import sys

# The tree holds no byte code of the stand-in.
sys.dont_write_bytecode = True

import argparse  # noqa: E402
import os  # noqa: E402
import signal  # noqa: E402
import socket  # noqa: E402
import struct  # noqa: E402
import threading  # noqa: E402

from standin.scenarios import Scenario  # noqa: E402
from standin.session import Connection, State, TdsServer  # noqa: E402

HOST = "127.0.0.1"


def send_quietly(sock, data, peer):
    """A datagram sent when the server may be ending meanwhile."""
    try:
        sock.sendto(data, peer)
    except OSError:
        pass


def browser(sock, instance, port, scenario):
    """Answers the instance browser's requests for our one instance, as the
    scenario's "browser" says: "silent" answers nothing, {"delay_ms": N}
    answers after N ms."""
    reply_text = "ServerName;LOCALHOST;InstanceName;%s;IsClustered;No;Version;15.0.2000.5;tcp;%d;;" % (instance, port)
    reply = bytes([0x05]) + struct.pack("<H", len(reply_text)) + reply_text.encode("ascii")
    while True:
        try:
            data, peer = sock.recvfrom(4096)
        except OSError:
            return
        if not data:
            continue
        setting = scenario.reload().get("browser")
        if setting == "silent":
            continue
        answer = None
        if data[0] == 0x04:  # one instance, by name
            name = data[1:].split(b"\x00")[0].decode("ascii", "replace")
            if name.upper() == instance.upper():
                answer = reply
        elif data[0] in (0x02, 0x03):  # every instance
            answer = reply
        if answer is None:
            continue
        if isinstance(setting, dict) and setting.get("delay_ms"):
            # Late, each request on its own: a request that came later (or
            # after the scenario changed) is not held up behind it.
            threading.Timer(setting["delay_ms"] / 1000.0, send_quietly, (sock, answer, peer)).start()
        else:
            sock.sendto(answer, peer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--db", required=True)
    parser.add_argument("--scenario")
    parser.add_argument("--log")
    parser.add_argument("--browser-port", type=int, default=1434)
    parser.add_argument("--instance", default="QUINSET")
    parser.add_argument("--delay-ms", type=float, default=0.0,
                        help="wait this long before answering each request (a network round trip)")
    args = parser.parse_args()

    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        udp.bind((HOST, args.browser_port))
    except OSError as exc:
        print("no-browser cannot bind UDP %s:%d: %s" % (HOST, args.browser_port, exc.strerror), flush=True)
        sys.exit(3)

    state = State(args.db, Scenario(args.scenario), args.log, args.delay_ms)
    server = TdsServer((HOST, 0), Connection)
    server.state = state
    port = server.server_address[1]
    threading.Thread(target=browser, args=(udp, args.instance, port, state.scenario), daemon=True).start()
    threading.Thread(target=server.serve_forever, daemon=True).start()

    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    print("ready %d" % port, flush=True)
    # Runs until the parent closes our standard input (or goes away).
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except (OSError, KeyboardInterrupt):
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
