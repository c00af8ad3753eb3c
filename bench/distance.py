#!/usr/bin/env python3
"""The tool's operations at network distance.

Each operation that reads or writes record by record is run through the real
program against the stand-in database server (tests/tds/tds_server.py),
which waits a given delay before it answers each request: a network round
trip of that length. Per operation this measures the records it goes
through, the round trips it makes (counted in the stand-in's log), the round
trips per record, the wall time at each delay, and a floor: the time at
delay 0 (the program's and the server's own work) plus the unavoidable round
trips times the delay.

A round trip is one request and its reply: a login, a SQL batch (one, however
many statements it holds), or a transaction request the ODBC driver sends to
begin, commit or roll back (a commit that begins the next transaction at once
is one request, logged as two lines). The unavoidable ones are those of
statement shapes (the text with quoted literals and numbers replaced by ?; a
batch of several statements has the shape of its first) sent fewer than
records/20 times in the run: once, per page, per table, per pass. The rest
are sent per record, and sending several records' statements in one batch
folds them. The dispensing audit goes through two sets of records: the
records it checks, and those it lists, for each of which it looks up the
customer's record; the lookups count against the listed records.

For each size a demo root is made with the program, its embedded store is
copied into one stand-in database, and the operations run in the order of
the work, on a fresh copy of that database for each delay. The same sequence
runs once on the embedded store, and every operation must print the same
results on both (exit status, status and message lines, grid rows).

  distance.py --program JUMINCHECK --shim LIBSKIP --work DIR
              [--sizes "10000 100000"] [--delays "0 0.5 2"] [--no-compare]

Writes DIR/distance.md (the table) and DIR/distance.json (the raw numbers).
Exit status 1 when an operation failed or printed other results than on the
embedded store.
"""

import argparse
import fcntl
import hashlib
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "tests", "tds", "tds_server.py")
# One stand-in at a time on this machine (its instance browser's UDP port is
# fixed); the stand-in's tests take the same lock.
BROWSER_LOCK = "/tmp/jumincheck-tds-browser.lock"
DATABASES = ("TV_BASE", "TV_PRES", "TV_EDIRECE", "TV_EDISEND")
MODULE = "IndvInfmCrypto.so"
# Statement shapes sent fewer than records / FOLD times are unavoidable.
FOLD = 20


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

def unavoidable(shapes, records, also=None, also_pattern=None):
    """The round trips of the shapes sent fewer than records / FOLD times;
    the shapes that match also_pattern count against the other set of
    records, also."""
    return sum(n for s, n in shapes.items()
               if n < (also if also_pattern and re.search(also_pattern, s) else records) / FOLD)


def grid(text):
    return [line.split("\t") for line in text.splitlines()]


class Operation:
    def __init__(self, name, args, records, what, before=False, also=None):
        self.name, self.args, self.records, self.what, self.before = name, args, records, what, before
        # A second set of records the operation goes through one by one:
        # (records(state, db, out, err), what, the statements that go through
        # them: a pattern of their text).
        self.also = also


def number(pattern, text):
    m = re.search(pattern, text)
    if not m:
        raise RuntimeError("not found in the output: %s" % pattern)
    return int(m.group(1))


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
        Operation("audit-dispensing --restore", lambda s: ["audit-dispensing", "--table", "PS_MAIN", "--restore",
                                                          "--yes"],
                  lambda s, db, out, err: count(db, 'SELECT COUNT(*) FROM "TV_PRES..PS_MAIN" '
                                                    "WHERE substr(PANUM, -6) = '******' AND TEMPNUM IS NOT NULL"),
                  "dispensing records checked", before=True,
                  also=(lambda s, db, out, err: out.split("\n\n")[0].count("\n"),
                        "listed, each with a lookup of its customer", r"\bFROM TV_BASE\.\.CD_PERSON\b")),
        Operation("repair", lambda s: ["repair", s["repair"][0], str(s["repair"][1]), "--yes"],
                  lambda s, db, out, err: count(db, 'SELECT COUNT(*) FROM "TV_BASE..CD_PERSON" WHERE CUSCODE = ?',
                                                s["repair"][0]), "records of the customer"),
        Operation("undo", lambda s: ["undo", s["undo"], "--yes"],
                  lambda s, db, out, err: count(db, 'SELECT COUNT(*) FROM "TV_BASE..JUMINCHECK_JOURNAL" '
                                                    'WHERE OPID = ?', s["undo"]), "journaled records"),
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
        started = time.time()
        r = subprocess.run([self.program, "--root", self.root] + args, env=self.env, capture_output=True,
                           text=True, stdin=subprocess.DEVNULL)
        return r.returncode, time.time() - started, r.stdout, r.stderr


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
            print("    %-28s %s" % (op.name, m["error"]), flush=True)
            if log_path and os.path.exists(log_path):
                offset = os.path.getsize(log_path)
        measured.append(m)
    return measured


