#!/usr/bin/env python3
"""The stand-in server's behaviours read off its replies: the tokens a
session sends for a batch or a transaction request under the scenario's user
options, rules and code page, what is left in the database, and the log. A
few run over a socket, as a client meets them."""

import json
import os
import socket
import sqlite3
import struct
import sys
import tempfile
import threading
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import protocol as p  # noqa: E402
from standin.scenarios import Scenario  # noqa: E402
from standin.session import (LOGIN_PASSWORD, LOGIN_USER, Connection, EndConnection, Session, State,  # noqa: E402
                             TdsServer)


# ---------------------------------------------------------------- reading a reply

def read_tokens(reply):
    """The reply's tokens as tuples:
    ("DONE" | "DONEPROC" | "DONEINPROC", status, curcmd, count),
    ("ENVCHANGE", kind, new, old), ("ERROR" | "INFO", number, message, severity),
    ("COLUMNS", names), ("ROW", values), ("LOGINACK",)."""
    out, at, columns = [], 0, []
    names = {p.TOK_DONE: "DONE", p.TOK_DONEPROC: "DONEPROC", p.TOK_DONEINPROC: "DONEINPROC"}

    def b_varchar(at):
        n = reply[at]
        return reply[at + 1:at + 1 + 2 * n].decode("utf-16-le"), at + 1 + 2 * n

    while at < len(reply):
        token = reply[at]
        at += 1
        if token in names:
            status, curcmd, count = struct.unpack("<HHQ", reply[at:at + 12])
            out.append((names[token], status, curcmd, count))
            at += 12
        elif token == p.TOK_ENVCHANGE:
            length = struct.unpack("<H", reply[at:at + 2])[0]
            body = reply[at + 2:at + 2 + length]
            kind = body[0]
            if kind in (p.ENV_COLLATION, p.ENV_BEGIN_TRANSACTION, p.ENV_COMMIT_TRANSACTION,
                        p.ENV_ROLLBACK_TRANSACTION):
                new = body[2:2 + body[1]]
                old = body[3 + body[1]:3 + body[1] + body[2 + body[1]]]
            else:
                n = body[1]
                new = body[2:2 + 2 * n].decode("utf-16-le")
                old = body[3 + 2 * n:3 + 2 * n + 2 * body[2 + 2 * n]].decode("utf-16-le")
            out.append(("ENVCHANGE", kind, new, old))
            at += 2 + length
        elif token == p.TOK_LOGINACK:
            out.append(("LOGINACK",))
            at += 2 + struct.unpack("<H", reply[at:at + 2])[0]
        elif token in (p.TOK_ERROR, p.TOK_INFO):
            length = struct.unpack("<H", reply[at:at + 2])[0]
            number, _state, severity, chars = struct.unpack("<iBBH", reply[at + 2:at + 10])
            message = reply[at + 10:at + 10 + 2 * chars].decode("utf-16-le")
            out.append(("ERROR" if token == p.TOK_ERROR else "INFO", number, message, severity))
            at += 2 + length
        elif token == p.TOK_COLMETADATA:
            count = struct.unpack("<H", reply[at:at + 2])[0]
            at += 2
            columns = []
            for _ in range(count):
                kind = reply[at + 6]
                at += 7
                if kind == 0x26:
                    size = reply[at]
                    at += 1
                else:
                    size = struct.unpack("<H", reply[at:at + 2])[0]
                    at += 2 + 5
                name, at = b_varchar(at)
                columns.append((name, kind, size))
            out.append(("COLUMNS", [c[0] for c in columns]))
        elif token == p.TOK_ROW:
            values = []
            for _name, kind, size in columns:
                if kind == 0x26:
                    n = reply[at]
                    values.append(int.from_bytes(reply[at + 1:at + 1 + n], "little", signed=True) if n else None)
                    at += 1 + n
                elif size == 0xFFFF:
                    total = struct.unpack("<Q", reply[at:at + 8])[0]
                    at += 8
                    if total == 2**64 - 1:
                        values.append(None)
                        continue
                    data = bytearray()
                    while True:
                        chunk = struct.unpack("<I", reply[at:at + 4])[0]
                        at += 4
                        if not chunk:
                            break
                        data += reply[at:at + chunk]
                        at += chunk
                    values.append(data.decode("utf-16-le"))
                else:
                    n = struct.unpack("<H", reply[at:at + 2])[0]
                    at += 2
                    values.append(None if n == 0xFFFF else reply[at:at + n].decode("utf-16-le"))
                    at += 0 if n == 0xFFFF else n
            out.append(("ROW", values))
        else:
            raise AssertionError("unknown token 0x%02X at %d" % (token, at - 1))
    return out


