"""The server's catalogue as the health check reads it, answered as SQL
Server would: SERVERPROPERTY, DATABASEPROPERTYEX(db, 'Collation'),
COLLATIONPROPERTY(name, 'CodePage'), HAS_PERMS_BY_NAME and APPLOCK_TEST as
functions of the session's SQLite connection, and the views
sys.configurations, sys.dm_tran_locks and sys.dm_exec_sessions as tables of
an in-memory database attached as "sys", filled afresh before each
statement that names one of them.

The scenario sets what they say (see scenarios.py): "server" (the
properties), "codepage" (the collations), "denied" (permissions refused, as
"DATABASE:PERMISSION"), "user_options" (the 'user options' setting)."""

import time

# The collation of each code page the stand-in's databases may have.
COLLATION_NAMES = {949: "Korean_Wansung_CI_AS", 1252: "SQL_Latin1_General_CP1_CI_AS"}
DATABASES = ("master", "tempdb", "model", "msdb", "TV_BASE", "TV_PRES", "TV_EDIRECE", "TV_EDISEND")
DATABASE_IDS = {name.upper(): i + 1 for i, name in enumerate(DATABASES)}
SERVER_PROPERTIES = {"ProductVersion": "15.0.2000.5", "ProductLevel": "RTM", "Edition": "Express Edition (64-bit)",
                     "MachineName": "LOCALHOST", "InstanceName": "QUINSET"}


def install(session):
    """The functions and the sys views on the session's connection, once it
    has logged in."""
    db = session.db
    state = session.state
    db.execute("ATTACH DATABASE ':memory:' AS sys")
    db.execute("CREATE TABLE sys.configurations (name TEXT, value_in_use INT)")
    db.execute("CREATE TABLE sys.dm_tran_locks (resource_type TEXT, resource_database_id INT, "
               "resource_description TEXT, request_mode TEXT, request_status TEXT, request_session_id INT)")
    db.execute("CREATE TABLE sys.dm_exec_sessions (session_id INT, host_name TEXT, program_name TEXT, "
               "login_time TEXT)")

    def server_property(name):
        properties = dict(SERVER_PROPERTIES)
        properties.update(state.scenario.data.get("server", {}))
        return properties.get(name)

    def database_property(database, name):
        if database is None or str(database).upper() not in DATABASE_IDS:
            return None
        if str(name).lower() == "collation":
            return COLLATION_NAMES.get(session.codepage)
        return None

    def collation_property(collation, name):
        if str(name).lower() != "codepage":
            return None
        for codepage, known in COLLATION_NAMES.items():
            if known == collation:
                return codepage
        return None

    def has_perms(securable, securable_class, permission):
        if str(securable_class).upper() == "DATABASE" and str(securable).upper() not in DATABASE_IDS:
            return None
        denied = [entry.upper() for entry in state.scenario.data.get("denied", [])]
        return 0 if ("%s:%s" % (securable, permission)).upper() in denied else 1

    def applock_test(principal, resource, mode, owner):
        held = state.locks.held.get(resource)
        return 1 if held is None or held[0] == session.spid else 0

    db.create_function("SERVERPROPERTY", 1, server_property)
    db.create_function("DATABASEPROPERTYEX", 2, database_property)
    db.create_function("COLLATIONPROPERTY", 2, collation_property)
    db.create_function("HAS_PERMS_BY_NAME", 3, has_perms)
    db.create_function("APPLOCK_TEST", 4, applock_test)


def refresh(session, text):
    """Fills the sys views from the server's state when text names one."""
    if "sys." not in text.lower():
        return
    db = session.db
    state = session.state
    user_options = sum(session.options.FLAGS[name] for name in state.scenario.user_options())
    db.execute("DELETE FROM sys.configurations")
    db.execute("INSERT INTO sys.configurations VALUES ('user options', ?)", (user_options,))
    db.execute("DELETE FROM sys.dm_tran_locks")
    with state.locks.mutex:
        held = list(state.locks.held.items())
    for resource, (spid, _count) in held:
        db.execute("INSERT INTO sys.dm_tran_locks VALUES ('APPLICATION', 1, ?, 'X', 'GRANT', ?)",
                   ("0:[%s]:(8e14701f)" % resource[:32], spid))
    db.execute("DELETE FROM sys.dm_exec_sessions")
    with state.mutex:
        sessions = list(state.sessions.items())
    for spid, (host, program, login_time) in sessions:
        db.execute("INSERT INTO sys.dm_exec_sessions VALUES (?, ?, ?, ?)", (spid, host, program, login_time))


def login_time():
    """The server's datetime of now, as the catalogue shows it."""
    now = time.time()
    return time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(now)) + ".%03d" % int(now % 1 * 1000)
