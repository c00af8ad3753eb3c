"""T-SQL as SQLite runs it: a batch split into its statements, the rewrites
of the forms the tool sends (three-part names, SELECT ... INTO, TOP, the
index options, RIGHT/LEFT/ISNULL/LEN/SUBSTRING, + joining a quoted text,
UPDATE of an alias that names a table or a derived table of one table among
the sources of FROM), the functions SQLite lacks, the session's @@ values,
the server's conversion of a narrow literal to its database's code page, and
SQLite's errors in the server's numbers and words."""

import re

from .protocol import as_text


def register_functions(db):
    """The server's functions that SQLite lacks, on a SQLite connection."""
    db.create_function("RIGHT", 2, right)
    db.create_function("LEFT", 2, left)
    db.create_function("LEN", 1, length)


def narrow_literals(sql, codepage):
    """sql as the server reads it in a database of that code page: in each
    narrow literal '...' (not N'...'), every character the code page cannot
    hold becomes '?', one per UTF-16 unit as the server converts a varchar
    literal; N'...' literals keep every character."""
    codec = "cp%d" % codepage

    def convert(m):
        if m.group(1):
            return m.group(0)
        out = []
        for c in m.group(2):
            try:
                c.encode(codec)
                out.append(c)
            except UnicodeEncodeError:
                out.append("?" * (2 if ord(c) > 0xFFFF else 1))
        return "'" + "".join(out) + "'"

    return re.sub(r"(\bN)?'((?:[^']|'')*)'", convert, sql)


def session_values(sql, values):
    """sql with each @@NAME of values (the session's @@OPTIONS, for one)
    outside quotes replaced by its number."""
    parts = re.split(r"('(?:[^']|'')*')", sql)
    for i in range(0, len(parts), 2):
        parts[i] = re.sub(r"@@(\w+)\b", lambda m: str(values.get(m.group(1).upper(), m.group(0))), parts[i])
    return "".join(parts)


def split_batch(sql):
    """The statements of a batch: its text split at each semicolon outside
    quotes, brackets and double quotes, empty parts dropped."""
    parts, start, quote = [], 0, None
    closing = {"'": "'", '"': '"', "[": "]"}
    for i, c in enumerate(sql):
        if quote:
            if c == quote:
                quote = None
        elif c in closing:
            quote = closing[c]
        elif c == ";":
            parts.append(sql[start:i])
            start = i + 1
    parts.append(sql[start:])
    # A line break after the semicolon only separates.
    parts = [p[1:] if i and p.startswith("\n") else p for i, p in enumerate(parts)]
    return [p for p in parts if p.strip()] or [sql]


def rewrite(sql):
    """The T-SQL forms the tool sends, in SQLite's words. Text inside quotes
    is left alone."""
    quoted = []

    def stash(m):
        quoted.append(m.group(0))
        return "\x01%d\x01" % (len(quoted) - 1)

    code = re.sub(r"'(?:[^']|'')*'", stash, sql)
    code = re.sub(r"\bN(?=\x01)", "", code)  # N'...' literals
    code = re.sub(r"\b(\w+)\.(?:dbo)?\.(\w+)\b", r'"\1..\2"', code)
    code = re.sub(r"\bISNULL\s*\(", "IFNULL(", code, flags=re.I)
    code = re.sub(r"\b(LEFT|RIGHT)\s*\(", lambda m: '"%s"(' % m.group(1).upper(), code, flags=re.I)
    code = re.sub(r"\bCREATE\s+(?:NON)?CLUSTERED\s+INDEX\b", "CREATE INDEX", code, flags=re.I)
    # Index names are scoped per table on the server, per database in SQLite.
    code = re.sub(r"\bCREATE\s+INDEX\s+(?:\[([^\]]+)\]|(\w+))\s+ON\s+\"([^\"]+)\"",
                  lambda m: 'CREATE INDEX "%s.%s" ON "%s"' % (m.group(3), m.group(1) or m.group(2), m.group(3)),
                  code, flags=re.I)
    code = re.sub(r"\)\s*WITH\s*\([^()]*\)\s*(ON\s*\[PRIMARY\]\s*)?$", ")", code, flags=re.I)
    code = re.sub(r"\)\s*ON\s*\[PRIMARY\]\s*$", ")", code, flags=re.I)
    # Lock hints on a table: one connection writes at a time here.
    code = re.sub(r"\s+WITH\s*\(\s*(?:UPDLOCK|HOLDLOCK|ROWLOCK)(?:\s*,\s*(?:UPDLOCK|HOLDLOCK|ROWLOCK))*\s*\)",
                  "", code, flags=re.I)
    code = re.sub(r"\bCOLLATE\s+Latin1_General_BIN2?\b", "COLLATE BINARY", code, flags=re.I)
    m = re.match(r"^\s*SELECT\s+(.*?)\s+INTO\s+(\"[^\"]+\"|\[[^\]]+\]|\w+)\s+FROM\b", code, flags=re.I | re.S)
    if m:
        code = "CREATE TABLE %s AS SELECT %s FROM%s" % (m.group(2), m.group(1), code[m.end():])
    m = re.match(r"^\s*SELECT\s+TOP\s+\(?(\d+)\)?\s", code, flags=re.I)
    if m:
        code = "SELECT " + code[m.end():].rstrip().rstrip(";") + " LIMIT " + m.group(1)
    code = re.sub(r"\bSUBSTRING\s*\(", "substr(", code, flags=re.I)
    # + joins texts when one side is a quoted text (SQLite would add numbers).
    code = re.sub(r"\+(?=\s*\x01)", "||", code)
    code = re.sub(r"(?<=\x01)(\s*)\+", r"\1||", code)
    code = update_through_alias(code)
    return re.sub(r"\x01(\d+)\x01", lambda m: quoted[int(m.group(1))], code)


