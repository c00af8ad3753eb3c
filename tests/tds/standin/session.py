"""A connection's conversation with the stand-in: the login, then SQL batches
and transaction manager requests, each answered with one reply.

Session holds what the server keeps per connection: its SQLite connection and
open transaction (begun by a transaction manager request or a BEGIN
TRANSACTION statement, nested as @@TRANCOUNT counts), its SET options (the
server's 'user options' from the scenario, then its own SET statements), the
code page of its database. It takes a request's text or payload and returns
the reply's tokens, so it can be driven without a socket; Connection runs it
over one. State is what the sessions share: the database file, the scenario,
the application locks, the log.

The batch's statements run in turn, each with its own answer, as on the
server. A statement's error ends only that statement (the transaction stays
open, the next statement runs) unless it is batch-aborting: a scenario's
"abort", a trigger's rollback, or any error under XACT_ABORT ON. Then the
server rolls back the open transaction (an environment change ends it), the
error follows, and the batch ends there: later statements neither run nor
get an answer.
"""

import re
import socket
import socketserver
import sqlite3
import struct
import threading
import time

from .protocol import (CMD_INSERT, CMD_SELECT, COLLATIONS, DONE_ATTN, DONE_COUNT, DONE_ERROR, DONE_FINAL,
                       DONE_LENGTH, DONE_MORE, ENV_BEGIN_TRANSACTION, ENV_COLLATION, ENV_COMMIT_TRANSACTION,
                       ENV_DATABASE, ENV_LANGUAGE, ENV_PACKET_SIZE, ENV_ROLLBACK_TRANSACTION, PKT_ATTENTION,
                       PKT_LOGIN7, PKT_PRELOGIN, PKT_SQL_BATCH, PKT_TRANSACTION, TM_BEGIN_XACT, TM_COMMIT_XACT,
                       TM_ROLLBACK_XACT, TOK_DONEINPROC, TOK_DONEPROC, Packets, batch_text, done, envchange, error,
                       info, loginack, prelogin_reply, read_login, read_transaction_request, result_set, with_status)
from . import catalogue
from .rewrite import (narrow_literals, register_functions, rewrite, session_values, split_batch,
                      sqlite_error)

LOGIN_USER = "sa"
LOGIN_PASSWORD = "RQX#^!!$(!"


# ---------------------------------------------------------------- the lock

class AppLocks:
    """sp_getapplock with @LockOwner = 'Session': exclusive per resource,
    re-entrant for its session, released with the session."""

    def __init__(self):
        self.mutex = threading.Lock()
        self.held = {}  # resource -> [session, count]

    def get(self, session, resource):
        with self.mutex:
            owner = self.held.get(resource)
            if owner is None:
                self.held[resource] = [session, 1]
                return 0
            if owner[0] == session:
                owner[1] += 1
                return 0
            return -1  # @LockTimeout = 0: not granted at once

    def release(self, session, resource):
        with self.mutex:
            owner = self.held.get(resource)
            if owner is None or owner[0] != session:
                return False
            owner[1] -= 1
            if owner[1] == 0:
                del self.held[resource]
            return True

    def end_session(self, session):
        with self.mutex:
            for resource in [r for r, o in self.held.items() if o[0] == session]:
                del self.held[resource]


GET_LOCK = re.compile(
    r"^\s*DECLARE\s+@(\w+)\s+INT\s*;\s*EXEC\s+@\1\s*=\s*sp_getapplock\s+@Resource\s*=\s*'([^']*)'\s*,"
    r"\s*@LockMode\s*=\s*'Exclusive'\s*,\s*@LockOwner\s*=\s*'Session'\s*,\s*@LockTimeout\s*=\s*0\s*;"
    r"\s*SELECT\s+@\1\s+AS\s+(\w+)\s*;?\s*$", re.I | re.S)
