#!/usr/bin/env python3
"""Reads an .xlsx file back with openpyxl, as a spreadsheet program would, and prints what it holds
as JSON: the first sheet's cells (row, column, type, value, number format, bold), the frozen panes,
the auto-filter's range, the column widths, and whether any part of the file holds a formula."""
import datetime
import json
import re
import sys
import zipfile

import openpyxl


def main(path):
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    cells = []
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            value = cell.value
            if isinstance(value, datetime.datetime):
                value = value.date().isoformat()
            cells.append([cell.row, cell.column, cell.data_type, value, cell.number_format, bool(cell.font.b)])
    widths = {}
    for letter, dim in sheet.column_dimensions.items():
        widths[letter] = dim.width
    with zipfile.ZipFile(path) as z:
        formulas = any(re.search(rb"<f[ >]", z.read(n)) for n in z.namelist() if n.startswith("xl/worksheets/"))
        quoted = any(b"quotePrefix" in z.read(n) for n in z.namelist() if n.endswith("styles.xml"))
    print(json.dumps({
        "sheets": len(book.worksheets),
        "freeze": sheet.freeze_panes,
        "filter": sheet.auto_filter.ref,
        "widths": widths,
        "formulas": formulas,
        "quotePrefix": quoted,
        "cells": cells,
    }, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
