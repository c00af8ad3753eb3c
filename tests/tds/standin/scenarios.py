"""The scenario: a JSON file, read again at every login, that says what the
server does at the worst moment. Each rule's action is a small class below
(a Behaviour): it takes the request the rule matched and answers it through
the session's own means, so a new action is one more class in ACTIONS.

  {"login": "normal" | "silent",   # silent: accept TCP, never answer
   "rules": [{"match": REGEX,      # searched in a statement's text, or a
                                   #   transaction request's ("COMMIT
                                   #   TRANSACTION", ...)
              "nth": N,            # the Nth match (1-based; 0 or absent:
                                   #   every one)
              "action": ACTION, ...}]}

Actions (Behaviour classes):
  "close"        the connection closes at the request, which does not run
  "hang"         the request is never answered
  "error"        "number" (50000), "message", "severity" (16): the statement
                 fails and does not run; the batch goes on
"""

import json
import os
import re
import threading


class Behaviour:
    """What the server does with a request a rule took. answer(session,
    text, run) returns the session's Step for it; run() carries the request
    out as it would have been without the rule."""

    def __init__(self, rule):
        self.rule = rule

    def answer(self, session, text, run):
        raise NotImplementedError

    def server_error(self, session, default_number):
        """The rule's (number, message, severity)."""
        number = self.rule.get("number", default_number)
        message = self.rule.get("message", "Error %d raised by the scenario." % number)
        return number, message, self.rule.get("severity", 16)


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


class Error(Behaviour):
    """A statement-terminating error: the statement does not run, the
    transaction stays open, the batch goes on."""

    def answer(self, session, text, run):
        return session.refuse(text, *self.server_error(session, 50000))


ACTIONS = {
    "close": Close,
    "hang": Hang,
    "error": Error,
}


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

    def rule_for(self, text):
        """The behaviour of the rule that takes this request, counting every
        match; None when no rule takes it (or its action is none of
        ACTIONS)."""
        with self.mutex:
            for i, rule in enumerate(self.data.get("rules", [])):
                if not re.search(rule["match"], text, re.S):
                    continue
                self.counts[i] = self.counts.get(i, 0) + 1
                nth = rule.get("nth", 0)
                if nth in (0, None) or nth == self.counts[i]:
                    action = ACTIONS.get(rule.get("action"))
                    return action(rule) if action else None
            return None