RELEASE_LOCK = re.compile(
    r"^\s*EXEC\s+sp_releaseapplock\s+@Resource\s*=\s*'([^']*)'\s*,\s*@LockOwner\s*=\s*'Session'\s*;?\s*$",
    re.I | re.S)


# ---------------------------------------------------------------- shared state

class State:
    """What the sessions share: the database file, the scenario, the
    application locks, the log, the next session id, the injected delay."""

    def __init__(self, db_path, scenario, log_path, delay_ms=0.0):
        self.db_path = db_path
        self.delay = delay_ms / 1000.0
        self.scenario = scenario
        self.locks = AppLocks()
        self.mutex = threading.Lock()
        self.next_spid = 50
        # The logged-in sessions: spid -> (computer, program, login time).
        self.sessions = {}
        self.log_file = open(log_path, "a", encoding="utf-8") if log_path else None

    def new_spid(self):
        with self.mutex:
            self.next_spid += 1
            return self.next_spid

    def round_trip(self):
        """The network's share of a request: the delay of one round trip."""
        if self.delay > 0:
            time.sleep(self.delay)

    def log(self, session, outcome, text):
        """One line per login or batch: session, outcome and text, separated
        by tabs; a backslash, tab, carriage return or line feed in the text
        is written as \\\\, \\t, \\r or \\n."""
        if self.log_file:
            escaped = text.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")
            with self.mutex:
                self.log_file.write("%d\t%s\t%s\n" % (session, outcome, escaped))
                self.log_file.flush()


# ---------------------------------------------------------------- SET options

class Options:
    """A session's SET options. The ON/OFF ones carry their bit of
    @@OPTIONS; LOCK_TIMEOUT (-1: wait for ever) and DEADLOCK_PRIORITY (LOW
    -5, NORMAL 0, HIGH 5, or -10..10) are kept as numbers. A new session has
    the ANSI options an ODBC client's login gets, then the server's user
    options."""

    FLAGS = {"IMPLICIT_TRANSACTIONS": 2, "ANSI_WARNINGS": 8, "ANSI_PADDING": 16, "ANSI_NULLS": 32,
             "ARITHABORT": 64, "QUOTED_IDENTIFIER": 256, "NOCOUNT": 512, "CONCAT_NULL_YIELDS_NULL": 4096,
             "XACT_ABORT": 16384}
    ODBC_LOGIN = ("ANSI_WARNINGS", "ANSI_PADDING", "ANSI_NULLS", "QUOTED_IDENTIFIER", "CONCAT_NULL_YIELDS_NULL")
    PRIORITIES = {"LOW": -5, "NORMAL": 0, "HIGH": 5}

    CLAUSE = re.compile(r"\s*SET\s+(\w+(?:\s*,\s*\w+)*)\s+([-+]?\w+)\s*", re.I)

    def __init__(self, user_options=()):
        unknown = [name for name in user_options if name not in self.FLAGS]
        if unknown:
            raise ValueError("The stand-in does not know the user option %s." % ", ".join(unknown))
        self.flags = set(self.ODBC_LOGIN) | set(user_options)
        self.lock_timeout = -1
        self.deadlock_priority = 0

    def on(self, name):
        return name in self.flags

    def bits(self):
        return sum(self.FLAGS[name] for name in self.flags)

    def apply(self, text):
        """Applies a SET statement (one or more SET clauses); returns None,
        or the server's error (number, message, severity) for a value it
        refuses. SET statements of other options are taken and ignored."""
        at = 0
        while at < len(text.rstrip().rstrip(";")):
            m = self.CLAUSE.match(text, at)
            if not m:
                return None
            names = [n.strip().upper() for n in m.group(1).split(",")]
            value = m.group(2).upper()
            if all(n in self.FLAGS for n in names):
                if value not in ("ON", "OFF"):
                    return self.syntax(m.group(2))
                for name in names:
                    (self.flags.add if value == "ON" else self.flags.discard)(name)
            elif names == ["LOCK_TIMEOUT"]:
                if not re.fullmatch(r"[-+]?\d+", value):
                    return self.syntax(m.group(2))
                self.lock_timeout = int(value)
            elif names == ["DEADLOCK_PRIORITY"]:
                if value in self.PRIORITIES:
                    self.deadlock_priority = self.PRIORITIES[value]
                elif re.fullmatch(r"[-+]?\d+", value) and -10 <= int(value) <= 10:
                    self.deadlock_priority = int(value)
                else:
                    return self.syntax(m.group(2))
            else:
                return None  # another option: taken as it is
            at = m.end()
        return None

    @staticmethod
    def syntax(word):
        return 102, "Incorrect syntax near '%s'." % word, 15