def kinds(tokens):
    """The tokens' kinds, an environment change with its type."""
    return ["ENVCHANGE %d" % t[1] if t[0] == "ENVCHANGE" else t[0] for t in tokens]


def dones(tokens):
    """(kind, status, count) of each done token."""
    return [(t[0], t[1], t[3]) for t in tokens if t[0].startswith("DONE")]


def transaction_request(request, begin_next=False):
    """A transaction manager request as the driver sends it: the
    ALL_HEADERS with the transaction descriptor, the request, no name."""
    headers = struct.pack("<IIHQI", 22, 18, 2, 0, 1)
    if request == p.TM_BEGIN_XACT:
        return headers + struct.pack("<HBB", request, 0, 0)
    body = struct.pack("<HBB", request, 0, 1 if begin_next else 0)
    return headers + body + (bytes([0, 0]) if begin_next else b"")


# ---------------------------------------------------------------- the server's parts

class StandIn:
    """A stand-in's shared state on a fresh database with a table
    T (K INT, V NVARCHAR) holding K = 1 and 2, and sessions of it."""

    def __init__(self, scenario=None):
        self.dir = tempfile.TemporaryDirectory()
        self.db_path = os.path.join(self.dir.name, "server.db")
        self.scenario_path = os.path.join(self.dir.name, "scenario.json")
        self.log_path = os.path.join(self.dir.name, "log.tsv")
        db = sqlite3.connect(self.db_path, isolation_level=None)
        db.execute('CREATE TABLE "TV_BASE..T" (K INT, V NVARCHAR(50))')
        db.execute('INSERT INTO "TV_BASE..T" VALUES (1, \'a\'), (2, \'b\')')
        db.close()
        self.set_scenario(scenario or {})
        self.state = State(self.db_path, Scenario(self.scenario_path), self.log_path)

    def close(self):
        self.state.log_file.close()
        self.dir.cleanup()

    def set_scenario(self, scenario):
        with open(self.scenario_path, "w", encoding="utf-8") as f:
            json.dump(scenario, f)

    def login(self):
        """A new session logged in, and its login reply."""
        self.state.scenario.login()
        session = Session(self.state, self.state.new_spid())
        reply, size = session.login(LOGIN_USER, LOGIN_PASSWORD, 4096)
        assert size is not None, read_tokens(reply)
        return session, reply

    def session(self):
        return self.login()[0]

    def reset(self):
        """T holds K = 1 and 2 again."""
        db = sqlite3.connect(self.db_path, isolation_level=None)
        db.execute('DELETE FROM "TV_BASE..T"')
        db.execute('INSERT INTO "TV_BASE..T" VALUES (1, \'a\'), (2, \'b\')')
        db.close()

    def rows(self):
        db = sqlite3.connect(self.db_path)
        try:
            return db.execute('SELECT K, V FROM "TV_BASE..T" ORDER BY K').fetchall()
        finally:
            db.close()

    def log(self, session=None):
        """(outcome, text) of each line after the logins, of one session or
        every one."""
        with open(self.log_path, encoding="utf-8") as f:
            lines = [line.rstrip("\n").split("\t", 2) for line in f]
        return [(outcome, text) for spid, outcome, text in lines
                if outcome != "login" and (session is None or int(spid) == session.spid)]


class StandInCase(unittest.TestCase):
    scenario = {}

    def setUp(self):
        self.server = StandIn(self.scenario)
        self.addCleanup(self.server.close)

    def begin(self, session):
        tokens = read_tokens(session.transaction_request(transaction_request(p.TM_BEGIN_XACT)))
        self.assertEqual(kinds(tokens), ["ENVCHANGE 8", "DONE"])
        return tokens[0][2]


INSERT3 = "INSERT INTO TV_BASE..T (K, V) VALUES (3, N'c')"
UPDATE1 = "UPDATE TV_BASE..T SET V = N'x' WHERE K = 1"
UPDATE2 = "UPDATE TV_BASE..T SET V = N'y' WHERE K = 2"
SELECT_ALL = "SELECT K, V FROM TV_BASE..T ORDER BY K"
ORIGINAL = [(1, "a"), (2, "b")]


# ---------------------------------------------------------------- SET options

