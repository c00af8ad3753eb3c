#!/usr/bin/env python3
"""The tool's operations at network distance.

Each operation that reads or writes record by record is run through the real
program against the stand-in database server (tests/tds/tds_server.py),
which sleeps a given delay before it answers each request: a network round
trip of that length. Per operation this measures the records it goes
through, the round trips it makes (counted in the stand-in's log), the round
trips per record, the wall time at each delay, and a floor to hold the time
against.

A round trip is one request and its reply: a login, a SQL batch (one, however
many statements it holds), or a transaction request the ODBC driver sends to
begin, commit or roll back (a commit that begins the next transaction at once
is one request, logged as two lines).

The floor of an operation at a delay is its median time at delay 0 (the
program's and the stand-in's own work) plus its fixed round trips times the
stand-in's sleep at that delay as measured on this machine (time.sleep of
0.5 ms takes longer than 0.5 ms; it is timed before every round). The fixed
round trips are those that do not grow with the data. With the smallest and
the largest size run (c1 < c2 customers, the operation making r1 and r2 round
trips) they are

    fixed = r1 - (r2 - r1) * c1 / (c2 - c1), rounded down,

the round trips of the line through the two sizes at no customers; never
fewer than the statement shapes sent exactly once at every size (the text
with quoted literals and numbers replaced by ?; a batch of several
statements has the shape of its first), never more than the smaller of r1
and r2. Round trips per record, per page or per batch of records grow with
the data, so none of them is in a floor; an operation that makes as many
round trips at both sizes has them all in it. With a single size the fixed
round trips are only those of the shapes sent once. Every operation's floor
follows this one rule; the ratio is the median time over the floor.

The operations run in the order of the work: build-mapping, verify-mapping,
encrypt-tables, audit-customers, repair of the first customer the audit
lists from the first history row whose value decrypts to a whole number,
undo of that repair, audit-dispensing --restore, undo of that restore, the
same undo again (it finds every record back and puts nothing back), cleanup,
report-normal. Before the dispensing audit, not measured, the customers the
repair was not run for are set right in one UPDATE through the program's
sql command: each customer's first record's value copied into the
customer's other records where they differ (what repairing each from its
sound history row writes), so that the restore has records to write; the
customers whose every record is bad stay so, and their dispensing records
are skipped. The dispensing audit's restore is also counted on its own
(from the lock it takes after the audit to the end).

For each size a demo root is made with the program and its embedded store
copied into one stand-in database. A round runs the whole sequence once at
each delay in turn (0, 0.5, 2 ms), each on a fresh copy of that database;
the rounds are repeated (at least --repeats, more up to --max-repeats while
the size's rounds fit in --minutes), and times are reported as the median
with the least and the most. The same sequence runs once on the embedded
store, and every operation must print the same results in every run (exit
status, status and message lines, grid rows).

  distance.py --program JUMINCHECK --shim LIBSKIP --work DIR
              [--sizes "10000 100000"] [--delays "0 0.5 2"] [--repeats "3 2"]
              [--max-repeats 5] [--minutes 30] [--no-compare]

Writes DIR/distance.md (the table) and DIR/distance.json (the raw numbers,
with each operation's most frequent statement shapes) after every round, so
that a run stopped between rounds keeps what it measured; keeps the
stand-in's logs of each size's first round. Exit status 1 when an operation failed or
printed other results than on the embedded store.
"""

import argparse
import fcntl
import hashlib
import json
import math
import os
import re
import resource
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "tests", "tds", "tds_server.py")
# One stand-in at a time on this machine (its instance browser's UDP port is
# fixed); the stand-in's tests take the same lock.
BROWSER_LOCK = "/tmp/jumincheck-tds-browser.lock"
DATABASES = ("TV_BASE", "TV_PRES", "TV_EDIRECE", "TV_EDISEND")
JOURNALS = ("TV_BASE..JUMINCHECK_JOURNAL", "TV_PRES..JUMINCHECK_JOURNAL")
MODULE = "IndvInfmCrypto.so"
# Sleeps timed per delay before each round.
SLEEP_SAMPLES = 300
# The customers the repair was not run for, set right before the dispensing
# audit: each customer's first record's value in its other records.
FIRST_VALUE = ("(SELECT q.TEMPNUM FROM TV_BASE..CD_PERSON q "
               "WHERE q.CUSCODE = TV_BASE..CD_PERSON.CUSCODE AND q.SEQ = '1')")