def measure(runner, op, database, log_path, delay_ms, state, offset):
    """Runs one operation (on the stand-in when database is given) and
    returns its measurement and the log's new offset."""
    args = op.args(state)
    if database is None:
        rc, seconds, out, err = runner.run(args)
        lines = []
    else:
        if op.before:
            records = op.records(state, database, None, None)
        with StandIn(database, log_path, delay_ms):
            rc, seconds, out, err = runner.run(args)
            lines, offset = read_log(log_path, offset)
            prepare_next(runner, op, out, state)
            offset = read_log(log_path, offset)[1]
    if database is None:
        prepare_next(runner, op, out, state)
    m = {"operation": op.name, "args": args, "status": rc, "seconds": seconds,
         "results": results(runner.root, rc, out, err), "output": (out, err)}
    if database is not None:
        trips = round_trips(lines)
        m["round_trips"] = len(trips)
        m["records"] = records if op.before else op.records(state, database, out, err)
        m["records_what"] = op.what
        shapes = {}
        for t in trips:
            shapes[t] = shapes.get(t, 0) + 1
        if op.also:
            m["also"] = op.also[0](state, database, out, err)
            m["also_what"] = op.also[1]
        m["unavoidable"] = unavoidable(shapes, m["records"], m.get("also"), op.also[2] if op.also else None)
        m["shapes"] = sorted(([n, s[:300]] for s, n in shapes.items()), reverse=True)[:12]
        m["logins"] = shapes.get("login", 0)
    if rc != 0:
        m["stderr"] = err[-2000:]
    print("    %-28s status %d  %8.2f s%s" % (op.name, rc, seconds,
          "  %7d round trips, %d records" % (m["round_trips"], m["records"]) if "records" in m else ""),
          flush=True)
    return m, offset


def prepare_next(runner, op, out, state):
    """Picks what the next operations need from what this one listed: the
    repair's customer and history row from the customer audit, the undo's
    operation from the journal after the repair (runs not measured)."""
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
        rc, _, journal, err = runner.run(["journal", "--last", "1"])
        state["undo"] = grid(journal)[1][0]


# ---------------------------------------------------------------- the report

def seconds_text(s):
    return "%.1f s" % s if s >= 10 else "%.2f s" % s


def spaced(n):
    return "{:,}".format(n).replace(",", " ")


def table(measurements, sizes, delays):
    """One row per size and operation: its records, round trips (at the first
    delay it ran at; marked * when another delay's run made other round
    trips), their number per record, the unavoidable ones, and the time at
    each delay with the floor beside it."""
    head = ["operation", "customers", "records", "round trips", "per record", "unavoidable"]
    head += ["%s ms: time" % d if d == delays[0] else "%s ms: time (floor)" % d for d in delays]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    names = [op.name for op in operations({})]
    for size in sizes:
        for name in names:
            runs = [next((m for m in measurements.get((size, d), []) if m["operation"] == name), None)
                    for d in delays]
            counted = [r for r in runs if r and "records" in r]
            if not any(runs):
                continue
            first = counted[0] if counted else {}
            records = "-"
            if first:
                records = "%s %s" % (spaced(first["records"]), first["records_what"])
                if "also" in first:
                    records += "; %s %s" % (spaced(first["also"]), first["also_what"])
            trips = {r["round_trips"] for r in counted}
            row = [name, spaced(size), records,
                   spaced(first["round_trips"]) + ("*" if len(trips) > 1 else "") if first else "-",
                   "%.2f" % (first["round_trips"] / first["records"]) if first and first["records"] else "-",
                   spaced(first["unavoidable"]) if first else "-"]
            for r in runs:
                if r is None:
                    row.append("not run")
                elif r["status"] != 0 or "seconds" not in r:
                    row.append("failed")
                elif "floor_seconds" in r and r is not runs[0]:
                    row.append("%s (%s)" % (seconds_text(r["seconds"]), seconds_text(r["floor_seconds"])))
                else:
                    row.append(seconds_text(r["seconds"]))
            lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)


# ---------------------------------------------------------------- main

