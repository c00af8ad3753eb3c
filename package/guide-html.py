#!/usr/bin/python3
"""The Korean guide as one HTML page for the Windows setup program
(scripts/package.sh), with the pictures of the Windows view only.

  guide-html.py GUIDE.md OUT_FOLDER

Writes OUT_FOLDER/guide-ko.html and copies the pictures it shows into
OUT_FOLDER/img; the Linux view's pictures (img/qt-*) are left out, with the
lines that show them, and so is a picture that is not made yet. Headings get the same anchors as the repository's
rendering, so the table of contents works. Uses Debian's python3-markdown.
"""
import os
import re
import shutil
import sys

import markdown
from markdown.extensions.toc import slugify_unicode

PAGE = """<!DOCTYPE html>
<html lang="ko">
<head>
<meta charset="utf-8">
<title>jumincheck 사용 안내서</title>
<style>
body {{ font-family: "Malgun Gothic", "맑은 고딕", sans-serif; max-width: 1060px; margin: 1em auto; padding: 0 1em;
       line-height: 1.6; }}
img {{ max-width: 100%; border: 1px solid #aaa; margin: 0.3em 0; }}
table {{ border-collapse: collapse; }}
th, td {{ border: 1px solid #bbb; padding: 0.3em 0.6em; vertical-align: top; }}
code {{ background: #f3f3f3; padding: 0 0.2em; }}
</style>
</head>
<body>
{body}
</body>
</html>
"""


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    source, out = argv
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")
    folder = os.path.dirname(os.path.abspath(source))

    def shown(line):
        """The Windows package shows the Windows window; a picture not made
        yet (a step whose button the window has not yet) is left out."""
        picture = re.search(r"!\[[^\]]*\]\((img/[^)]*)\)", line)
        if not picture:
            return True
        if picture.group(1).startswith("img/qt-"):
            return False
        if not os.path.exists(os.path.join(folder, picture.group(1))):
            print("guide-html: %s is not made yet, left out" % picture.group(1), file=sys.stderr)
            return False
        return True

    text = "\n".join(line for line in lines if shown(line))
    text = text.replace(" (리눅스)]", "]").replace(" (윈도우)]", "]")
    body = markdown.markdown(text, extensions=["tables", "toc"],
                             extension_configs={"toc": {"slugify": slugify_unicode}})
    pictures = re.findall(r'<img alt="[^"]*" src="(img/[^"]+)"', body)
    os.makedirs(os.path.join(out, "img"), exist_ok=True)
    for picture in pictures:
        shutil.copyfile(os.path.join(folder, picture), os.path.join(out, picture))
    with open(os.path.join(out, "guide-ko.html"), "w", encoding="utf-8") as f:
        f.write(PAGE.format(body=body))
    print("guide-html: %s with %d pictures" % (os.path.join(out, "guide-ko.html"), len(pictures)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
