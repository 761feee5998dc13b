#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into corpus/<target>/, each built byte by byte from the
file layouts: the 1128-byte register record, the 144-byte font record, the 20-byte colour record,
the CR LF text files and the old journal "history.csv". Run it again after a layout changes; the files it writes are committed."""
import json
import os
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def w(text):
    return text.encode("cp1251")


def field(text, tail=b""):
    """A 51-byte text field: length byte, then the text, then whatever the tail holds."""
    body = text[:50]
    rest = (tail + bytes(50))[: 50 - len(body)]
    return bytes([len(body)]) + body + rest


def raw_field(length_byte, content):
    return bytes([length_byte]) + (content + bytes(50))[:50]


# The record's fields in their order: the grid column each holds, or the record setting it is (the
# same in every record). tests/server/tst_column_table checks this against the program's table
# (`make_corpus.py --layout`).
FIELDS = list(range(15)) + ["firm", "master", "contact", 15, "heading", 16, "currency"]
COLUMNS = sum(1 for f in FIELDS if isinstance(f, int))
# The names of fields the history seeds use.
HISTORY_NAMES = ["Ф.И.О.", "Цена", "Следующий № квитанции"]


def record(columns, firm=b"", master=b"", contact=b"", heading=b"", currency=b"", next_no=1):
    """A register record: its fields as FIELDS lays them out (51 bytes each), two zero bytes, then
    the next receipt number as a signed 32-bit integer, low byte first."""
    cols = list(columns) + [b""] * (COLUMNS - len(columns))
    settings = dict(firm=firm, master=master, contact=contact, heading=heading, currency=currency)
    fields = [cols[f] if isinstance(f, int) else settings[f] for f in FIELDS]
    out = b"".join(field(f) for f in fields) + bytes(2) + struct.pack("<i", next_no)
    assert len(out) == 1128
    return out


def typical(no, issued=b"", readiness=b"OK"):
    return [w(str(no)), w("Иванов Иван Иванович"), w("+7 900 123-45-67"), w("Nokia 3310"),
            w("351234567890123"), w("BL-5C"), w("не включается"), w("01.03.2025"), w("500"), issued,
            readiness, w("ТА;АКБ;Зар"), w("200"), w("900"), w("+"), w("3 месяца"), w("замена шлейфа")]


def settings_of(next_no):
    return dict(firm=w("ООО Ремонт, ул. Ленина 1"), master=w("Кузнецов П. П."), contact=w("8-800-000-00-00"),
                heading=w("Спасибо за обращение"), currency=w("руб."), next_no=next_no)


def register_seeds():
    s = settings_of(4)
    three = record(typical(1), **s) + record(typical(2, w("05.03.2025")), **s) + record(typical(3, b"", b"-"), **s)
    weird = bytearray(record(typical(7), **settings_of(0)))
    weird[0:51] = raw_field(0xFF, w("7" * 50))        # length above 50
    weird[51:102] = raw_field(51, w("Х" * 50))         # one past the field
    no_receipt = record([b""] + typical(9)[1:], **settings_of(10))
    return {
        "empty": b"",
        "one": record(typical(1), **settings_of(2)),
        "three": three,
        "two_and_tail": three[: 2 * 1128 + 100],
        "short": three[:1127],
        "counter_zero": record(typical(5), **settings_of(0)),
        "counter_max": record(typical(6), **settings_of(0x7FFFFFFF)) + record([], next_no=-2147483648),
        "long_lengths": bytes(weird),
        "no_receipt_number": no_receipt + record(typical(11), **settings_of(12)),
        "all_zero": bytes(1128) + record(typical(2), **settings_of(3)),
        "texts_of_fifty": record([w("1"), w("Я" * 60), w("9" * 50)], next_no=2),
    }


def description(height, pitch=0, style=0, charset=204, name=b"MS Sans Serif", handle=0, length=None):
    """A 44-byte font description: handle, height (signed), pitch, style bits, character set, then
    the name as a length byte and 31 bytes, then one padding byte."""
    n = len(name) if length is None else length
    return struct.pack("<iiBBB", handle, height, pitch, style, charset) + bytes([n]) + (name + bytes(31))[:31] + b"\0"


def font_record(descs, colors=(-16777208, -16777208, -16777208)):
    out = b"".join(descs) + struct.pack("<iii", *colors)
    assert len(out) == 144
    return out


def font_seeds():
    designed = font_record([description(-11, charset=204), description(-11, charset=1), description(-11, charset=1)])
    chosen = font_record([description(-16, 2, 1, 204, w("DejaVu Sans Mono"), handle=0x12345678),
                          description(20, 1, 2 | 4, 1, w("Liberation Serif")),
                          description(-13, 0, 15, 238, w("Шрифт"))],
                         colors=(0x000000FF, 0x00FF0000, -16777208))
    huge = font_record([description(46341, name=w("Arial")), description(-2147483648, name=w("Arial")),
                        description(2147483647, name=w("Arial"))])
    odd = font_record([description(-11, 3, 0xFF, 0, w("N" * 40), length=40),
                       description(0, name=b"", length=0), description(-1, 2, 0, 1, w("Times New Roman"))],
                      colors=(-16777216 + 0x1E, 0x7F00FF00, -1))
    return {
        "designed": designed,
        "chosen": chosen,
        "huge_heights": huge,
        "odd_fields": odd,
        "all_zero": bytes(144),
        "short": designed[:143],
        "longer": designed + b"tail",
    }


def color_record(ready, no_repair, in_repair, issued, fill, pad=b"\0\0\0"):
    return struct.pack("<iiiiB", ready, no_repair, in_repair, issued, fill) + pad


def color_seeds():
    return {
        "defaults": color_record(0x00008000, 0x000000FF, 0x0000FFFF, -16777205, 1),
        "fill_off": color_record(0x00FFFFFF, 0x00000000, 0x00123456, 0x00FF0000, 0, b"\x01\x02\x03"),
        "system_colours": color_record(-16777216, -16777216 + 0x0F, -16777216 + 0xFF, 0x7F000000, 2),
        "short": color_record(0x00008000, 0x000000FF, 0x0000FFFF, -16777205, 1)[:19],
        "longer": color_record(0x00008000, 0x000000FF, 0x0000FFFF, -16777205, 1) + b"\xff\xff\xff\xff",
    }


def text_seeds():
    crlf = w("Гарантия 3 месяца\r\nНа механические повреждения\r\nне распространяется\r\n")
    return {
        "crlf": crlf,
        "lf_only": crlf.replace(b"\r\n", b"\n"),
        "empty": b"",
        "first_line_empty": b"\r\n" + w("Текст\r\n"),
        "cr_inside": w("раз\rдва\r\r\nтри\r"),
        "end_of_text": w("до\r\nконца\x1aпосле\r\n"),
        "no_last_line_end": w("одна строка"),
        "empty_lines": b"\r\n" * 64 + b"\n" * 64,
    }


def copy_row(fields, version=b"1"):
    """A row of a COPY ... TO STDOUT in text form: the 22 fields, already escaped, then the version,
    separated by tabs."""
    assert len(fields) == len(FIELDS)
    return b"\t".join(fields + [version])


def copy_seeds():
    plain = [str(i).encode() for i in range(22)]
    cyrillic = list(plain)
    cyrillic[1] = "Иванов Иван Иванович".encode("utf-8")
    cyrillic[6] = "не включается, € «»".encode("utf-8")
    escaped = list(plain)
    escaped[1] = rb"a\\b\tc\nd\re"
    escaped[2] = rb"\101\x42\q" + b"\\"
    nulled = list(plain)
    nulled[4] = rb"\\N"  # an escaped backslash before N: the text \N, not a null
    return {
        "plain": copy_row(plain, b"42"),
        "cyrillic": copy_row(cyrillic),
        "escapes": copy_row(escaped, b"7"),
        "null_field": copy_row(plain[:4] + [rb"\N"] + plain[5:]),
        "backslash_n_text": copy_row(nulled),
        "short_row": b"\t".join(plain[:10]),
        "long_version": copy_row(plain, b"9" * 19),
        "astral": copy_row([b"\xf0\x9f\x98\x80"] + plain[1:]),
    }


def pack(files):
    """A start-up input: for base.dat, font.dat, color.dat, garant.dat, kvit.dat in turn a 32-bit
    length, low byte first, and the bytes; None leaves the file out."""
    out = b""
    for content in files:
        out += struct.pack("<I", 0xFFFFFFFF) if content is None else struct.pack("<I", len(content)) + content
    return out


def startup_seeds():
    r, f, c, t = register_seeds(), font_seeds(), color_seeds(), text_seeds()
    return {
        "first_start": pack([None, None, None, None, None]),
        "all_five": pack([r["three"], f["chosen"], c["defaults"], t["crlf"], t["lf_only"]]),
        "register_only": pack([r["one"], None, None, None, None]),
        "fonts_without_register": pack([None, f["designed"], c["fill_off"], t["crlf"], t["crlf"]]),
        "odd_everything": pack([r["long_lengths"] + r["no_receipt_number"], f["huge_heights"],
                                c["system_colours"], t["cr_inside"], t["end_of_text"]]),
        "short_files": pack([r["short"], f["short"], c["short"], t["empty"], t["first_line_empty"]]),
    }


def history_line(time, receipt, field, before, after, user="anna", computer="desk1", action="изменение"):
    """A line of the old journal "history.csv": eight fields, ";" between them."""
    return ";".join([time, user, computer, receipt, action, field, before, after]).encode("utf-8") + b"\n"


def history_seeds():
    head = b"\xEF\xBB\xBF" + "Время;Пользователь;Компьютер;Квитанция;Действие;Поле;Было;Стало\n".encode("utf-8")
    client, price, counter = HISTORY_NAMES
    l1 = history_line("2025-03-07T14:05:09+03:00", "7", client, '"Иванов; И."', "'=1+2")
    l2 = history_line("2025-03-07T14:06:00+03:00", "7", price, "''100", '"""-""\nx"')
    l3 = history_line("2025-03-07T14:07:00+03:00", "8", price, "", "900", action="прием")
    return {
        "whole": head + l1 + l2 + l3,
        "cut_short_last": head + l1 + l2[:30],
        "cut_short_then_appended": head + l1 + l2[:40] + l3,
        "unclosed_quote": head + l1 + history_line("2025-03-07T14:06:30+03:00", "9", client, '"Иван', "") + l3,
        "crlf": head.replace(b"\n", b"\r\n") + l3.replace(b"\n", b"\r\n"),
        "no_names": l1 + l3,
        "settings": head + history_line("2025-03-07T14:05:09+03:00", "", counter, "20", "21", action="настройки"),
        "empty": b"",
    }


def main():
    if sys.argv[1:] == ["--layout"]:
        json.dump({"fields": FIELDS, "history_names": HISTORY_NAMES}, sys.stdout, ensure_ascii=False)
        return
    targets = {"fuzz_register": register_seeds(), "fuzz_font": font_seeds(), "fuzz_color": color_seeds(),
               "fuzz_text": text_seeds(), "fuzz_startup": startup_seeds(), "fuzz_copy": copy_seeds(),
               "fuzz_history": history_seeds()}
    for target, seeds in targets.items():
        folder = os.path.join(HERE, "corpus", target)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, content in seeds.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(content)


if __name__ == "__main__":
    main()
