#!/usr/bin/env python3
"""Opens an .xlsx file in LibreOffice (headless, with a profile of its own in a temporary folder),
has it saved as a flat OpenDocument sheet, and prints what LibreOffice read as JSON: the first
sheet's cells (row, column, type "n", "d" or "s", value), rows and columns counted from 1.
Exits with 77 when LibreOffice is not installed."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"


def converted(path, work):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        print("LibreOffice (soffice) is not installed", file=sys.stderr)
        sys.exit(77)
    env = dict(os.environ, HOME=work)
    subprocess.run([soffice, "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                    "--norestore", "--convert-to", "fods", "--outdir", work, path],
                   check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    out = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".fods")
    if not os.path.exists(out):
        sys.exit("LibreOffice did not open " + path)
    return out


def cells(fods):
    sheet = next(ET.parse(fods).iter(TABLE + "table"))
    found = []
    row = 0
    for r in sheet.iter(TABLE + "table-row"):
        rows = int(r.get(TABLE + "number-rows-repeated", "1"))
        column = 0
        for c in r:
            if c.tag not in (TABLE + "table-cell", TABLE + "covered-table-cell"):
                continue
            repeated = int(c.get(TABLE + "number-columns-repeated", "1"))
            kind = c.get(OFFICE + "value-type")
            if kind is not None:
                for i in range(repeated):
                    if kind == "float":
                        value = float(c.get(OFFICE + "value"))
                        found.append([row + 1, column + i + 1, "n", int(value) if value.is_integer() else value])
                    elif kind == "date":
                        found.append([row + 1, column + i + 1, "d", c.get(OFFICE + "date-value")[:10]])
                    else:
                        text = "\n".join("".join(p.itertext()) for p in c.iter(TEXT + "p"))
                        found.append([row + 1, column + i + 1, "s", text])
            column += repeated
        row += rows
    return found


def main(path):
    with tempfile.TemporaryDirectory() as work:
        print(json.dumps({"cells": cells(converted(path, work))}, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