class SessionOptions(StandInCase):
    def test_done_tokens_carry_counts_unless_nocount_is_on(self):
        counted = [("DONE", p.DONE_COUNT | p.DONE_MORE, 1), ("DONE", p.DONE_COUNT, 3)]
        bare = [("DONE", p.DONE_MORE, 0), ("DONE", 0, 0)]
        # user options, the session's own SET before the batch, done tokens
        # of "INSERT; SELECT" (the SELECT's rows always sent)
        cases = [
            ([], None, counted),
            (["NOCOUNT"], None, bare),
            (["nocount"], None, bare),
            (["NOCOUNT"], "SET NOCOUNT OFF", counted),
            ([], "SET NOCOUNT ON", bare),
            ([], "SET XACT_ABORT ON SET NOCOUNT ON", bare),
            ([], "SET ANSI_NULLS, NOCOUNT ON", bare),
        ]
        for options, own, expected in cases:
            with self.subTest(options=options, own=own):
                self.server.set_scenario({"user_options": options})
                session = self.server.session()
                if own:
                    self.assertEqual(dones(read_tokens(session.batch(own))), [("DONE", 0, 0)])
                tokens = read_tokens(session.batch("DELETE FROM TV_BASE..T WHERE K = 3;" + INSERT3 + ";\n" +
                                                   SELECT_ALL)[p.DONE_LENGTH:])
                self.assertEqual(dones(tokens), expected)
                self.assertEqual([t[1] for t in tokens if t[0] == "ROW"], [[1, "a"], [2, "b"], [3, "c"]])
                # The server still knows what it changed.
                self.assertEqual(self.server.log(session)[-2:], [("ok 1 [2/3]", INSERT3), ("rows 3 [3/3]", SELECT_ALL)])
                session.close()

    def test_sets_are_kept_per_session_and_read_back(self):
        self.server.set_scenario({"user_options": ["XACT_ABORT"]})
        query = "SELECT @@OPTIONS AS O, @@LOCK_TIMEOUT AS L"
        odbc = 8 + 16 + 32 + 256 + 4096
        # statements of a batch, @@OPTIONS and @@LOCK_TIMEOUT after them
        cases = [
            ("SELECT 1", odbc | 16384, -1),
            ("SET XACT_ABORT OFF", odbc, -1),
            ("SET NOCOUNT ON; SET IMPLICIT_TRANSACTIONS ON; SET ARITHABORT ON", odbc | 16384 | 512 | 2 | 64, -1),
            ("SET LOCK_TIMEOUT 1800; SET DEADLOCK_PRIORITY LOW", odbc | 16384, 1800),
            ("SET ANSI_NULLS OFF;SET ANSI_WARNINGS OFF\n;SET CONCAT_NULL_YIELDS_NULL OFF", 256 + 16 + 16384, -1),
            ("SET QUOTED_IDENTIFIER, ANSI_PADDING OFF", 8 + 32 + 4096 + 16384, -1),
            ("SET TRANSACTION ISOLATION LEVEL READ COMMITTED; SET DATEFORMAT ymd", odbc | 16384, -1),
        ]
        for statements, options, timeout in cases:
            with self.subTest(statements):
                session = self.server.session()
                session.batch(statements)
                rows = [t[1] for t in read_tokens(session.batch(query)) if t[0] == "ROW"]
                self.assertEqual(rows, [[options, timeout]])
                self.assertTrue(all(o.startswith("set") for o, t in self.server.log(session) if t.startswith("SET")))
                session.close()
        session = self.server.session()
        session.batch("SET DEADLOCK_PRIORITY HIGH")
        self.assertEqual(session.options.deadlock_priority, 5)
        session.batch("SET DEADLOCK_PRIORITY -7")
        self.assertEqual(session.options.deadlock_priority, -7)
        # Another session keeps the server's user options.
        other = self.server.session()
        session.batch("SET XACT_ABORT OFF")
        self.assertTrue(other.options.on("XACT_ABORT"))

    def test_a_set_with_a_value_the_server_refuses_fails(self):
        session = self.server.session()
        for statement in ["SET NOCOUNT MAYBE", "SET LOCK_TIMEOUT soon", "SET DEADLOCK_PRIORITY 11"]:
            with self.subTest(statement):
                tokens = read_tokens(session.batch(statement))
                self.assertEqual([t[:2] for t in tokens], [("ERROR", 102), ("DONE", p.DONE_ERROR)])
        self.assertFalse(session.options.on("NOCOUNT"))
        self.assertEqual(session.options.lock_timeout, -1)

    def test_unknown_user_option_refuses_the_login(self):
        self.server.set_scenario({"user_options": ["NOCOUNT", "AUTOCOMMIT"]})
        self.server.state.scenario.login()
        reply, size = Session(self.server.state, 99).login(LOGIN_USER, LOGIN_PASSWORD, 4096)
        self.assertIsNone(size)
        self.assertIn("AUTOCOMMIT", read_tokens(reply)[0][2])


