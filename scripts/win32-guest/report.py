#!/usr/bin/env python3
"""Writes CTest's summary lines and each failing test's output from a run.

Usage: report.py CTEST_LOG JUNIT_XML SUMMARY_OUT FAILURES_OUT
The summary is what CTest prints at its end (the share of tests passed, the
time, the failed tests); the failures are the output of every test that
failed or did not run, from CTest's JUnit file, its last 300 lines each.
"""
import re
import sys
import xml.etree.ElementTree as ET

KEEP_LINES = 300


def summary(log_text):
    lines = log_text.splitlines()
    for i, line in enumerate(lines):
        if re.search(r"\d+% tests passed", line):
            return "\n".join(lines[i:]) + "\n"
    return "CTest printed no summary; its last lines:\n" + "\n".join(lines[-40:]) + "\n"


def failures(junit_path):
    try:
        root = ET.parse(junit_path).getroot()
    except (OSError, ET.ParseError) as error:
        return f"no JUnit file to read ({error})\n"
    out = []
    for case in root.iter("testcase"):
        status = case.get("status", "")
        if status in ("run", "disabled") or (status == "" and case.find("failure") is None):
            continue
        text = case.findtext("system-out") or ""
        lines = text.splitlines()
        if len(lines) > KEEP_LINES:
            lines = [f"... ({len(lines) - KEEP_LINES} lines before these)"] + lines[-KEEP_LINES:]
        out.append(f"---- {case.get('name')} ({status or 'failed'}, {case.get('time')} s)\n")
        out.append("\n".join(lines) + "\n")
    return "".join(out)


def main():
    log_path, junit_path, summary_path, failures_path = sys.argv[1:5]
    with open(log_path, encoding="utf-8", errors="replace") as log:
        text = log.read()
    with open(summary_path, "w", encoding="utf-8") as out:
        out.write(summary(text))
    with open(failures_path, "w", encoding="utf-8") as out:
        out.write(failures(junit_path))


if __name__ == "__main__":
    main()
