#!/usr/bin/python3
"""The phone book's Turkish fold and the outside filter's matching, written
independently of the program, for tests to compare the program's choice with.

stdin: {"values": [text or null, ...], "conditions": [{"op": "like" | "=", "value": text}, ...]}
stdout: the positions of the values that pass every condition, as a JSON list.
"""
import json
import re
import sys
import unicodedata


def fold(text):
    # Lower case, then case folding; I, ı, İ and i are one letter: the dot that
    # İ leaves after lowering goes, other accents stay.
    lowered = unicodedata.normalize("NFC", text).lower().casefold()
    out = []
    for c in lowered:
        if c == "\u0131":
            out.append("i")
        elif c == "\u0307" and out and out[-1] == "i":
            continue
        else:
            out.append(c)
    return "".join(out)


def passes(value, condition):
    if value is None:
        return False
    text = fold(value)
    wanted = fold(condition["value"])
    if condition["op"] == "=":
        return text == wanted
    # like: '*' and '%' any characters, everything else only itself
    pattern = "".join(".*" if c in "*%" else re.escape(c) for c in wanted)
    return re.fullmatch(pattern, text, re.DOTALL) is not None


def main():
    job = json.load(sys.stdin)
    chosen = [i for i, v in enumerate(job["values"]) if all(passes(v, c) for c in job["conditions"])]
    json.dump(chosen, sys.stdout)


if __name__ == "__main__":
    main()