def outside_parentheses(code, pattern):
    """The matches of pattern in code that are not inside parentheses."""
    depth, found = 0, []
    for m in re.finditer(r"[()]|" + pattern, code, flags=re.I):
        if m.group(0) == "(":
            depth += 1
        elif m.group(0) == ")":
            depth -= 1
        elif depth == 0:
            found.append(m)
    return found


def update_through_alias(code):
    """UPDATE T1 SET ... FROM <sources> WHERE ...: the server updates the
    table behind the alias T1, one of the sources: a table, or a derived
    table that selects columns of one table with an optional WHERE. SQLite
    names the table it updates (with the alias) and takes only the other
    sources in FROM, so a derived table's WHERE joins the statement's, its
    columns named through the alias (another source may have the same
    names)."""
    m = re.match(r"^\s*UPDATE\s+(\w+)\s+SET\s", code, flags=re.I)
    froms = outside_parentheses(code, r"\bFROM\b") if m else []
    if not froms:
        return code
    alias = m.group(1)
    wheres = [w for w in outside_parentheses(code, r"\bWHERE\b") if w.start() > froms[0].start()]
    end = wheres[0].start() if wheres else len(code)
    target, others = None, []
    for source in [s.strip() for s in split_outside(code[froms[0].end():end])]:
        named = re.match(r"^(.*?)\s+(?:AS\s+)?(\w+)$", source, flags=re.I | re.S)
        if named and named.group(2).upper() == alias.upper():
            target = named.group(1).strip()
        else:
            others.append(source)
    if target is None:
        return code
    conditions = []
    derived = re.match(r"^\(\s*SELECT\s+(.*?)\s+FROM\s+(\"[^\"]+\"|\w+)\s*(?:WHERE\s+(.*?))?\s*\)$", target,
                       flags=re.I | re.S)
    table = target
    if derived:
        table = derived.group(2)
        if derived.group(3):
            inner = derived.group(3)
            for column in [c.strip() for c in derived.group(1).split(",")]:
                if re.fullmatch(r"\w+", column):
                    inner = re.sub(r'(?<![\w."])%s\b(?!\s*\()' % column, "%s.%s" % (alias, column), inner)
            conditions.append("(%s)" % inner)
    if wheres and code[wheres[0].end():].strip():
        conditions.append("(%s)" % code[wheres[0].end():].strip())
    text = "UPDATE %s AS %s SET %s" % (table, alias, code[m.end():froms[0].start()].strip())
    if others:
        text += " FROM " + ", ".join(others)
    if conditions:
        text += " WHERE " + " AND ".join(conditions)
    return text


def split_outside(code):
    """code split at the commas outside parentheses."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(code):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(code[start:i])
            start = i + 1
    parts.append(code[start:])
    return parts


def right(text, n):
    if text is None or n is None:
        return None
    text = as_text(text)
    return text[-n:] if n > 0 else ""


def left(text, n):
    if text is None or n is None:
        return None
    return as_text(text)[:max(n, 0)]


def length(text):
    """LEN: characters without the trailing blanks."""
    if text is None:
        return None
    return len(as_text(text).rstrip(" "))


def sqlite_error(exc, sql):
    """SQLite's error for sql as the server's: (number, message, severity)."""
    text = str(exc)
    m = re.match(r"no such table: (.*)", text)
    if m:
        name = m.group(1).strip('"')
        if re.match(r"^\s*DROP\s+TABLE", sql, re.I):
            return (3701, "Cannot drop the table '%s', because it does not exist or you do not have "
                          "permission." % name, 11)
        return 208, "Invalid object name '%s'." % name, 16
    m = re.match(r"table (.*) already exists", text)
    if m:
        return 2714, "There is already an object named '%s' in the database." % m.group(1).strip('"'), 16
    return 102, "Incorrect syntax or statement the stand-in cannot run: %s" % text, 15
