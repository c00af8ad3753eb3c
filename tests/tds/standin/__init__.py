"""The stand-in database server's parts: protocol (packets and tokens),
rewrite (T-SQL as SQLite runs it), scenarios (the scenario file and one
class per scripted behaviour) and session (a connection's conversation).
tds_server.py beside this folder runs them."""