# ---------------------------------------------------------------- errors

class StatementErrorsAndAborts(StandInCase):
    def test_a_statement_error_ends_only_the_statement(self):
        for options in ([], ["XACT_ABORT"]):
            with self.subTest(options=options):
                self.server.set_scenario({"user_options": options, "rules": [
                    {"match": "WHERE K = 2", "action": "error", "number": 1222,
                     "message": "Lock request time out period exceeded."}]})
                session = self.server.session()
                if options:
                    session.batch("SET XACT_ABORT OFF")
                self.begin(session)
                tokens = read_tokens(session.batch(";".join([UPDATE1, UPDATE2, INSERT3])))
                self.assertEqual(kinds(tokens), ["DONE", "ERROR", "DONE", "DONE"])
                self.assertEqual(tokens[1][1], 1222)
                self.assertEqual(dones(tokens), [("DONE", p.DONE_COUNT | p.DONE_MORE, 1),
                                                 ("DONE", p.DONE_ERROR | p.DONE_MORE, 0), ("DONE", p.DONE_COUNT, 1)])
                # The transaction is still open: its commit keeps both changes.
                commit = read_tokens(session.transaction_request(transaction_request(p.TM_COMMIT_XACT)))
                self.assertEqual(kinds(commit), ["ENVCHANGE 9", "DONE"])
                self.assertEqual(self.server.rows(), [(1, "x"), (2, "b"), (3, "c")])
                session.close()
                self.server.reset()

    def test_batch_aborting_errors_roll_back_and_end_the_batch(self):
        deadlock = {"match": "WHERE K = 2", "action": "abort"}
        refused = {"match": "WHERE K = 2", "action": "error", "number": 547, "message": "conflict"}
        # scenario, the failing statement's error number and severity
        cases = [
            ("abort", {"rules": [deadlock]}, 1205, 13),
            ("abort with its own words", {"rules": [dict(deadlock, number=1205, message="교착")]}, 1205, 13),
            ("an error under XACT_ABORT", {"user_options": ["XACT_ABORT"], "rules": [refused]}, 547, 16),
            ("SQLite's error under XACT_ABORT", {"user_options": ["XACT_ABORT"]}, 208, 16),
        ]
        for what, scenario, number, severity in cases:
            with self.subTest(what):
                self.server.set_scenario(scenario)
                session = self.server.session()
                descriptor = self.begin(session)
                failing = UPDATE2 if number != 208 else "UPDATE TV_BASE..MISSING SET V = 1"
                tokens = read_tokens(session.batch("\n".join([UPDATE1 + ";", failing + ";", INSERT3])))
                # The first statement's answer, then the rollback that ends the
                # transaction, the error, and nothing of the third statement.
                self.assertEqual(kinds(tokens), ["DONE", "ENVCHANGE 10", "ERROR", "DONE"])
                self.assertEqual(tokens[1][2:], (b"", descriptor))
                self.assertEqual((tokens[2][1], tokens[2][3]), (number, severity))
                if what == "abort":
                    self.assertIn("Process ID %d" % session.spid, tokens[2][2])
                    self.assertIn("deadlock victim", tokens[2][2])
                self.assertEqual(dones(tokens)[-1], ("DONE", p.DONE_ERROR, 0))
                self.assertEqual(self.server.rows(), ORIGINAL)
                self.assertEqual(self.server.log(session)[1:], [
                    ("ok 1 [1/3]", UPDATE1), ("aborted [2/3]", failing),
                    ("rolled back by server", "ROLLBACK TRANSACTION (server)")])
                # The driver still thinks its transaction open: its end finds none.
                for request, error in ((p.TM_ROLLBACK_XACT, 3903), (p.TM_COMMIT_XACT, 3902)):
                    end = read_tokens(session.transaction_request(transaction_request(request, begin_next=True)))
                    self.assertEqual([t[:2] for t in end], [("ERROR", error), ("DONE", p.DONE_ERROR)])
                # The session goes on.
                self.assertEqual(dones(read_tokens(session.batch(SELECT_ALL)))[-1][2], 2)
                session.close()

    def test_an_abort_outside_a_transaction_ends_the_batch_only(self):
        self.server.set_scenario({"rules": [{"match": "WHERE K = 2", "action": "abort", "number": 1205}]})
        session = self.server.session()
        tokens = read_tokens(session.batch(";".join([UPDATE1, UPDATE2, INSERT3])))
        self.assertEqual(kinds(tokens), ["DONE", "ERROR", "DONE"])
        # The first statement was its own transaction, committed.
        self.assertEqual(self.server.rows(), [(1, "x"), (2, "b")])
        self.assertEqual(self.server.log(session), [("ok 1 [1/3]", UPDATE1), ("aborted [2/3]", UPDATE2)])