# ---------------------------------------------------------------- one answer

class Step:
    """The answer to one statement or transaction request: its tokens (the
    last one a done token), its log outcome, log lines before and after its
    own (each (outcome, text)), and, when it failed, the server's error
    (number, message, severity). prefix is the part of tokens that came
    before the statement ran (an implicit transaction's beginning); aborts
    says the batch ends here, close_after that the connection closes once
    it is logged."""

    def __init__(self, tokens, outcome, before=(), after=(), failure=None, prefix=b"", aborts=False):
        self.tokens = tokens
        self.outcome = outcome
        self.before = list(before)
        self.after = list(after)
        self.error = failure
        self.prefix = prefix
        self.aborts = aborts
        self.close_after = False


class EndConnection(Exception):
    """The connection ends without an answer: closed, or (hang) left
    unanswered until the client goes."""

    def __init__(self, hang):
        super().__init__("hang" if hang else "close")
        self.hang = hang


# BEGIN TRAN[SACTION] [name]; COMMIT or ROLLBACK [TRAN[SACTION] [name] | WORK].
TRANSACTION_STATEMENT = re.compile(
    r"^\s*(?:(BEGIN)\s+TRAN(?:SACTION)?(?:\s+\w+)?|(COMMIT|ROLLBACK)(?:\s+(?:TRAN(?:SACTION)?(?:\s+\w+)?|WORK))?)"
    r"\s*;?\s*$", re.I)

# Statements that begin a transaction under IMPLICIT_TRANSACTIONS (a SELECT
# only when it reads a table).
OPENS_TRANSACTION = re.compile(
    r"^\s*(?:INSERT|UPDATE|DELETE|MERGE|CREATE|ALTER|DROP|TRUNCATE|SELECT\b.*\bFROM)\b", re.I | re.S)


# ---------------------------------------------------------------- the session

