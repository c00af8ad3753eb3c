"""The scenario: a JSON file, read again at every login, that says how the
server is set up and what it does at the worst moment. Each rule's action is
a small class below (a Behaviour): it takes the request the rule matched and
answers it through the session's own means, so a new action is one more
class in ACTIONS.

  {"login": "normal" | "silent" | "refused",
                                   # silent: accept TCP, never answer;
                                   # refused: every login fails (18456)
   "browser": "silent" | {"delay_ms": N},
                                   # the instance browser: no answer, or
                                   # a late one
   "server": {"ProductVersion": ..., "Edition": ...},
                                   # SERVERPROPERTY's answers
   "denied": ["TV_PRES:CREATE TABLE"],
                                   # HAS_PERMS_BY_NAME says 0 for these
   "user_options": ["NOCOUNT", "XACT_ABORT", "IMPLICIT_TRANSACTIONS"],
                                   # on in every new session, as the
                                   # server's 'user options' set them
   "codepage": 949 | 1252,         # the database's code page (949)
   "rules": [{"match": REGEX,      # searched in a statement's text, or a
                                   #   transaction request's ("COMMIT
                                   #   TRANSACTION", ...)
              "nth": N,            # the Nth match (1-based; 0 or absent:
                                   #   every one)
              "action": ACTION, ...}]}

Actions (Behaviour classes):
  "close"        the connection closes at the request, which does not run
  "close_after"  the request runs (a commit commits), then the connection
                 closes without its answer
  "hang"         the request is never answered
  "error"        "number" (50000), "message", "severity" (16): the statement
                 fails and does not run; the transaction stays open and the
                 batch goes on (under XACT_ABORT it aborts, as "abort")
  "abort"        "number" (1205), "message", "severity": a batch-aborting
                 error: the statement does not run, the open transaction is
                 rolled back, the batch ends
  "trigger"      "count" (1), "print" (none), "nocount" (false), "rollback"
                 (false): the statement runs, then an AFTER trigger's
                 statement answers with its count (and its PRINT); with
                 "rollback" the trigger rolls the transaction back and the
                 batch ends with error 3609
"""

import json
import os
import re
import threading

# The server's messages for the numbers a rule may give without a message.
MESSAGES = {
    1205: "Transaction (Process ID {spid}) was deadlocked on lock resources with another process and has been "
          "chosen as the deadlock victim. Rerun the transaction.",
    1222: "Lock request time out period exceeded.",
    3609: "The transaction ended in the trigger. The batch has been aborted.",
}
SEVERITIES = {1205: 13}


class Behaviour:
    """What the server does with a request a rule took. answer(session,
    text, run) returns the session's Step for it; run() carries the request
    out as it would have been without the rule."""

    def __init__(self, rule):
        self.rule = rule

    def answer(self, session, text, run):
        raise NotImplementedError

    def server_error(self, session, default_number):
        """The rule's (number, message, severity), the server's own words
        when the rule gives none."""
        number = self.rule.get("number", default_number)
        message = self.rule.get("message")
        if message is None:
            message = MESSAGES.get(number, "Error %d raised by the scenario." % number).format(spid=session.spid)
        return number, message, self.rule.get("severity", SEVERITIES.get(number, 16))


class Close(Behaviour):
    """The connection closes at the request; what came before it in the
    batch took effect, and every answer is lost with the connection."""

    def answer(self, session, text, run):
        session.end_connection(text, hang=False)


class Hang(Behaviour):
    """The request is never answered; the session waits for the client to
    go."""

    def answer(self, session, text, run):
        session.end_connection(text, hang=True)


class CloseAfter(Behaviour):
    """The request is carried out, then the connection closes before its
    answer: the client loses a connection on which the work was done."""

    def answer(self, session, text, run):
        step = run()
        step.close_after = True
        return step


class Error(Behaviour):
    """A statement-terminating error: the statement does not run, the
    transaction stays open, the batch goes on."""

    def answer(self, session, text, run):
        return session.refuse(text, *self.server_error(session, 50000))


class Abort(Behaviour):
    """A batch-aborting error (a deadlock victim's 1205): the statement does
    not run and the server rolls back the session's transaction."""

    def answer(self, session, text, run):
        return session.abort(*self.server_error(session, 1205))


class Trigger(Behaviour):
    """An AFTER trigger on the statement's table: the statement runs, then
    the trigger's PRINT (an informational message) and its statement's done
    token (DONEINPROC, with its count unless NOCOUNT is on in the session or
    in the trigger) come before the statement's own done token, the order
    the server sends them in. A trigger that rolls back undoes the statement
    and the whole transaction, and the batch ends with 3609."""

    def answer(self, session, text, run):
        rollback = bool(self.rule.get("rollback"))
        # An autocommit statement is a transaction of its own that the
        # trigger can still roll back.
        held = rollback and session.hold_statement(text)
        step = run()
        if step.error:
            if held:
                session.release_statement()
            return step
        fired = b""
        if self.rule.get("print") is not None:
            fired += session.message(self.rule["print"])
        counted = not (self.rule.get("nocount") or session.options.on("NOCOUNT"))
        fired += session.trigger_done(self.rule.get("count", 1) if counted else None)
        body, own_done = step.tokens[:-session.DONE_LENGTH], step.tokens[-session.DONE_LENGTH:]
        if not rollback:
            step.tokens = body + fired + own_done
            return step
        return session.abort(3609, MESSAGES[3609], 16, tokens_before=body + fired, lines_before=step.before)


ACTIONS = {
    "close": Close,
    "close_after": CloseAfter,
    "hang": Hang,
    "error": Error,
    "abort": Abort,
    "trigger": Trigger,
}


class Unknown(Behaviour):
    """A rule whose action the stand-in does not know: the statement fails
    saying so, for the scenario's author to see."""

    def answer(self, session, text, run):
        return session.refuse(text, 40002, "The stand-in does not know the action '%s'." % self.rule.get("action"),
                              16)


class Scenario:
    def __init__(self, path):
        self.path = path
        self.mutex = threading.Lock()
        self.text = None
        self.data = {}
        self.counts = {}

    def reload(self):
        with self.mutex:
            text = ""
            if self.path and os.path.exists(self.path):
                with open(self.path, encoding="utf-8") as f:
                    text = f.read()
            if text != self.text:
                self.text = text
                self.data = json.loads(text) if text.strip() else {}
                self.counts = {}
            return self.data

    def login(self):
        """Reads the file again; "normal" or "silent"."""
        return self.reload().get("login", "normal")

    def user_options(self):
        return [name.upper() for name in self.data.get("user_options", [])]

    def codepage(self):
        return int(self.data.get("codepage", 949))

    def rule_for(self, text):
        """The behaviour of the rule that takes this request, counting every
        match; None when no rule takes it."""
        with self.mutex:
            for i, rule in enumerate(self.data.get("rules", [])):
                if not re.search(rule["match"], text, re.S):
                    continue
                self.counts[i] = self.counts.get(i, 0) + 1
                nth = rule.get("nth", 0)
                if nth in (0, None) or nth == self.counts[i]:
                    return ACTIONS.get(rule.get("action"), Unknown)(rule)
            return None