# ---------------------------------------------------------------- transaction statements

class TransactionStatements(StandInCase):
    def test_statements_begin_and_end_the_transaction_as_the_server_does(self):
        begin = ("BEGIN TRANSACTION", ["ENVCHANGE 8", "DONE"], 1)
        update = (UPDATE1, ["DONE"], 1)
        changed = [(1, "x"), (2, "b")]
        deadlock = {"rules": [{"match": "WHERE K = 2", "action": "abort"}]}
        # scenario, statements each sent alone (its tokens' kinds and
        # @@TRANCOUNT after it), the rows left
        cases = [
            ("commit", {}, [begin, update, ("COMMIT TRANSACTION", ["ENVCHANGE 9", "DONE"], 0)], changed),
            ("rollback", {}, [("BEGIN TRAN", ["ENVCHANGE 8", "DONE"], 1), update,
                              ("ROLLBACK TRAN", ["ENVCHANGE 10", "DONE"], 0)], ORIGINAL),
            ("nested: the outermost commit commits", {},
             [begin, ("BEGIN TRANSACTION", ["DONE"], 2), (UPDATE1, ["DONE"], 2), ("COMMIT TRANSACTION", ["DONE"], 1),
              ("COMMIT WORK", ["ENVCHANGE 9", "DONE"], 0)], changed),
            ("nested: a rollback ends every level", {},
             [begin, ("BEGIN TRANSACTION", ["DONE"], 2), (UPDATE1, ["DONE"], 2),
              ("ROLLBACK TRANSACTION", ["ENVCHANGE 10", "DONE"], 0)], ORIGINAL),
            ("under IMPLICIT_TRANSACTIONS a begin opens two levels", {"user_options": ["IMPLICIT_TRANSACTIONS"]},
             [("BEGIN TRANSACTION", ["ENVCHANGE 8", "DONE"], 2), (UPDATE1, ["DONE"], 2),
              ("COMMIT TRANSACTION", ["DONE"], 1), ("COMMIT TRANSACTION", ["ENVCHANGE 9", "DONE"], 0)], changed),
            ("none open", {}, [("COMMIT TRANSACTION", ["ERROR", "DONE"], 0),
                               ("ROLLBACK TRANSACTION", ["ERROR", "DONE"], 0)], ORIGINAL),
            ("one the server rolled back", deadlock,
             [begin, update, (UPDATE2, ["ENVCHANGE 10", "ERROR", "DONE"], 0),
              ("ROLLBACK TRANSACTION", ["ERROR", "DONE"], 0)], ORIGINAL),
        ]
        for what, scenario, statements, rows in cases:
            with self.subTest(what):
                self.server.set_scenario(scenario)
                session = self.server.session()
                descriptor = None
                for sql, expected, trancount in statements:
                    tokens = read_tokens(session.batch(sql))
                    self.assertEqual(kinds(tokens), expected, sql)
                    for t in tokens:
                        if t[:2] == ("ENVCHANGE", p.ENV_BEGIN_TRANSACTION):
                            descriptor = t[2]
                        elif t[0] == "ENVCHANGE":  # it ends the transaction begun
                            self.assertEqual(t[3], descriptor)
                        elif t[0] == "ERROR" and sql.endswith("TRANSACTION"):
                            self.assertEqual(t[1], 3902 if sql.startswith("COMMIT") else 3903)
                    count = [t[1] for t in read_tokens(session.batch("SELECT @@TRANCOUNT AS N")) if t[0] == "ROW"]
                    self.assertEqual(count, [[trancount]], sql)
                self.assertEqual(self.server.rows(), rows)
                session.close()
                self.server.reset()


# ---------------------------------------------------------------- triggers

