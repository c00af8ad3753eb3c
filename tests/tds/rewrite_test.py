#!/usr/bin/env python3
"""The stand-in server's rewrites of the encryption run's statements, run on
SQLite as the stand-in runs them: each statement changes exactly the rows the
server would change, and no others."""

import os
import sqlite3
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import rewrite as tsql  # noqa: E402

MAPPING = [("8207161234567", "V1"), ("6807032345678", "V2"), ("", "V0")]


def database():
    db = sqlite3.connect(":memory:", isolation_level=None)
    tsql.register_functions(db)
    db.execute('CREATE TABLE "TV_BASE..TEMP_MAPPING_BAK" (PANUM NVARCHAR(20), ENCRYPT NVARCHAR(100), '
               'CHECKFLG NVARCHAR(1))')
    db.executemany('INSERT INTO "TV_BASE..TEMP_MAPPING_BAK" (PANUM, ENCRYPT) VALUES (?, ?)', MAPPING)
    return db


class EncryptionRun(unittest.TestCase):
    # statement, table and its columns, rows before, rows after
    cases = [
        ("a derived table of the rows still plain and without a value; the "
         "mapping's PANUM shares the name of the table's",
         "UPDATE T1    SET TEMPNUM = T2.ENCRYPT, PANUM = LEFT(T2.PANUM,7) + '******'   FROM (SELECT PANUM, TEMPNUM"
         "           FROM TV_PRES..PS_MAIN          WHERE RIGHT(PANUM,6) <> '******' AND TEMPNUM IS NULL) AS T1,"
         "        TV_BASE..TEMP_MAPPING_BAK AS T2  WHERE T1.PANUM = T2.PANUM ",
         "TV_PRES..PS_MAIN", ("PRESERIAL", "PANUM", "TEMPNUM"),
         [("1", "8207161234567", None),     # mapped, plain, no value: masked
          ("2", "6807032345678", "OWN"),    # already has a value: left
          ("3", "8207161******", None),     # already masked: left
          ("4", "9001011234568", None),     # not in the mapping: left
          ("5", "", None)],                 # the empty entry: masked as the server does
         [("1", "8207161******", "V1"), ("2", "6807032345678", "OWN"), ("3", "8207161******", None),
          ("4", "9001011234568", None), ("5", "******", "V0")]),
        ("a second number column of the same table",
         "UPDATE T1    SET TEMPNUM_1 = T2.ENCRYPT, INSNUM = LEFT(T2.PANUM,7) + '******'   FROM (SELECT INSNUM, "
         "TEMPNUM_1           FROM TV_BASE..CD_PERSON          WHERE RIGHT(INSNUM,6) <> '******' AND TEMPNUM_1 IS "
         "NULL) AS T1,        TV_BASE..TEMP_MAPPING_BAK AS T2  WHERE T1.INSNUM = T2.PANUM ",
         "TV_BASE..CD_PERSON", ("PANUM", "TEMPNUM", "INSNUM", "TEMPNUM_1"),
         [("8207161234567", None, "6807032345678", None), ("6807032345678", None, "9001011234568", None)],
         [("8207161234567", None, "6807032******", "V2"), ("6807032345678", None, "9001011234568", None)]),
        ("the table itself named T1, a dashed number keeping its dash",
         "UPDATE T1    SET TEMPNUM = T2.ENCRYPT, PREGNO = (CASE WHEN LEN(T1.PREGNO) = 14 AND "
         "SUBSTRING(T1.PREGNO,7,1) = '-' AND LEFT(T1.PREGNO,6) NOT LIKE '%-%' THEN LEFT(T1.PREGNO,8) ELSE "
         "LEFT(T2.PANUM,7) END) + '******'   FROM TV_PRES..QORA_DATAINFO AS T1,        TV_BASE..TEMP_MAPPING_BAK "
         "AS T2  WHERE REPLACE(T1.PREGNO,'-','') = T2.PANUM    AND RIGHT(REPLACE(T1.PREGNO,'-',''),6) <> '******' "
         "AND T1.TEMPNUM IS NULL ",
         "TV_PRES..QORA_DATAINFO", ("PREGNO", "TEMPNUM"),
         [("820716-1234567", None), ("6807032345678", None), ("820716-1******", "V1")],
         [("820716-1******", "V1"), ("6807032******", "V2"), ("820716-1******", "V1")]),
    ]

    def test_each_statement_changes_the_rows_the_server_changes(self):
        for what, sql, table, columns, before, after in self.cases:
            with self.subTest(what):
                db = database()
                db.execute('CREATE TABLE "%s" (%s)' % (table, ", ".join("%s NVARCHAR(100)" % c for c in columns)))
                db.executemany('INSERT INTO "%s" VALUES (%s)' % (table, ", ".join("?" * len(columns))), before)
                changed = db.execute(tsql.rewrite(sql)).rowcount
                self.assertEqual(db.execute('SELECT * FROM "%s" ORDER BY rowid' % table).fetchall(), after)
                self.assertEqual(changed, sum(b != a for b, a in zip(before, after)))
                self.assertEqual(db.execute('SELECT * FROM "TV_BASE..TEMP_MAPPING_BAK"').fetchall(),
                                 [m + (None,) for m in MAPPING])


class Texts(unittest.TestCase):
    def test_plus_joins_texts_and_still_adds_numbers(self):
        db = database()
        for sql, value in [("SELECT LEFT('8207161234567',7) + '******'", "8207161******"),
                           ("SELECT N'고객' + LEFT('12345',2)", "고객12"),
                           ("SELECT SUBSTRING('820716-1234567',7,1)", "-"),
                           ("SELECT 1 + 2", 3),
                           ("SELECT 'a+b'", "a+b")]:
            with self.subTest(sql):
                self.assertEqual(db.execute(tsql.rewrite(sql)).fetchone()[0], value)


if __name__ == "__main__":
    unittest.main()