class Session:
    DONE_LENGTH = DONE_LENGTH

    def __init__(self, state, spid):
        self.state = state
        self.spid = spid
        self.db = None
        # The open transaction's descriptor (8 bytes), None outside one.
        self.transaction = None
        self.transactions = 0
        # @@TRANCOUNT: BEGIN TRANSACTION statements in the open transaction.
        self.trancount = 0
        # An autocommit statement's own transaction, held open so that its
        # trigger can roll it back; the client never hears of it.
        self.held = False
        self.options = Options()
        self.codepage = 949
        self.collation = COLLATIONS[949]

    def log(self, outcome, text):
        self.state.log(self.spid, outcome, text)

    def close(self):
        """The connection is gone: its locks are freed, its open transaction
        rolled back."""
        self.state.locks.end_session(self.spid)
        with self.state.mutex:
            self.state.sessions.pop(self.spid, None)
        if self.db is not None:
            self.db.close()  # what was not committed is lost
            self.db = None

    # Login -----------------------------------------------------------

    def login(self, user, password, packet_size, host="", program=""):
        """The reply to a LOGIN7 and the packet size it settles on (None:
        refused). The scenario as last read gives the session's user
        options and its database's code page; its "login": "refused"
        refuses every login."""
        self.log("login", user)
        if user != LOGIN_USER or password != LOGIN_PASSWORD or self.state.scenario.data.get("login") == "refused":
            return error(18456, "Login failed for user '%s'." % user, 14) + done(DONE_ERROR), None
        scenario = self.state.scenario
        try:
            self.options = Options(scenario.user_options())
            self.codepage = scenario.codepage()
            if self.codepage not in COLLATIONS:
                raise ValueError("The stand-in has no collation of code page %d." % self.codepage)
        except ValueError as exc:
            return error(40003, str(exc)) + done(DONE_ERROR), None
        self.collation = COLLATIONS[self.codepage]
        size = packet_size if 512 <= packet_size <= 32767 else 4096
        self.db = sqlite3.connect(self.state.db_path, timeout=30, isolation_level=None)
        # A commit need not survive a power failure here: without a sync to
        # the disk per commit, the stand-in's own work stays small beside a
        # round trip (a process that ends loses nothing committed).
        self.db.execute("PRAGMA synchronous=OFF")
        register_functions(self.db)
        catalogue.install(self)
        with self.state.mutex:
            self.state.sessions[self.spid] = (host, program, catalogue.login_time())
        reply = (envchange(ENV_DATABASE, "master", "master") +
                 info(5701, "Changed database context to 'master'.") +
                 envchange(ENV_COLLATION, self.collation, b"") +
                 envchange(ENV_LANGUAGE, "us_english", "") +
                 info(5703, "Changed language setting to us_english.") +
                 loginack() +
                 envchange(ENV_PACKET_SIZE, str(size), str(size)) +
                 done(DONE_FINAL))
        return reply, size

    # Requests --------------------------------------------------------

    def batch(self, sql):
        """The reply to a SQL batch."""
        # The operation lock's batch declares a variable for the procedure's
        # result: it is answered whole, not statement by statement.
        statements = [sql] if GET_LOCK.match(sql) else split_batch(sql)
        if len(statements) == 1:
            statements = [sql]
        return self.respond([(text, lambda text=text: self.execute(text)) for text in statements], batch=True)

    def transaction_request(self, payload):
        """The reply to a transaction manager request: begin, commit or roll
        back the session's transaction, which is a transaction of its SQLite
        connection. Logged as the statement that does the same; a commit or
        rollback that asks for the next transaction at once (the driver's
        manual-commit mode) logs its BEGIN TRANSACTION as a line of its own."""
        request, name, begin_next, next_name = read_transaction_request(payload)
        if request == TM_BEGIN_XACT:
            text = "BEGIN TRANSACTION" + name
            return self.respond([(text, lambda: self.begin_transaction(text))], batch=False)
        if request in (TM_COMMIT_XACT, TM_ROLLBACK_XACT):
            commit = request == TM_COMMIT_XACT
            text = ("COMMIT" if commit else "ROLLBACK") + " TRANSACTION" + name
            return self.respond([(text, lambda: self.end_transaction(commit, text, begin_next, next_name))],
                                batch=False)
        text = "transaction manager request %s" % request
        self.log("error", text)
        return error(40000, "The stand-in does not take the %s." % text) + done(DONE_ERROR)

    def respond(self, requests, batch):
        """Answers requests ((text, run) pairs, run() carrying one out) in
        order, each as the scenario's rule for its text says or else by
        run(). The answers are one reply: each one's done token but the last
        says more follow. A batch's statement that fails under XACT_ABORT
        aborts the batch. Logged a line per request, followed by " [i/n]"
        when there are several."""
        reply = b""
        n = len(requests)
        for i, (text, run) in enumerate(requests, 1):
            behaviour = self.state.scenario.rule_for(text)
            step = behaviour.answer(self, text, run) if behaviour else run()
            if batch and step.error and not step.aborts and self.options.on("XACT_ABORT"):
                step = self.abort(*step.error, tokens_before=step.prefix, lines_before=step.before)
            last = i == n or step.aborts
            reply += step.tokens if last else with_status(step.tokens, DONE_MORE)
            for outcome, logged in step.before:
                self.log(outcome, logged)
            self.log(step.outcome + (" [%d/%d]" % (i, n) if n > 1 else ""), text)
            for outcome, logged in step.after:
                self.log(outcome, logged)
            if step.close_after:
                self.end_connection(text, hang=False)
            if last:
                break
        return reply

    def end_connection(self, text, hang):
        """Ends the connection at text without an answer: closed, or never
        answered (hang)."""
        self.log("hung" if hang else "closed", text)
        raise EndConnection(hang)

    # Statements ------------------------------------------------------

    def execute(self, text):
        """Runs one statement: the operation lock's batches, a transaction
        statement, a SET, or a statement for SQLite (its narrow literals in the database's code
        page, the session's @@ values, then rewritten)."""
        nocount = self.options.on("NOCOUNT")
        m = GET_LOCK.match(text)
        if m:
            granted = self.state.locks.get(self.spid, m.group(2))
            answer = result_set([m.group(3)], [(granted,)], self.collation)
            counted = done(DONE_FINAL) if nocount else done(DONE_COUNT, 1)
            return Step(done(DONE_MORE, token=TOK_DONEPROC) + answer + counted, "lock %d" % granted)
        m = RELEASE_LOCK.match(text)
        if m:
            if self.state.locks.release(self.spid, m.group(1)):
                return Step(done(DONE_FINAL, token=TOK_DONEPROC), "unlock")
            failure = (1223, "Cannot release the application lock (Database Principal: 'public', Resource: '%s') "
                             "because it is not currently held." % m.group(1), 16)
            return Step(error(*failure) + done(DONE_ERROR, token=TOK_DONEPROC), "error", failure=failure)
        m = TRANSACTION_STATEMENT.match(text)
        if m:
            return self.transaction_statement((m.group(1) or m.group(2)).upper())
        if re.match(r"^\s*SET\s", text, re.I):
            failure = self.options.apply(text)
            if failure:
                return Step(error(*failure) + done(DONE_ERROR), "error", failure=failure)
            return Step(done(DONE_FINAL), "set")
        prefix, before = self.begin_implicitly(text)
        values = {"OPTIONS": self.options.bits(), "LOCK_TIMEOUT": self.options.lock_timeout,
                  "TRANCOUNT": self.trancount, "SPID": self.spid}
        catalogue.refresh(self, text)
        sql = rewrite(session_values(narrow_literals(text, self.codepage), values))
        try:
            cursor = self.db.execute(sql)
            if cursor.description is not None:
                rows = cursor.fetchall()
                names = [d[0] for d in cursor.description]
                counted = done(0, 0, CMD_SELECT) if nocount else done(DONE_COUNT, len(rows), CMD_SELECT)
                return Step(prefix + result_set(names, rows, self.collation) + counted, "rows %d" % len(rows),
                            before, prefix=prefix)
            count = cursor.rowcount if cursor.rowcount >= 0 else 0
            if re.match(r"^\s*(INSERT|UPDATE|DELETE)\b", text, re.I):
                return Step(prefix + (done(DONE_FINAL) if nocount else done(DONE_COUNT, count)), "ok %d" % count,
                            before, prefix=prefix)
            return Step(prefix + done(DONE_FINAL), "ok", before, prefix=prefix)
        except sqlite3.Error as exc:
            failure = sqlite_error(exc, text)
            return Step(prefix + error(*failure) + done(DONE_ERROR), "error", before, failure=failure, prefix=prefix)

    def refuse(self, text, number, message, severity):
        """A statement-terminating error: the statement fails without
        running (a transaction it would begin implicitly still begins)."""
        prefix, before = self.begin_implicitly(text)
        failure = (number, message, severity)
        return Step(prefix + error(*failure) + done(DONE_ERROR), "error", before, failure=failure, prefix=prefix)

    def abort(self, number, message, severity, tokens_before=b"", lines_before=()):
        """A batch-aborting error: the server rolls back the open
        transaction (its environment change, then the error) and the batch
        ends."""
        rolled_back, after = self.server_rollback()
        failure = (number, message, severity)
        return Step(tokens_before + rolled_back + error(*failure) + done(DONE_ERROR), "aborted", lines_before,
                    after, failure=failure, aborts=True)

    def message(self, text):
        """A PRINT's informational message."""
        return info(0, text)

    @staticmethod
    def trigger_done(count):
        """The done token of a trigger's statement; count None: NOCOUNT."""
        if count is None:
            return done(DONE_MORE, 0, CMD_INSERT, TOK_DONEINPROC)
        return done(DONE_MORE | DONE_COUNT, count, CMD_INSERT, TOK_DONEINPROC)

    # Transactions ----------------------------------------------------

    def open_transaction(self):
        """Begins the SQLite transaction; returns its environment change."""
        self.db.execute("BEGIN")
        self.transactions += 1
        # 8 bytes, never zero: the transaction's number and the session's.
        self.transaction = struct.pack("<II", self.transactions, self.spid)
        self.trancount = 1
        return envchange(ENV_BEGIN_TRANSACTION, self.transaction, b"")

    def close_transaction(self, commit):
        """Commits or rolls back the SQLite transaction (sqlite3.Error when it
        cannot); returns the environment change that ends it."""
        self.db.execute("COMMIT" if commit else "ROLLBACK")
        ended = self.transaction or bytes(8)
        self.transaction = None
        self.trancount = 0
        return envchange(ENV_COMMIT_TRANSACTION if commit else ENV_ROLLBACK_TRANSACTION, b"", ended)

    def begin_implicitly(self, text):
        """Under IMPLICIT_TRANSACTIONS, a statement outside a transaction
        begins one: its environment change and log line."""
        if not (self.options.on("IMPLICIT_TRANSACTIONS") and not self.db.in_transaction and
                OPENS_TRANSACTION.match(text)):
            return b"", []
        return self.open_transaction(), [("ok", "BEGIN TRANSACTION (implicit)")]

    def hold_statement(self, text):
        """Runs the next statement, outside a transaction, in one of its own
        that stays open (a trigger may still roll it back); False when the
        statement is in a transaction anyway."""
        if self.db.in_transaction or (self.options.on("IMPLICIT_TRANSACTIONS") and OPENS_TRANSACTION.match(text)):
            return False
        self.db.execute("BEGIN")
        self.held = True
        return True

    def release_statement(self):
        """Ends a held statement's transaction that nothing is to keep."""
        if self.held and self.db.in_transaction:
            self.db.execute("ROLLBACK")
        self.held = False

    def server_rollback(self):
        """The server rolls back the open transaction: the environment change
        that ends it (none for a statement's own) and its log line."""
        if not self.db.in_transaction:
            self.held = False
            return b"", []
        rolled_back = self.close_transaction(commit=False)
        if self.held:
            self.held = False
            return b"", []
        return rolled_back, [("rolled back by server", "ROLLBACK TRANSACTION (server)")]

    def begin_transaction(self, text):
        if self.db.in_transaction:
            # The server would nest it; the tool never does.
            failure = (40001, "The stand-in does not nest transactions.", 16)
            return Step(error(*failure) + done(DONE_ERROR), "error", failure=failure)
        try:
            return Step(self.open_transaction() + done(DONE_FINAL), "ok")
        except sqlite3.Error as exc:
            failure = sqlite_error(exc, text)
            return Step(error(*failure) + done(DONE_ERROR), "error", failure=failure)

    def end_transaction(self, commit, text, begin_next, next_name):
        if not self.db.in_transaction:
            return self.no_transaction(commit)
        try:
            reply = self.close_transaction(commit)
        except sqlite3.Error as exc:
            failure = sqlite_error(exc, text)
            return Step(error(*failure) + done(DONE_ERROR), "error", failure=failure)
        after = []
        if begin_next:
            begin_text = "BEGIN TRANSACTION" + next_name
            try:
                reply += self.open_transaction()
                after.append(("ok", begin_text))
            except sqlite3.Error as exc:
                failure = sqlite_error(exc, begin_text)
                return Step(reply + error(*failure) + done(DONE_ERROR), "ok", after=[("error", begin_text)],
                            failure=failure)
        return Step(reply + done(DONE_FINAL), "ok", after=after)

    @staticmethod
    def no_transaction(commit):
        failure = (3902 if commit else 3903, "The %s TRANSACTION request has no corresponding BEGIN TRANSACTION."
                   % ("COMMIT" if commit else "ROLLBACK"), 16)
        return Step(error(*failure) + done(DONE_ERROR), "error", failure=failure)

    def transaction_statement(self, verb):
        """BEGIN, COMMIT or ROLLBACK TRANSACTION sent as a statement. A BEGIN
        in a transaction only counts (@@TRANCOUNT), and a COMMIT then only
        counts down; the outermost COMMIT commits, any ROLLBACK rolls the
        whole transaction back. Under IMPLICIT_TRANSACTIONS a BEGIN outside a
        transaction opens two levels (the statement begins one implicitly,
        then its own), so one COMMIT leaves it open."""
        try:
            if verb == "BEGIN":
                if self.trancount:
                    self.trancount += 1
                    return Step(done(DONE_FINAL), "ok")
                began = self.open_transaction()
                if self.options.on("IMPLICIT_TRANSACTIONS"):
                    self.trancount = 2
                return Step(began + done(DONE_FINAL), "ok")
            commit = verb == "COMMIT"
            if not self.trancount:
                return self.no_transaction(commit)
            if commit and self.trancount > 1:
                self.trancount -= 1
                return Step(done(DONE_FINAL), "ok")
            return Step(self.close_transaction(commit) + done(DONE_FINAL), "ok")
        except sqlite3.Error as exc:
            failure = sqlite_error(exc, verb)
            return Step(error(*failure) + done(DONE_ERROR), "error", failure=failure)