class Triggers(StandInCase):
    def test_a_triggers_count_comes_before_the_statements_own(self):
        # the trigger rule's extra keys, user options, the tokens of
        # "UPDATE (trigger); SELECT", the trigger's done token
        audit = {"match": "^UPDATE", "action": "trigger"}
        cases = [
            ({}, [], ["DONEINPROC", "DONE"], ("DONEINPROC", p.DONE_MORE | p.DONE_COUNT, 1)),
            ({"count": 3, "print": "감사 기록"}, [], ["INFO", "DONEINPROC", "DONE"],
             ("DONEINPROC", p.DONE_MORE | p.DONE_COUNT, 3)),
            ({"count": 3}, ["NOCOUNT"], ["DONEINPROC", "DONE"], ("DONEINPROC", p.DONE_MORE, 0)),
            ({"count": 3, "nocount": True}, [], ["DONEINPROC", "DONE"], ("DONEINPROC", p.DONE_MORE, 0)),
        ]
        for extra, options, expected, fired in cases:
            with self.subTest(extra=extra, options=options):
                self.server.set_scenario({"user_options": options, "rules": [dict(audit, **extra)]})
                session = self.server.session()
                tokens = read_tokens(session.batch(UPDATE1 + ";" + SELECT_ALL))
                self.assertEqual(kinds(tokens)[:len(expected)], expected)
                if "print" in extra:
                    self.assertEqual(tokens[0][1:], (0, extra["print"], 0))
                self.assertEqual(dones(tokens)[0], fired)
                update = p.DONE_MORE | (0 if options else p.DONE_COUNT)
                self.assertEqual(dones(tokens)[1], ("DONE", update, 0 if options else 1))
                self.assertEqual(self.server.log(session)[0], ("ok 1 [1/2]", UPDATE1))
                session.close()
        self.assertEqual(self.server.rows(), [(1, "x"), (2, "b")])

    def test_a_trigger_that_rolls_back_undoes_the_transaction_and_ends_the_batch(self):
        self.server.set_scenario({"rules": [{"match": "WHERE K = 2", "action": "trigger", "rollback": True,
                                             "print": "refused"}]})
        session = self.server.session()
        descriptor = self.begin(session)
        tokens = read_tokens(session.batch(";".join([UPDATE1, UPDATE2, INSERT3])))
        self.assertEqual(kinds(tokens), ["DONE", "INFO", "DONEINPROC", "ENVCHANGE 10", "ERROR", "DONE"])
        self.assertEqual(tokens[3][3], descriptor)
        self.assertEqual(tokens[4][1:], (3609, "The transaction ended in the trigger. The batch has been aborted.", 16))
        self.assertEqual(dones(tokens)[-1], ("DONE", p.DONE_ERROR, 0))
        self.assertEqual(self.server.rows(), ORIGINAL)
        self.assertEqual(self.server.log(session)[1:], [
            ("ok 1 [1/3]", UPDATE1), ("aborted [2/3]", UPDATE2),
            ("rolled back by server", "ROLLBACK TRANSACTION (server)")])
        end = read_tokens(session.transaction_request(transaction_request(p.TM_ROLLBACK_XACT)))
        self.assertEqual(end[0][:2], ("ERROR", 3903))

    def test_a_trigger_that_rolls_back_an_autocommit_statement_undoes_that_statement(self):
        self.server.set_scenario({"rules": [{"match": "WHERE K = 2", "action": "trigger", "rollback": True}]})
        session = self.server.session()
        tokens = read_tokens(session.batch(";".join([UPDATE1, UPDATE2, INSERT3])))
        # No transaction of the client's to end: no environment change.
        self.assertEqual(kinds(tokens), ["DONE", "DONEINPROC", "ERROR", "DONE"])
        self.assertEqual(self.server.rows(), [(1, "x"), (2, "b")])
        self.assertEqual(self.server.log(session), [("ok 1 [1/3]", UPDATE1), ("aborted [2/3]", UPDATE2)])
        self.assertFalse(session.db.in_transaction)


# ---------------------------------------------------------------- implicit transactions