def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--program", required=True)
    p.add_argument("--shim", required=True, help="the library that makes the program's pauses return at once")
    p.add_argument("--work", required=True)
    p.add_argument("--sizes", default="10000 100000")
    p.add_argument("--delays", default="0 0.5 2", help="round trip delays in ms; the first is the base (0)")
    p.add_argument("--no-compare", action="store_true", help="skip the run on the embedded store")
    p.add_argument("--limit-minutes", type=float, default=40,
                   help="skip a size's run at a delay when it would take longer (judged by the run at 0)")
    a = p.parse_args()
    program = os.path.abspath(a.program)
    module = os.path.join(os.path.dirname(program), MODULE)
    work = os.path.abspath(a.work)
    os.makedirs(work, exist_ok=True)
    sizes = [int(s) for s in a.sizes.split()]
    delays = a.delays.split()
    if float(delays[0]) != 0:
        delays.insert(0, "0")

    measurements, failures, skipped, started, load = {}, [], [], time.time(), os.getloadavg()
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
            measurements[(size, "embedded")] = reference
            shutil.rmtree(root, ignore_errors=True)

        root = os.path.join(work, "server-root")
        server_root(root, module)
        database = os.path.join(work, "standin-run.db")
        for delay in delays:
            if delay != delays[0]:
                zero = measurements[(size, delays[0])]
                # The sleep of a round trip overruns its delay a little.
                expected = sum(m["seconds"] + m["round_trips"] * float(delay) * 1.15 / 1000.0 for m in zero)
                if expected > a.limit_minutes * 60:
                    print("   %s ms per round trip: not run, it would take about %.0f minutes (limit %g)"
                          % (delay, expected / 60, a.limit_minutes), flush=True)
                    skipped.append("%d customers at %s ms (about %.0f minutes)" % (size, delay, expected / 60))
                    continue
            copy_database(base, database)
            log = os.path.join(work, "standin-%d-%sms.log" % (size, delay))
            if os.path.exists(log):
                os.remove(log)
            print("   stand-in, %s ms per round trip:" % delay, flush=True)
            runs = sequence(Runner(program, a.shim, root), database, log, float(delay), tables, {})
            measurements[(size, delay)] = runs
            known = len(failures)
            for m in runs:
                if m["status"] != 0:
                    failures.append("%d customers, %s ms, %s: status %d: %s"
                                    % (size, delay, m["operation"], m["status"],
                                       m.get("error") or m.get("stderr", "")[-400:]))
                ref = next((r for r in reference or [] if r["operation"] == m["operation"]), {})
                if "results" in ref and "results" in m:
                    differ = [k for k in ref["results"] if ref["results"][k] != m["results"][k]]
                    if differ:
                        stem = os.path.join(work, "differs-%d-%sms-%s" % (size, delay, m["operation"].split()[0]))
                        for which, run in (("embedded", ref), ("standin", m)):
                            with open("%s.%s.txt" % (stem, which), "w") as f:
                                f.write(run["output"][0] + "\n---- stderr\n" + run["output"][1])
                        failures.append("%d customers, %s ms, %s: %s differ from the embedded store (%s.*.txt)"
                                        % (size, delay, m["operation"], ", ".join(differ), stem))
            for f in failures[known:]:
                print("   FAILED: " + f, flush=True)
            if reference and len(failures) == known:
                print("   every operation printed the same results as on the embedded store", flush=True)
        os.remove(database)
        for delay in delays:
            for m in measurements.get((size, delay), []):
                base = next(b for b in measurements[(size, delays[0])] if b["operation"] == m["operation"])
                if "unavoidable" in m and "seconds" in base:
                    m["floor_seconds"] = base["seconds"] + m["unavoidable"] * float(delay) / 1000.0
        for runs in measurements.values():
            for m in runs:
                m.pop("output", None)

    text = table(measurements, sizes, delays)
    print("\n" + text)
    for s in skipped:
        print("not run: " + s)
    print("\n(%.0f s in all)" % (time.time() - started))
    with open(os.path.join(work, "distance.md"), "w") as f:
        f.write(text + "\n")
    raw = [{"customers": size, "delay_ms": delay, "operations": runs} for (size, delay), runs in measurements.items()]
    with open(os.path.join(work, "distance.json"), "w") as f:
        json.dump({"program": program, "fold": FOLD, "cores": os.cpu_count(), "load_at_start": load,
                   "load_at_end": os.getloadavg(), "started": time.strftime("%Y-%m-%d %H:%M", time.localtime(started)),
                   "not_run": skipped, "runs": raw}, f, ensure_ascii=False, indent=1)
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