# ---------------------------------------------------------------- over a socket

class Connection(socketserver.BaseRequestHandler):
    """One client connection: the pre-login and login, then each request
    answered by the session, with the round trip's delay before each."""

    def setup(self):
        self.state = self.server.state
        self.session = Session(self.state, self.state.new_spid())
        self.packets = Packets(self.request, self.session.spid)

    def handle(self):
        try:
            if self.state.scenario.login() == "silent":
                # Accept the connection and never say a word.
                self.wait_for_client()
                return
            self.conversation()
        except EndConnection as end:
            try:
                if end.hang:
                    self.wait_for_client()
                else:
                    self.request.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        except (EOFError, ConnectionError, OSError):
            pass
        finally:
            self.session.close()

    def wait_for_client(self):
        while self.request.recv(4096):
            pass

    def conversation(self):
        kind, payload = self.packets.read_message()
        if kind != PKT_PRELOGIN:
            return
        self.packets.send_message(prelogin_reply())
        kind, payload = self.packets.read_message()
        if kind != PKT_LOGIN7:
            return
        self.state.round_trip()
        reply, size = self.session.login(*read_login(payload))
        if size is None:
            self.packets.send_message(reply)
            return
        self.packets.packet_size = size
        self.packets.send_message(reply)
        while True:
            kind, payload = self.packets.read_message()
            if kind == PKT_SQL_BATCH:
                sql = batch_text(payload)
                self.state.round_trip()
                self.packets.send_message(self.session.batch(sql))
            elif kind == PKT_TRANSACTION:
                self.state.round_trip()
                self.packets.send_message(self.session.transaction_request(payload))
            elif kind == PKT_ATTENTION:
                self.packets.send_message(done(DONE_ATTN))
            else:
                self.packets.send_message(error(40000, "The stand-in answers SQL batches only.") +
                                          done(DONE_ERROR))


class TdsServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