class ImplicitTransactions(StandInCase):
    scenario = {"user_options": ["IMPLICIT_TRANSACTIONS"]}

    def test_a_statement_outside_a_transaction_begins_one_that_stays_open(self):
        session = self.server.session()
        # A SELECT of no table begins none.
        self.assertNotIn("ENVCHANGE 8", kinds(read_tokens(session.batch("SELECT 1 AS X"))))
        tokens = read_tokens(session.batch(UPDATE1 + ";" + INSERT3))
        self.assertEqual(kinds(tokens), ["ENVCHANGE 8", "DONE", "DONE"])
        descriptor = tokens[0][2]
        self.assertEqual(kinds(read_tokens(session.batch(UPDATE2))), ["DONE"])
        self.assertEqual(self.server.rows(), ORIGINAL)  # not committed yet
        commit = read_tokens(session.transaction_request(transaction_request(p.TM_COMMIT_XACT)))
        self.assertEqual(commit[0], ("ENVCHANGE", p.ENV_COMMIT_TRANSACTION, b"", descriptor))
        self.assertEqual(self.server.rows(), [(1, "x"), (2, "y"), (3, "c")])
        self.assertEqual(self.server.log(session)[1:4], [
            ("ok", "BEGIN TRANSACTION (implicit)"), ("ok 1 [1/2]", UPDATE1), ("ok 1 [2/2]", INSERT3)])

    def test_the_connections_end_rolls_it_back(self):
        session = self.server.session()
        session.batch("DELETE FROM TV_BASE..T")
        session.close()
        self.assertEqual(self.server.rows(), ORIGINAL)

    def test_set_implicit_transactions_off_returns_to_autocommit(self):
        session = self.server.session()
        session.batch("SET IMPLICIT_TRANSACTIONS OFF")
        self.assertEqual(kinds(read_tokens(session.batch(UPDATE1))), ["DONE"])
        self.assertEqual(self.server.rows(), [(1, "x"), (2, "b")])

    def test_a_batch_abort_rolls_back_the_implicit_transaction(self):
        self.server.set_scenario(dict(self.scenario, rules=[{"match": "WHERE K = 2", "action": "abort"}]))
        session = self.server.session()
        tokens = read_tokens(session.batch(UPDATE1 + ";" + UPDATE2))
        self.assertEqual(kinds(tokens), ["ENVCHANGE 8", "DONE", "ENVCHANGE 10", "ERROR", "DONE"])
        self.assertEqual(tokens[0][2], tokens[2][3])
        self.assertEqual(self.server.rows(), ORIGINAL)


# ---------------------------------------------------------------- code page

class CodePage(StandInCase):
    def test_narrow_literals_hold_what_the_code_page_can(self):
        # code page, the literal as sent, the value the server holds
        cases = [
            (1252, "'café 김민수'", "café ???"),
            (1252, "N'café 김민수'", "café 김민수"),
            (1252, "'it''s €'", "it's €"),
            (949, "'김민수 café'", "김민수 caf?"),
            (949, "N'김민수 café'", "김민수 café"),
            (949, "'😀'", "??"),
            (949, "N'😀'", "😀"),
        ]
        for codepage, literal, value in cases:
            with self.subTest(codepage=codepage, literal=literal):
                self.server.set_scenario({"codepage": codepage})
                session = self.server.session()
                session.batch("UPDATE TV_BASE..T SET V = %s WHERE K = 1" % literal)
                rows = [t[1] for t in read_tokens(session.batch("SELECT %s AS V" % literal)) if t[0] == "ROW"]
                self.assertEqual(rows, [[value]])
                self.assertEqual(self.server.rows()[0], (1, value))
                session.close()
        # The log keeps the statement as the client sent it.
        self.assertEqual(self.server.log()[-1][1], "SELECT N'😀' AS V")

    def test_the_login_names_the_code_pages_collation(self):
        for codepage, lcid in ((949, 0x0412), (1252, 0x0409)):
            with self.subTest(codepage=codepage):
                self.server.set_scenario({"codepage": codepage})
                _, reply = self.server.login()
                collation = [t[2] for t in read_tokens(reply) if t[:2] == ("ENVCHANGE", p.ENV_COLLATION)]
                self.assertEqual(len(collation), 1)
                self.assertEqual(int.from_bytes(collation[0][:4], "little") & 0xFFFFF, lcid)


# ---------------------------------------------------------------- lost connections

