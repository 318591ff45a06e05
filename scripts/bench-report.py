#!/usr/bin/env python3
"""Collects the performance rows from the benchmark programs' output.

Reads FOLDER/*.ir (each program's output under callgrind, as bench-ir.sh
keeps it) and FOLDER/*.time (its timed run) and prints one table: every
comparison whose label starts with a row name and a space ("P4 ...",
"P3b ...") with its figure, anchor, ratio, goal and whether the goal is met.
The rows are not known here beyond their names P1 to P10, which are listed
with "no figure" when no comparison carries them yet.

What a goal is judged on:
  "<= N instr"  the instructions per operation of our side, under callgrind;
  "<= R", ">= R" a ratio: the time ratio when the label says "time", else
                the instruction ratio (the figure that repeats), else the
                time ratio when only that was measured.

  scripts/bench-report.py FOLDER
"""

import glob
import os
import re
import sys

ROW = re.compile(r"^P(\d+)([a-z]*)$")

# bench_support.h's lines, under callgrind and timed.
IR_LINE = re.compile(
    r"^\s+(?P<label>P\d+[a-z]* .*?)\s+(?P<ratio>\d+(?:\.\d+)?)\s+"
    r"\((?P<ours>\d+) / (?P<anchor>\d+) instructions per (?P<unit>\w+)(?:, goal (?P<goal>.*))?\)\s*$")
TIME_LINE = re.compile(
    r"^\s+(?P<label>P\d+[a-z]* .*?)\s+(?P<ratio>\d+(?:\.\d+)?)\s+\[(?P<low>[\d.]+) \.\. (?P<high>[\d.]+)\]"
    r"(?:\s+goal (?P<goal>.*?))?\s+\((?P<sides>.*), time\)\s*$")
NO_FIGURE = re.compile(r"^\s+(?P<label>P\d+[a-z]* .*?)\s+(?P<why>no figure .*|not counted .*)$")
GOAL = re.compile(r"^\s*(?P<op><=|>=|<|>)\s*(?P<value>[\d.,]+)\s*(?P<instr>instr)?\s*$")


def row_of(label):
    return label.split(" ", 1)[0]


def row_key(row):
    match = ROW.match(row)
    return (int(match.group(1)), match.group(2)) if match else (10**6, row)


def read_lines(folder, suffix):
    for path in sorted(glob.glob(os.path.join(folder, "*" + suffix))):
        program = os.path.basename(path)[: -len(suffix)]
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                yield program, line.rstrip("\n")


def collect(folder):
    found = {}  # label -> what was measured

    def entry(label, program):
        return found.setdefault(label, {"program": program, "goal": None})

    for program, line in read_lines(folder, ".ir"):
        m = IR_LINE.match(line)
        if m:
            e = entry(m.group("label"), program)
            e["ir"] = (float(m.group("ratio")), float(m.group("ours")), float(m.group("anchor")), m.group("unit"))
            e["goal"] = e["goal"] or m.group("goal")
            continue
        m = NO_FIGURE.match(line)
        if m:
            entry(m.group("label"), program).setdefault("ir_missing", m.group("why"))
    for program, line in read_lines(folder, ".time"):
        m = TIME_LINE.match(line)
        if m:
            e = entry(m.group("label"), program)
            e["time"] = (float(m.group("ratio")), float(m.group("low")), float(m.group("high")), m.group("sides"))
            e["goal"] = e["goal"] or m.group("goal")
            continue
        m = NO_FIGURE.match(line)
        if m:
            entry(m.group("label"), program).setdefault("time_missing", m.group("why"))
    return found


def compare(op, figure, value):
    return {"<=": figure <= value, ">=": figure >= value, "<": figure < value, ">": figure > value}[op]


def judge(label, e):
    """(figure, anchor, ratio, met) as texts."""
    ir, time, goal = e.get("ir"), e.get("time"), e.get("goal")
    parsed = GOAL.match(goal) if goal else None
    ir_text = "%.0f / %.0f instr per %s" % (ir[1], ir[2], ir[3]) if ir else e.get("ir_missing", "")
    time_text = "time %.2f [%.2f .. %.2f]" % time[:3] if time else ""
    if parsed and parsed.group("instr"):
        if not ir:
            return ("no figure", "", time_text, "-")
        value = float(parsed.group("value").replace(",", ""))
        return ("%.0f instr per %s" % (ir[1], ir[3]), "%.0f" % ir[2], "%.2f" % ir[0],
                "yes" if compare(parsed.group("op"), ir[1], value) else "no")
    by_time = re.search(r"\btime\b", label) is not None or not ir
    if by_time and time:
        figure, anchor, ratio = "time ratio", time[3], "%.2f [%.2f .. %.2f]" % time[:3]
        measured = time[0]
    elif ir and not by_time:
        figure, anchor, ratio = "%.0f instr per %s" % (ir[1], ir[3]), "%.0f" % ir[2], "%.2f" % ir[0]
        if time_text:
            ratio += "; " + time_text
        measured = ir[0]
    else:
        return ("no figure", "", ir_text or e.get("time_missing", ""), "-")
    if not parsed:
        return (figure, anchor, ratio, "no goal")
    value = float(parsed.group("value").replace(",", ""))
    return (figure, anchor, ratio, "yes" if compare(parsed.group("op"), measured, value) else "no")


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        sys.stderr.write("usage: bench-report.py FOLDER (with PROGRAM.ir and PROGRAM.time files)\n")
        return 2
    found = collect(argv[1])
    rows = {}
    for label in found:
        rows.setdefault(row_of(label), []).append(label)
    for n in range(1, 11):
        rows.setdefault("P%d" % n, [])
    table = [("row", "comparison", "figure", "anchor", "ratio", "goal", "met")]
    for row in sorted(rows, key=row_key):
        labels = rows[row]
        if not labels:
            table.append((row, "", "no figure", "", "", "", "-"))
            continue
        for label in sorted(labels):
            e = found[label]
            figure, anchor, ratio, met = judge(label, e)
            table.append((row, label[len(row) + 1:], figure, anchor, ratio, e.get("goal") or "", met))
    widths = [max(len(r[i]) for r in table) for i in range(len(table[0]))]
    for i, r in enumerate(table):
        print("| " + " | ".join(cell.ljust(widths[k]) for k, cell in enumerate(r)) + " |")
        if i == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
