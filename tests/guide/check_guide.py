#!/usr/bin/env python3
"""Checks the Korean guide against its pictures (scripts/guide-shots.sh).

  check_guide.py GUIDE PICTURES [--made DIR PREFIX] [--pending STEP ...]

- every picture the guide shows (![...](img/NAME.png)) exists in PICTURES,
  except those of a pending step (one whose button the window has not yet:
  the picture program skipped it);
- every picture in PICTURES is shown by the guide;
- every link to a part of the guide (](#...)) names one of its headings, as
  the repository's rendering makes their anchors;
- every picture is a PNG of at most 1024x768 with more than a few colours
  (not blank);
- with --made: the pictures a run of the picture program just made in DIR
  (files PREFIX-*.png) are checked alike, and they are exactly the guide's
  pictures of that view (PREFIX), less the pending steps'.
Prints what is wrong and exits 1, or prints a summary line.
"""
import os
import re
import subprocess
import sys

MAX_WIDTH, MAX_HEIGHT = 1024, 768
MIN_COLOURS = 8


def picture_problems(paths):
    """What is wrong with each picture, read with one run of identify."""
    if not paths:
        return []
    run = subprocess.run(["identify", "-format", "%i|%m|%w|%h|%k\n"] + ["%s[0]" % p for p in paths],
                         capture_output=True, text=True)
    problems = ["identify: " + line for line in run.stderr.splitlines() if line.strip()]
    seen = set()
    for line in run.stdout.splitlines():
        path, kind, width, height, colours = line.rsplit("|", 4)
        width, height, colours = int(width), int(height), int(colours)
        seen.add(path)
        if kind != "PNG":
            problems.append("%s: %s, not PNG" % (path, kind))
        if width > MAX_WIDTH or height > MAX_HEIGHT:
            problems.append("%s: %dx%d does not fit %dx%d" % (path, width, height, MAX_WIDTH, MAX_HEIGHT))
        if colours < MIN_COLOURS:
            problems.append("%s: blank (%d colours)" % (path, colours))
    for path in paths:
        if path not in seen:
            problems.append("%s: not a picture" % path)
    return problems


def anchor(heading):
    """A heading's anchor as the repository's rendering makes it."""
    return re.sub(r"\s", "-", re.sub(r"[^\w\s-]", "", heading.strip().lower()))


def step_of(name):
    """qt-04-repair-question.png -> 04-repair-question"""
    return re.sub(r"^[a-z0-9]+-", "", os.path.splitext(name)[0], count=1)


def main(argv):
    args = list(argv)
    made, prefix, pending = None, None, []
    if "--pending" in args:
        i = args.index("--pending")
        pending, args = args[i + 1:], args[:i]
    if "--made" in args:
        i = args.index("--made")
        made, prefix = args[i + 1], args[i + 2]
        del args[i:i + 3]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    guide, pictures = args
    folder = os.path.dirname(os.path.abspath(guide))
    with open(guide, encoding="utf-8") as f:
        text = f.read()
    shown = [m for m in re.findall(r"!\[[^\]]*\]\(([^)\s]+)\)", text)]
    problems = []
    shown_names = set()
    for ref in shown:
        path = os.path.normpath(os.path.join(folder, ref))
        if os.path.dirname(path) != os.path.abspath(pictures):
            problems.append("the guide shows %s, which is not in %s" % (ref, pictures))
            continue
        name = os.path.basename(path)
        shown_names.add(name)
        if not os.path.exists(path) and step_of(name) not in pending:
            problems.append("the guide shows %s, which does not exist" % ref)
    anchors = {anchor(h) for h in re.findall(r"^#+\s+(.*)$", text, flags=re.M)}
    for target in re.findall(r"\]\(#([^)]+)\)", text):
        if target not in anchors:
            problems.append("the guide links to #%s, which is no heading of it" % target)
    present = sorted(n for n in os.listdir(pictures) if not n.startswith("."))
    for name in present:
        if name not in shown_names:
            problems.append("%s is not shown by the guide" % os.path.join(pictures, name))
    problems.extend(picture_problems([os.path.join(pictures, n) for n in present]))
    checked = len(present)
    if made:
        made_names = sorted(n for n in os.listdir(made) if n.startswith(prefix + "-") and n.endswith(".png"))
        expected = sorted(n for n in shown_names if n.startswith(prefix + "-") and step_of(n) not in pending)
        for name in sorted(set(expected) - set(made_names)):
            problems.append("the picture program made no %s" % name)
        for name in sorted(set(made_names) - set(expected)):
            problems.append("the picture program made %s, which the guide does not show" % name)
        problems.extend(picture_problems([os.path.join(made, n) for n in made_names]))
        checked += len(made_names)
    for p in problems:
        print("FAILED " + p)
    print("guide: %d pictures shown, %d checked, %d pending, %d problems"
          % (len(shown_names), checked, len(pending), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