class ClosedConnections(StandInCase):
    def test_close_and_close_after_on_a_transaction_request(self):
        # action, the rows another session reads after the commit was lost
        for action, rows in (("close", ORIGINAL), ("close_after", [(1, "x"), (2, "b")])):
            with self.subTest(action):
                self.server.set_scenario({"rules": [{"match": "^COMMIT TRANSACTION", "action": action}]})
                session = self.server.session()
                self.begin(session)
                session.batch(UPDATE1)
                with self.assertRaises(EndConnection) as end:
                    session.transaction_request(transaction_request(p.TM_COMMIT_XACT, begin_next=True))
                self.assertFalse(end.exception.hang)
                session.close()
                self.assertEqual(self.server.rows(), rows)
                logged = [("closed", "COMMIT TRANSACTION")]
                if action == "close_after":
                    logged = [("ok", "COMMIT TRANSACTION"), ("ok", "BEGIN TRANSACTION")] + logged
                self.assertEqual(self.server.log(session)[-len(logged):], logged)
                self.server.set_scenario({})
                self.server.reset()

    def test_close_after_a_statement_of_a_batch(self):
        self.server.set_scenario({"rules": [{"match": "WHERE K = 2", "action": "close_after"}]})
        session = self.server.session()
        with self.assertRaises(EndConnection):
            session.batch(";".join([UPDATE1, UPDATE2, INSERT3]))
        session.close()
        self.assertEqual(self.server.rows(), [(1, "x"), (2, "y")])
        self.assertEqual(self.server.log(session), [("ok 1 [1/3]", UPDATE1), ("ok 1 [2/3]", UPDATE2),
                                                    ("closed", UPDATE2)])


class OverASocket(StandInCase):
    """A client of the listening stand-in: the pre-login, the login, then
    requests; close_after carries a request out and closes the connection
    without a word of its answer."""

    def setUp(self):
        super().setUp()
        self.tcp = TdsServer(("127.0.0.1", 0), Connection)
        self.tcp.state = self.server.state
        threading.Thread(target=self.tcp.serve_forever, daemon=True).start()
        self.addCleanup(self.tcp.server_close)
        self.addCleanup(self.tcp.shutdown)

    def connect(self):
        sock = socket.create_connection(self.tcp.server_address)
        self.addCleanup(sock.close)
        packets = p.Packets(sock, 0)
        packets.send_message(b"\xff", p.PKT_PRELOGIN)
        packets.read_message()
        packets.send_message(login7(LOGIN_USER, LOGIN_PASSWORD), p.PKT_LOGIN7)
        kind, reply = packets.read_message()
        self.assertIn(("DONE", 0, 0, 0), read_tokens(reply))
        return packets

    def test_close_after_answers_nothing_yet_did_the_work(self):
        self.server.set_scenario({"rules": [{"match": "^COMMIT", "action": "close_after"},
                                            {"match": "K = 2", "action": "close_after"}]})
        headers = struct.pack("<IIHQI", 22, 18, 2, 0, 1)
        for request, kind, payload, rows in [
                ("batch", p.PKT_SQL_BATCH, headers + (UPDATE1 + ";" + UPDATE2).encode("utf-16-le"),
                 [(1, "x"), (2, "y")]),
                ("commit", p.PKT_TRANSACTION, transaction_request(p.TM_COMMIT_XACT), [(1, "x"), (2, "y"), (3, "c")])]:
            with self.subTest(request):
                packets = self.connect()
                if request == "commit":
                    packets.send_message(transaction_request(p.TM_BEGIN_XACT), p.PKT_TRANSACTION)
                    packets.read_message()
                    packets.send_message(headers + INSERT3.encode("utf-16-le"), p.PKT_SQL_BATCH)
                    packets.read_message()
                packets.send_message(payload, kind)
                with self.assertRaises(EOFError):
                    packets.read_message()
                self.assertEqual(self.server.rows(), rows)


def login7(user, password):
    """A LOGIN7 of TDS 7.4 with a user and a password, the rest empty: the
    fixed part (94 bytes: lengths, versions, flags, then the offset and
    length of each text) and the texts."""
    texts = [("", False), (user, False), (password, True)] + [("", False)] * 6
    fixed = 94
    data, offsets = bytearray(), bytearray()
    for text, scrambled in texts:
        raw = text.encode("utf-16-le")
        if scrambled:  # each byte's halves swapped, then XOR 0xA5
            raw = bytes(((((b << 4) & 0xF0) | (b >> 4)) ^ 0xA5) for b in raw)
        offsets += struct.pack("<HH", fixed + len(data), len(text))
        data += raw
    end = fixed + len(data)
    body = (struct.pack("<IIIIII", fixed + len(data), p.TDS_74, 4096, 0, 0, 0) + bytes([0xE0, 0x03, 0, 0]) +
            struct.pack("<II", 0, 0) + bytes(offsets) + bytes(6) + struct.pack("<HHHHHHI", end, 0, end, 0, end, 0, 0))
    assert len(body) == fixed
    return body + bytes(data)


if __name__ == "__main__":
    unittest.main()