SET_CUSTOMERS_RIGHT = ("UPDATE TV_BASE..CD_PERSON SET TEMPNUM = %s WHERE SEQ <> '1' AND TEMPNUM <> %s"
                       % (FIRST_VALUE, FIRST_VALUE))


# ---------------------------------------------------------------- the data

def make_demo(program, folder, customers):
    shutil.rmtree(folder, ignore_errors=True)
    started = time.time()
    subprocess.run([program, "demo", folder, "--customers", str(customers), "--seed", "1"], check=True,
                   stdout=subprocess.DEVNULL)
    return time.time() - started


def convert_store(store, target):
    """Copies the embedded store's four databases into one stand-in database:
    table T of database D becomes "D..T" with the same columns (their types,
    without the store's own collation, checks and fitting triggers) and rows,
    and each index the store has on a table is made again on its copy, named
    as the stand-in names the indexes the tool makes. Returns the rows of
    each table."""
    if os.path.exists(target):
        os.remove(target)
    db = sqlite3.connect(target, isolation_level=None)
    # As the embedded store runs: a commit writes the log, not the tables.
    db.execute("PRAGMA journal_mode=WAL")
    rows = {}
    for name in DATABASES:
        db.execute("ATTACH DATABASE ? AS source", (os.path.join(store, name + ".db"),))
        db.execute("BEGIN")
        tables = [r[0] for r in db.execute(
            "SELECT name FROM source.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid")]
        for table in tables:
            columns = db.execute('PRAGMA source.table_info("%s")' % table).fetchall()
            copy = "%s..%s" % (name, table)
            db.execute('CREATE TABLE "%s" (%s)' % (copy, ", ".join('"%s" %s' % (c[1], c[2]) for c in columns)))
            db.execute('INSERT INTO "%s" SELECT * FROM source."%s"' % (copy, table))
            rows[copy] = db.execute('SELECT COUNT(*) FROM "%s"' % copy).fetchone()[0]
        indexes = db.execute("SELECT name, tbl_name FROM source.sqlite_master "
                             "WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid").fetchall()
        for index, table in indexes:
            keys = [r for r in db.execute('PRAGMA source.index_xinfo("%s")' % index).fetchall() if r[5]]
            columns = ", ".join('"%s"%s' % (k[2], " DESC" if k[3] else "") for k in keys)
            own = index[len(table) + 2:] if index.startswith(table + "__") else index
            db.execute('CREATE INDEX "%s..%s.%s" ON "%s..%s" (%s)' % (name, table, own, name, table, columns))
        db.execute("COMMIT")
        db.execute("DETACH DATABASE source")
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()
    return rows


def copy_database(source, target):
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(target + suffix):
            os.remove(target + suffix)
    shutil.copyfile(source, target)


def count(database, sql, *args):
    db = sqlite3.connect("file:%s?mode=ro" % database, uri=True)
    try:
        return db.execute(sql, args).fetchone()[0]
    finally:
        db.close()


# ---------------------------------------------------------------- the stand-in

class StandIn:
    """The stand-in server on a database, answering after delay_ms; holds
    the browser port's lock while it runs."""

    def __init__(self, database, log, delay_ms):
        self.database, self.log, self.delay_ms = database, log, delay_ms

    def __enter__(self):
        self.lock = open(BROWSER_LOCK, "a")
        try:
            fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            print("  (waiting for the stand-in's port: another run holds %s)" % BROWSER_LOCK, flush=True)
            fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.process = subprocess.Popen(
            [sys.executable, "-B", SERVER, "--db", self.database, "--log", self.log,
             "--delay-ms", str(self.delay_ms)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        if not line.startswith("ready "):
            self.__exit__(None, None, None)
            raise RuntimeError("the stand-in server did not start: %r" % line)
        return self

    def __exit__(self, *exc):
        self.process.stdin.close()  # it ends when its input closes
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.lock.close()  # releases the lock
        # A test run waiting for the port (it tries every 100 ms) gets in
        # between two operations.
        time.sleep(0.3)


def server_root(folder, module):
    """A root whose INI names the stand-in's host, with the crypto module."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "TELVARO", "Dll", "HIRAEncryption"))
    shutil.copyfile(module, os.path.join(folder, "TELVARO", "Dll", "HIRAEncryption", MODULE))
    with open(os.path.join(folder, "TELVARO", "TELVARO.ini"), "w") as f:
        f.write("[DATAPATH]\nPATH=127.0.0.1\n")


def read_log(path, offset):
    """The log's lines from offset on: (session, outcome, text), and the new
    offset."""
    lines = []
    with open(path, "rb") as f:
        f.seek(offset)
        data = f.read()
    end = data.rfind(b"\n") + 1
    for raw in data[:end].decode("utf-8").split("\n")[:-1]:
        session, outcome, text = raw.split("\t", 2)
        text = re.sub(r"\\(.)", lambda m: {"t": "\t", "r": "\r", "n": "\n"}.get(m.group(1), m.group(1)), text)
        lines.append((session, outcome, text))
    return lines, offset + end


def shape(text):
    """A statement with its quoted literals and numbers replaced by ?."""
    text = re.sub(r"N?'(?:[^']|'')*'", "?", text)
    return re.sub(r"\b\d+(?:\.\d+)?\b", "?", text)


def round_trips(lines):
    """The round trips of log lines, each by the shape of its first
    statement. A batch of several statements is one round trip (its lines
    end in " [i/n]"); a commit or rollback that begins the next transaction
    at once (the driver's manual-commit mode) is one request, logged as two
    lines."""
    trips = []
    last = {}
    for session, outcome, text in lines:
        within = re.search(r" \[(\d+)/(\d+)\]$", outcome)
        previous = last.get(session)
        last[session] = (outcome, text)
        if within and within.group(1) != "1":
            continue
        if (text.startswith("BEGIN TRANSACTION") and previous and previous[1].split(" ")[0] in ("COMMIT", "ROLLBACK")
                and previous[1].endswith("TRANSACTION") and previous[0] == "ok"):
            continue
        trips.append("login" if outcome == "login" else shape(text))
    return trips


# ---------------------------------------------------------------- the operations

def grid(text):
    return [line.split("\t") for line in text.splitlines()]


def number(pattern, text):
    m = re.search(pattern, text)
    if not m:
        raise RuntimeError("not found in the output: %s" % pattern)
    return int(m.group(1))


def journaled(database, opid):
    """The records operation opid journaled, in either journal."""
    total = 0
    for table in JOURNALS:
        try:
            total += count(database, 'SELECT COUNT(*) FROM "%s" WHERE OPID = ?' % table, opid)
        except sqlite3.OperationalError:  # that journal is not made yet
            pass
    return total


class Operation:
    def __init__(self, name, args, records, what, before=False, restored=None):
        self.name, self.args, self.records, self.what, self.before = name, args, records, what, before
        # For the dispensing audit: the records its restore wrote, from its
        # output (out, err).
        self.restored = restored


def operations(tables):
    """The operations in the order of the work. args(state) gives the command
    line; records(state, db, out, err) the records it goes through, counted
    after it ran, or before it runs where it leaves nothing to count them by
    (db: the stand-in's database; the dispensing audit checks the masked
    records with a value, the table it fills to check them is dropped at its
    end)."""
    pharmacy = [t for t in tables if not t.endswith("..HIRAEncryption")]
    mapping = lambda s, db, out, err: count(db, 'SELECT COUNT(*) FROM "TV_BASE..TEMP_MAPPING_BAK"')
    return [
        Operation("build-mapping", lambda s: ["build-mapping"], mapping, "mapping entries"),
        Operation("verify-mapping", lambda s: ["verify-mapping"], mapping, "mapping entries"),
        Operation("encrypt-tables", lambda s: ["encrypt-tables", "--yes"], mapping, "mapping entries verified"),
        Operation("audit-customers", lambda s: ["audit-customers"],
                  lambda s, db, out, err: number(r"(\d+)건 중", err), "customer records checked"),
        Operation("repair", lambda s: ["repair", s["repair"][0], str(s["repair"][1]), "--yes"],
                  lambda s, db, out, err: count(db, 'SELECT COUNT(*) FROM "TV_BASE..CD_PERSON" WHERE CUSCODE = ?',
                                                s["repair"][0]), "records of the customer"),
        Operation("undo (repair)", lambda s: ["undo", s["repair_id"], "--yes"],
                  lambda s, db, out, err: journaled(db, s["repair_id"]), "journaled records"),
        Operation("audit-dispensing --restore", lambda s: ["audit-dispensing", "--table", "PS_MAIN", "--restore",
                                                          "--yes"],
                  lambda s, db, out, err: count(db, 'SELECT COUNT(*) FROM "TV_PRES..PS_MAIN" '
                                                    "WHERE substr(PANUM, -6) = '******' AND TEMPNUM IS NOT NULL"),
                  "dispensing records checked", before=True,
                  restored=lambda out, err: number(r"(\d+)건 복구", err)),
        Operation("undo (restore)", lambda s: ["undo", s["restore_id"], "--yes"],
                  lambda s, db, out, err: journaled(db, s["restore_id"]), "journaled records"),
        Operation("undo again (restore)", lambda s: ["undo", s["restore_id"], "--yes"],
                  lambda s, db, out, err: journaled(db, s["restore_id"]), "journaled records, none put back"),
        Operation("cleanup", lambda s: ["cleanup", "--yes"],
                  lambda s, db, out, err: sum(tables[t] for t in pharmacy), "rows of the %d tables" % len(pharmacy)),
        Operation("report-normal", lambda s: ["report-normal"],
                  lambda s, db, out, err: number(r"읽은 기록 (\d+)건", err), "customer records read"),
    ]


class Runner:
    def __init__(self, program, shim, root):
        self.program, self.root = program, root
        self.env = dict(os.environ, LD_PRELOAD=shim, LC_ALL="C.UTF-8")
        self.env.pop("JUMINCHECK_SQL_TRACE", None)
        self.env.pop("LANGUAGE", None)

    def run(self, args):
        """Runs the program: its exit status, wall time, processor time
        (user and system) and output."""
        cpu = resource.getrusage(resource.RUSAGE_CHILDREN)
        started = time.time()
        r = subprocess.run([self.program, "--root", self.root] + args, env=self.env, capture_output=True,
                           text=True, stdin=subprocess.DEVNULL)
        seconds = time.time() - started
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        self.cpu = after.ru_utime - cpu.ru_utime + after.ru_stime - cpu.ru_stime
        return r.returncode, seconds, r.stdout, r.stderr


def results(root, rc, out, err):
    """What an operation printed that must be the same on both kinds of
    database: its exit status, its status and message lines (the root's path
    and operation ids left out), and its grid rows in order (by digest)."""
    keep = [l for l in err.splitlines() if l.startswith(("status: ", "message: ", "error: ", "warning: "))]
    text = "\n".join(keep).replace(root, "ROOT")
    text = re.sub(r"\b\d{14}-[0-9a-f]{6}\b", "OPID", text)
    grid = out.replace(root, "ROOT")
    return {"status": rc, "lines": text, "grid_lines": grid.count("\n"),
            "grid_sha256": hashlib.sha256(grid.encode("utf-8")).hexdigest()}


def sequence(runner, database, log_path, delay_ms, tables, state):
    """Runs every operation in turn, the stand-in started for each; returns
    one measurement per operation. database None: the embedded store."""
    measured = []
    offset = 0
    for op in operations(tables):
        try:
            m, offset = measure(runner, op, database, log_path, delay_ms, state, offset)
        except Exception as exc:  # what it needs from an operation before it failed, a count not printed
            m = {"operation": op.name, "status": -1, "error": "%s: %s" % (type(exc).__name__, exc)}
            print("      %-28s %s" % (op.name, m["error"]), flush=True)
            if log_path and os.path.exists(log_path):
                offset = os.path.getsize(log_path)
        measured.append(m)
    return measured


def shape_counts(trips):
    shapes = {}
    for t in trips:
        shapes[t] = shapes.get(t, 0) + 1
    return shapes


def restore_part(lines):
    """The log lines of the dispensing audit's restore: from the lock it
    takes once the audit has released its own."""
    for i, (session, outcome, text) in enumerate(lines):
        if outcome == "unlock":
            return lines[i + 1:]
    return []


def measure(runner, op, database, log_path, delay_ms, state, offset):
    """Runs one operation (on the stand-in when database is given) and
    returns its measurement and the log's new offset."""
    args = op.args(state)
    if database is None:
        rc, seconds, out, err = runner.run(args)
        cpu = runner.cpu
        lines = []
        prepare_next(runner, op, out, err, state)
    else:
        if op.before:
            records = op.records(state, database, None, None)
        with StandIn(database, log_path, delay_ms):
            rc, seconds, out, err = runner.run(args)
            cpu = runner.cpu
            lines, offset = read_log(log_path, offset)
            prepare_next(runner, op, out, err, state)
            offset = read_log(log_path, offset)[1]
    m = {"operation": op.name, "args": args, "status": rc, "seconds": seconds, "program_cpu": cpu,
         "results": results(runner.root, rc, out, err), "output": (out, err)}
    if database is not None:
        trips = round_trips(lines)
        m["round_trips"] = len(trips)
        m["records"] = records if op.before else op.records(state, database, out, err)
        m["records_what"] = op.what
        shapes = shape_counts(trips)
        m["once"] = sorted(s for s, n in shapes.items() if n == 1)
        m["shapes"] = sorted(([n, s[:300]] for s, n in shapes.items()), reverse=True)[:12]
        m["logins"] = shapes.get("login", 0)
        if op.restored:
            m["restored"] = op.restored(out, err)
            part = round_trips(restore_part(lines))
            m["restore_round_trips"] = len(part)
            m["restore_shapes"] = sorted(([n, s[:300]] for s, n in shape_counts(part).items()), reverse=True)[:12]
    if rc != 0:
        m["stderr"] = err[-2000:]
    print("      %-28s status %d  %8.2f s%s" % (op.name, rc, seconds,
          "  %7d round trips, %d records" % (m["round_trips"], m["records"]) if "records" in m else ""),
          flush=True)
    return m, offset


def last_journaled(runner, name):
    """The id of the last journaled operation, which must be a name."""
    rc, _, journal, err = runner.run(["journal", "--last", "1"])
    rows = grid(journal)
    if rc != 0 or len(rows) < 2 or len(rows[1]) < 5 or rows[1][4] != name:
        raise RuntimeError("the journal's last operation is not a %s: %r %s" % (name, journal[:300], err[-300:]))
    return rows[1][0]


def prepare_next(runner, op, out, err, state):
    """Picks what the next operations need from what this one listed, and
    sets the customers right before the dispensing audit (runs not
    measured): the repair's customer and history row from the customer
    audit, the undo's operations from the journal."""
    if op.name == "audit-customers":
        listed = grid(out)
        if len(listed) < 2:
            raise RuntimeError("the customer audit listed nobody")
        code = listed[1][-1]
        rc, _, history, err = runner.run(["history", code])
        for row, cells in enumerate(grid(history)[1:], 1):
            if len(cells) > 3 and re.fullmatch(r"\d{13}", cells[3]):
                state["repair"] = (code, row)
                break
        else:
            raise RuntimeError("no row of %s's history decrypts to a whole number" % code)
    elif op.name == "repair":
        state["repair_id"] = last_journaled(runner, "repair")
    elif op.name == "undo (repair)":
        rc, _, out, err = runner.run(["sql", SET_CUSTOMERS_RIGHT])
        if rc != 0:
            raise RuntimeError("the customers were not set right: %s" % err[-300:])
    elif op.name == "audit-dispensing --restore":
        state["restore_id"] = last_journaled(runner, "restore")


# ---------------------------------------------------------------- the sleeps

def time_sleeps(delays, samples=SLEEP_SAMPLES):
    """What time.sleep of each delay takes here, in ms: the mean of samples
    sleeps, as the stand-in sleeps before it answers a request."""
    taken = {}
    for d in delays:
        if float(d) <= 0:
            continue
        started = time.perf_counter()
        for _ in range(samples):
            time.sleep(float(d) / 1000.0)
        taken[d] = (time.perf_counter() - started) * 1000.0 / samples
    return taken


# ---------------------------------------------------------------- the floors

def fixed_round_trips(by_size):
    """The round trips of an operation that do not grow with the data, from
    {customers: (round trips, shapes sent once)} of the sizes run: at no
    customers on the line through the smallest and the largest size, rounded
    down; at least the shapes sent once at every size, at most the smaller
    of the two counts. One size: its shapes sent once."""
    sizes = sorted(by_size)
    once = set.intersection(*(set(by_size[s][1]) for s in sizes))
    if len(sizes) < 2:
        return len(once)
    (c1, (r1, _)), (c2, (r2, _)) = (sizes[0], by_size[sizes[0]]), (sizes[-1], by_size[sizes[-1]])
    drawn = math.floor(r1 - (r2 - r1) * c1 / float(c2 - c1))
    return min(max(drawn, len(once)), r1, r2)


def summarize(measurements, sizes, delays, sleeps):
    """Per size and operation: the records, round trips, times per delay
    (median, least, most), floors and ratios. measurements: {(size, delay):
    [runs]}, each run a list of operation measurements."""
    names = [op.name for op in operations({})]
    summary = {}
    counted = {}
    for size in sizes:
        for name in names:
            ms = [m for d in delays for run in measurements.get((size, d), []) for m in run
                  if m["operation"] == name and "round_trips" in m and m["status"] == 0]
            if ms:
                trips = sorted(m["round_trips"] for m in ms)
                once = set.intersection(*(set(m["once"]) for m in ms))
                counted[(size, name)] = (int(statistics.median(trips)), once, trips[0] != trips[-1], ms[0])
    fixed = {}
    for name in names:
        by_size = {s: counted[(s, name)][:2] for s in sizes if (s, name) in counted}
        if by_size:
            fixed[name] = fixed_round_trips(by_size)
    for size in sizes:
        for name in names:
            if (size, name) not in counted:
                continue
            trips, _, varied, first = counted[(size, name)]
            row = {"operation": name, "customers": size, "records": first["records"],
                   "records_what": first["records_what"], "round_trips": trips, "round_trips_varied": varied,
                   "per_record": trips / first["records"] if first["records"] else None,
                   "fixed": fixed[name], "delays": {}}
            if "restored" in first:
                row["restored"] = first["restored"]
                row["restore_round_trips"] = first["restore_round_trips"]
            base = None
            for d in delays:
                times = sorted(m["seconds"] for run in measurements.get((size, d), []) for m in run
                               if m["operation"] == name and m["status"] == 0 and "seconds" in m)
                failed = sum(1 for run in measurements.get((size, d), []) for m in run
                             if m["operation"] == name and m["status"] != 0)
                cell = {"runs": len(times), "failed": failed}
                if times:
                    cell.update(median=statistics.median(times), least=times[0], most=times[-1])
                    if float(d) == 0:
                        base = cell["median"]
                    elif base is not None and d in sleeps:
                        cell["floor"] = base + fixed[name] * sleeps[d] / 1000.0
                        cell["ratio"] = cell["median"] / cell["floor"]
                row["delays"][d] = cell
            summary[(size, name)] = row
    return summary


# ---------------------------------------------------------------- the report

def seconds_text(s):
    return "%.1f s" % s if s >= 10 else "%.2f s" % s


def spread_text(cell):
    if not cell.get("runs"):
        return "failed" if cell.get("failed") else "not run"
    if cell["runs"] == 1:
        return seconds_text(cell["median"])
    return "%s (%s-%s)" % (seconds_text(cell["median"]), seconds_text(cell["least"]).replace(" s", ""),
                           seconds_text(cell["most"]))


def spaced(n):
    return "{:,}".format(n).replace(",", " ")


def table(summary, sizes, delays):
    """One row per size and operation (and one for the dispensing audit's
    restore alone): its records, round trips (marked * when runs made other
    round trips; the median), their number per record, the fixed ones, the
    median time at each delay with the least and the most, the floors and
    the ratio at the last delay."""
    last = delays[-1]
    head = ["operation", "customers", "records", "round trips", "per record", "fixed"]
    for d in delays:
        head.append("%s ms: time (least-most)" % d)
        if float(d) > 0:
            head.append("%s ms: floor" % d)
    head.append("%s ms: time / floor" % last)
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    names = [op.name for op in operations({})]
    for size in sizes:
        for name in names:
            row = summary.get((size, name))
            if not row:
                continue
            cells = [name, spaced(size), "%s %s" % (spaced(row["records"]), row["records_what"]),
                     spaced(row["round_trips"]) + ("*" if row["round_trips_varied"] else ""),
                     "%.3f" % row["per_record"] if row["per_record"] is not None else "-", spaced(row["fixed"])]
            for d in delays:
                cell = row["delays"].get(d, {})
                cells.append(spread_text(cell))
                if float(d) > 0:
                    cells.append(seconds_text(cell["floor"]) if "floor" in cell else "-")
            ratio = row["delays"].get(last, {}).get("ratio")
            cells.append("%.2f" % ratio if ratio is not None else "-")
            lines.append("| " + " | ".join(cells) + " |")
            if "restored" in row:
                part = ["its restore", spaced(size), "%s records restored" % spaced(row["restored"]),
                        spaced(row["restore_round_trips"]),
                        "%.3f" % (row["restore_round_trips"] / row["restored"]) if row["restored"] else "-", ""]
                part += [""] * (len(head) - len(part))
                lines.append("| " + " | ".join(part) + " |")
    return "\n".join(lines)


# ---------------------------------------------------------------- main

def per_size(text, sizes, kind):
    values = [kind(v) for v in text.split()]
    return {s: values[min(i, len(values) - 1)] for i, s in enumerate(sizes)}


def write(work, program, measurements, sizes, delays, sleeps, size_minutes, started, load, final):
    """Writes the table and the raw numbers so far (after every round, so
    that a run stopped between rounds keeps them); the last time also
    prints the table."""
    mean_sleeps = {d: statistics.mean(v) for d, v in sleeps.items() if v}
    summary = summarize(measurements, sizes, delays, mean_sleeps)
    text = table(summary, sizes, delays)
    notes = ["sleeps: " + ", ".join("%s ms takes %.3f ms (%.3f-%.3f over %d rounds)"
                                   % (d, mean_sleeps[d], min(v), max(v), len(v)) for d, v in sleeps.items() if v)]
    for size in sizes:
        rounds = len(measurements.get((size, "0"), []))
        if rounds:
            notes.append("%d customers: %d rounds in %.1f minutes" % (size, rounds, size_minutes.get(size, 0)))
    if final:
        print("\n" + text + "\n\n" + "\n".join(notes))
        print("\n(%.0f s in all)" % (time.time() - started))
    with open(os.path.join(work, "distance.md"), "w") as f:
        f.write(text + "\n\n" + "\n".join(notes) + "\n")
    raw = [{"customers": size, "delay_ms": delay,
            "rounds": [[{k: v for k, v in m.items() if k != "output"} for m in run] for run in runs]}
           for (size, delay), runs in measurements.items()]
    with open(os.path.join(work, "distance.json"), "w") as f:
        json.dump({"program": program, "cores": os.cpu_count(), "load_at_start": load,
                   "load_at_end": os.getloadavg(), "started": time.strftime("%Y-%m-%d %H:%M", time.localtime(started)),
                   "seconds": time.time() - started, "sleeps_ms": sleeps, "mean_sleeps_ms": mean_sleeps,
                   "minutes_per_size": size_minutes, "finished": final,
                   "summary": [dict(v) for v in summary.values()], "runs": raw}, f, ensure_ascii=False, indent=1)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--program", required=True)
    p.add_argument("--shim", required=True, help="the library that makes the program's pauses return at once")
    p.add_argument("--work", required=True)
    p.add_argument("--sizes", default="10000 100000")
    p.add_argument("--delays", default="0 0.5 2", help="round trip delays in ms; 0 is run first in each round")
    p.add_argument("--repeats", default="3 2", help="the least rounds per size (the last for the sizes after)")
    p.add_argument("--max-repeats", type=int, default=5, help="the most rounds per size")
    p.add_argument("--minutes", type=float, default=30,
                   help="rounds past --repeats run while a size's rounds fit in this time")
    p.add_argument("--no-compare", action="store_true", help="skip the run on the embedded store")
    a = p.parse_args()
    program = os.path.abspath(a.program)
    module = os.path.join(os.path.dirname(program), MODULE)
    work = os.path.abspath(a.work)
    os.makedirs(work, exist_ok=True)
    sizes = sorted(int(s) for s in a.sizes.split())
    delays = [d for d in a.delays.split() if float(d) != 0]
    delays.insert(0, "0")
    repeats = per_size(a.repeats, sizes, int)

    measurements, failures, started, load = {}, [], time.time(), os.getloadavg()
    sleeps, size_minutes = {d: [] for d in delays[1:]}, {}
    for size in sizes:
        demo = os.path.join(work, "demo-%d" % size)
        print("== %d customers: demo made in %.1f s" % (size, make_demo(program, demo, size)), flush=True)
        base = os.path.join(work, "standin-%d.db" % size)
        t = time.time()
        tables = convert_store(os.path.join(demo, "store"), base)
        print("   stand-in database made in %.1f s (%d tables, %d rows)"
              % (time.time() - t, len(tables), sum(tables.values())), flush=True)

        reference = None
        if not a.no_compare:
            root = os.path.join(work, "embedded-%d" % size)
            shutil.rmtree(root, ignore_errors=True)
            shutil.copytree(demo, root)
            print("   embedded store:", flush=True)
            reference = sequence(Runner(program, a.shim, root), None, None, 0, tables, {})
            measurements[(size, "embedded")] = [reference]
            for m in reference:
                if m["status"] != 0:
                    failures.append("%d customers, embedded store, %s: status %d: %s"
                                    % (size, m["operation"], m["status"], m.get("error") or m.get("stderr", "")[-400:]))
            shutil.rmtree(root, ignore_errors=True)

        root = os.path.join(work, "server-root")
        server_root(root, module)
        database = os.path.join(work, "standin-run.db")
        rounds_started = time.time()
        for turn in range(1, max(repeats[size], a.max_repeats) + 1):
            spent = time.time() - rounds_started
            if turn > repeats[size] and spent / (turn - 1) * turn > a.minutes * 60:
                break
            taken = time_sleeps(delays)
            for d, ms in taken.items():
                sleeps[d].append(ms)
            print("   round %d (sleeps take %s)" % (turn, ", ".join("%.3f ms for %s" % (ms, d)
                                                            for d, ms in taken.items())), flush=True)
            for delay in delays:
                copy_database(base, database)
                log = os.path.join(work, "standin-%d-%sms-%d.log" % (size, delay, turn))
                if os.path.exists(log):
                    os.remove(log)
                print("    stand-in, %s ms per round trip:" % delay, flush=True)
                runs = sequence(Runner(program, a.shim, root), database, log, float(delay), tables, {})
                if turn > 1:
                    os.remove(log)
                measurements.setdefault((size, delay), []).append(runs)
                known = len(failures)
                for m in runs:
                    if m["status"] != 0:
                        failures.append("%d customers, %s ms, round %d, %s: status %d: %s"
                                        % (size, delay, turn, m["operation"], m["status"],
                                           m.get("error") or m.get("stderr", "")[-400:]))
                    ref = next((r for r in reference or [] if r["operation"] == m["operation"]), {})
                    if "results" in ref and "results" in m:
                        differ = [k for k in ref["results"] if ref["results"][k] != m["results"][k]]
                        if differ:
                            stem = os.path.join(work, "differs-%d-%sms-%d-%s" % (
                                size, delay, turn, re.sub(r"\W+", "-", m["operation"]).strip("-")))
                            for which, run in (("embedded", ref), ("standin", m)):
                                with open("%s.%s.txt" % (stem, which), "w") as f:
                                    f.write(run["output"][0] + "\n---- stderr\n" + run["output"][1])
                            failures.append("%d customers, %s ms, round %d, %s: %s differ from the embedded store "
                                            "(%s.*.txt)" % (size, delay, turn, m["operation"], ", ".join(differ), stem))
                for f in failures[known:]:
                    print("   FAILED: " + f, flush=True)
                for m in runs:
                    m.pop("output", None)
            size_minutes[size] = (time.time() - rounds_started) / 60
            write(work, program, measurements, sizes, delays, sleeps, size_minutes, started, load, final=False)
        os.remove(database)
        for runs in measurements.get((size, "embedded"), []):
            for m in runs:
                m.pop("output", None)

    write(work, program, measurements, sizes, delays, sleeps, size_minutes, started, load, final=True)
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
