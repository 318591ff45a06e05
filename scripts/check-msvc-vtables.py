#!/usr/bin/env python3
"""Compares the slot table (src/abi/slots.txt) with the vtables and record
sizes that the host's compiler gives the installed headers.

A translation unit that includes every entry's header and needs every
entry's vtable is compiled by clang for the Microsoft x64 ABI with its
vtable and record layout dumps; each entry's own slots (those reached
through the vfptr at offset 0 of the entry's part) must be the table's, in
the table's order: the operation's name, its return and parameter types and
whether it is const. A root or plain-dtor entry has the scalar deleting
destructor at slot 0 before its operations. An interface's or class's base
must be a direct virtual base of it. The records that cross by value must have their
sizes.

    check-msvc-vtables.py [--self-test] --slots SLOTS --include DIR -- CXX FLAGS...

CXX FLAGS... compile for the Microsoft ABI (cmake/KorMsvcAbi.cmake gives
them). One line per entry checked; any difference names the entry and slot
and makes the exit status 1. --self-test checks instead that deliberately
wrong copies of the table (two slots swapped, a const dropped, a parameter
type changed, a return type changed, a slot added, an operation missing, a
size changed, another base) each fail with the entry and slot they break.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

# The records that cross the boundary by value or inside other records, the
# header that declares each, and its size in bytes.
RECORD_SIZES = [
    ("KorCString", "kor/korcstring.h", 16),
    ("KorWString", "kor/korwstring.h", 48),
    ("KorID", "kor/korid.h", 24),
    ("KorInterfaceList", "kor/korobject.h", 48),
]

KINDS = ("root", "interface", "class", "plain", "plain-dtor")


class TableError(Exception):
    pass


class Entry:
    def __init__(self, kind, name, base, header, line):
        self.kind = kind
        self.name = name
        self.base = base
        self.header = header
        self.line = line
        self.ops = []  # (text, line number)

    def has_destructor_slot(self):
        return self.kind in ("root", "plain-dtor")


def parse_table(text, where="slots.txt"):
    """The entries of the slot table, in the table's order."""
    entries = []
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        if not line[0].isspace():
            words = line.split()
            kind = words[0]
            if kind not in KINDS or len(words) < 2:
                raise TableError("%s:%d: not an entry: %s" % (where, number, raw.strip()))
            name, rest = words[1], words[2:]
            base = header = None
            i = 0
            while i < len(rest):
                if rest[i] == ":" and i + 1 < len(rest):
                    base = rest[i + 1]
                    i += 2
                elif rest[i] == "header" and i + 1 < len(rest):
                    header = rest[i + 1]
                    i += 2
                elif rest[i] == "alias":
                    i += 1
                    while i < len(rest) and rest[i] not in ("header", "nobridge", ":"):
                        i += 1
                elif rest[i] == "nobridge":
                    i += 1
                else:
                    raise TableError("%s:%d: unexpected '%s'" % (where, number, rest[i]))
            if header is None:
                raise TableError("%s:%d: %s names no header" % (where, number, name))
            if kind in ("interface", "class") and base is None:
                raise TableError("%s:%d: %s %s names no base" % (where, number, kind, name))
            entries.append(Entry(kind, name, base, header, number))
        else:
            if not entries:
                raise TableError("%s:%d: an operation before the first entry" % (where, number))
            entries[-1].ops.append((line.strip(), number))
    return entries


def compact_type(text):
    """A type as one canonical string: no blanks around * and &, one blank
    between words."""
    text = re.sub(r"\s+", " ", text.strip())
    text = re.sub(r"\s*([*&,<>])\s*", r"\1", text)
    return text


def split_params(text):
    params, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
        elif c == "," and depth == 0:
            params.append(text[start:i])
            start = i + 1
    if text.strip():
        params.append(text[start:])
    return [p.strip() for p in params]


TYPE_WORDS = {"const", "volatile", "unsigned", "signed", "char", "short", "int", "long",
              "bool", "float", "double", "void"}


def strip_param_name(param):
    """The type of a parameter written with or without its name."""
    param = param.split("=", 1)[0].strip()
    m = re.match(r"^(.*?[\s*&])([A-Za-z_]\w*)$", param)
    if m and m.group(2) not in TYPE_WORDS and m.group(1).strip() not in ("const", "volatile"):
        param = m.group(1)
    return compact_type(param)


OP_RE = re.compile(r"^(?P<ret>.+?[\s*&])(?P<name>~?[A-Za-z_]\w*)\s*\((?P<params>.*)\)"
                   r"\s*(?P<const>const)?\s*$")


def table_signature(text, entry, number):
    m = OP_RE.match(text)
    if not m:
        raise TableError("slots.txt:%d: %s: not an operation: %s" % (number, entry.name, text))
    params = [strip_param_name(p) for p in split_params(m.group("params"))]
    if params == ["void"]:
        params = []
    return (compact_type(m.group("ret")), m.group("name"), tuple(params), bool(m.group("const")))


def dump_signature(text, owner):
    """The signature of one slot line of clang's dump, declared in `owner`;
    None when the slot's function is another class's."""
    text = re.sub(r"\s*\[(pure|deleted|scalar deleting|vector deleting)\]\s*$", "", text).strip()
    paren = text.find("(")
    head = text[:paren] if paren >= 0 else text
    at = head.rfind(owner + "::")
    if at < 0 or (at > 0 and head[at - 1] not in " *&"):
        return None
    ret = text[:at]
    rest = text[at + len(owner) + 2:]
    m = re.match(r"^(~?[A-Za-z_]\w*)\((.*)\)\s*(const)?\s*$", rest)
    if not m:
        return None
    params = [compact_type(p) for p in split_params(m.group(2))]
    if params == ["void"]:
        params = []
    return (compact_type(ret), m.group(1), tuple(params), bool(m.group(3)))


def show(sig):
    ret, name, params, const = sig
    return "%s %s(%s)%s" % (ret, name, ", ".join(params), " const" if const else "")


# ---------------------------------------------------------------------------
# The translation unit and clang's dumps.

def probe_source(entries):
    """Includes every header and makes clang compute every entry's vtable
    indices (a virtual destructor called, or an operation's address taken,
    needs them) and every checked record's layout."""
    headers = []
    for header in [e.header for e in entries] + [r[1] for r in RECORD_SIZES]:
        if header not in headers:
            headers.append(header)
    lines = ["// Made by scripts/check-msvc-vtables.py."]
    lines += ['#include "%s"' % h for h in headers]
    lines.append("")
    for i, entry in enumerate(entries):
        if entry.kind == "plain":
            names = [table_signature(t, entry, n)[1] for t, n in entry.ops]
            unique = [n for n in names if names.count(n) == 1]
            if not unique:
                raise TableError("slots.txt:%d: %s has no operation of a name of its own to "
                                 "reach its vtable by" % (entry.line, entry.name))
            lines.append("auto kor_probe_%d() { return &%s::%s; }" % (i, entry.name, unique[0]))
        else:
            short = entry.name.rsplit("::", 1)[-1]
            lines.append("void kor_probe_%d(%s* p) { p->~%s(); }" % (i, entry.name, short))
        lines.append("unsigned long long kor_size_%d = sizeof(%s);" % (i, entry.name))
    for i, (record, _, _) in enumerate(RECORD_SIZES):
        lines.append("unsigned long long kor_record_%d = sizeof(%s);" % (i, record))
    return "\n".join(lines) + "\n"


def run_clang(command, include, source, work):
    path = os.path.join(work, "kor_vtable_probe.cpp")
    with open(path, "w") as f:
        f.write(source)
    args = list(command) + ["-I", include, "-S", "-o", os.devnull,
                            "-Xclang", "-fdump-vtable-layouts",
                            "-Xclang", "-fdump-record-layouts", path]
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            universal_newlines=True)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        raise TableError("clang could not compile the headers for the vtable dump "
                         "(%s, errors above)" % path)
    return result.stdout + result.stderr


def parse_vftable_indices(dump):
    """{class: {section: [(slot, text)]}}; the section of a class without
    virtual bases is "vfptr at offset 0"."""
    tables = {}
    lines = dump.splitlines()
    i = 0
    while i < len(lines):
        m = re.match(r"^VFTable indices for '(.+)' \(\d+ entr(y|ies)\)\.$", lines[i])
        if not m:
            i += 1
            continue
        sections = {}
        section = "vfptr at offset 0"
        i += 1
        while i < len(lines) and lines[i].strip():
            s = re.match(r"^\s*-- accessible via (.+) --$", lines[i])
            slot = re.match(r"^\s*(\d+) \| (.*)$", lines[i])
            if s:
                section = s.group(1)
            elif slot:
                sections.setdefault(section, []).append((int(slot.group(1)), slot.group(2)))
            i += 1
        tables[m.group(1)] = sections
    return tables


def parse_direct_bases(dump):
    """{(class name without its namespaces, its file): [(virtual, base)]}
    from the declarations that the IRgen layout dump prints."""
    bases, key = {}, None
    for line in dump.splitlines():
        r = re.match(r"^Record: CXXRecordDecl \S+ (?:prev \S+ )?<([^:>]+):.* (?:class|struct) (\w+) definition$", line)
        if r:
            key = (r.group(2), r.group(1))
            bases.setdefault(key, [])
            continue
        if line.startswith("***") or line.startswith("Record:"):
            key = None
            continue
        b = re.match(r"^\|-(virtual )?(?:public|protected|private) '(.+)'$", line)
        if key and b:
            bases[key].append((bool(b.group(1)), b.group(2).rsplit("::", 1)[-1]))
    return bases


def parse_record_layouts(dump):
    """{record: size} of the AST layouts."""
    records = {}
    lines = dump.splitlines()
    for i, line in enumerate(lines):
        if line.strip() != "*** Dumping AST Record Layout" or i + 1 >= len(lines):
            continue
        m = re.match(r"^\s*0 \| (?:class|struct|union) (.+?)( \(empty\))?$", lines[i + 1])
        if not m:
            continue
        for body in lines[i + 2:]:
            s = re.match(r"^\s*\| \[sizeof=(\d+),", body)
            if s:
                records.setdefault(m.group(1), int(s.group(1)))
                break
    return records


# ---------------------------------------------------------------------------
# The comparison.

def direct_bases_of(entry, bases):
    short = entry.name.rsplit("::", 1)[-1]
    for (name, path), found in bases.items():
        if name == short and path.replace(os.sep, "/").endswith("/" + entry.header):
            return found
    return None


def check(entries, tables, records, bases, say):
    """Every difference as a message; `say` receives one line per entry."""
    problems = []
    for entry in entries:
        where = "%s (%s, slots.txt line %d)" % (entry.name, entry.header, entry.line)
        mine = []
        sections = tables.get(entry.name)
        if sections is None:
            mine.append("%s: clang laid out no vtable for it" % where)
            problems += mine
            continue
        own = sections.get("vfptr at offset 0", [])
        expected = []
        if entry.has_destructor_slot():
            short = entry.name.rsplit("::", 1)[-1]
            expected.append(("", "~" + short, (), False))
        try:
            expected += [table_signature(t, entry, n) for t, n in entry.ops]
        except TableError as error:
            problems.append(str(error))
            continue
        got = {}
        for slot, text in own:
            got[slot] = text
        for slot, want in enumerate(expected):
            text = got.pop(slot, None)
            if text is None:
                mine.append("%s: slot %d should be %s, but the header gives the entry no slot %d"
                            % (where, slot, show(want), slot))
                continue
            have = dump_signature(text, entry.name)
            if want[1].startswith("~"):
                ok = have is not None and have[1] == want[1] and "[scalar deleting]" in text
                if not ok:
                    mine.append("%s: slot %d should be the scalar deleting destructor, the "
                                "header gives %s" % (where, slot, text))
            elif have != want:
                mine.append("%s: slot %d should be %s, the header gives %s"
                            % (where, slot, show(want), text))
        for slot in sorted(got):
            mine.append("%s: slot %d (%s) is not in the table" % (where, slot, got[slot]))
        if entry.kind in ("root", "plain", "plain-dtor") and len(sections) > 1:
            mine.append("%s: a %s entry has parts reached through virtual bases (%s)"
                        % (where, entry.kind, ", ".join(sorted(sections))))
        if entry.base:
            direct = direct_bases_of(entry, bases)
            want = (True, entry.base.rsplit("::", 1)[-1])
            if direct is None:
                mine.append("%s: clang printed no declaration of it in %s" % (where, entry.header))
            elif want not in direct:
                mine.append("%s: %s is not a direct virtual base of it (its bases: %s)"
                            % (where, entry.base,
                               ", ".join(("virtual " if v else "") + b for v, b in direct)
                               or "none"))
        if not mine:
            base = " : virtual %s" % entry.base if entry.base else ""
            say("check-msvc-vtables: %-26s %-10s %2d slots%s as the table gives them"
                % (entry.name, entry.kind, len(expected), base))
        problems += mine
    for record, header, size in RECORD_SIZES:
        have = records.get(record)
        if have is None:
            problems.append("%s (%s): clang laid out no record for it" % (record, header))
        elif have != size:
            problems.append("%s (%s): %d bytes, not %d" % (record, header, have, size))
        else:
            say("check-msvc-vtables: %-26s record     %2d bytes" % (record, size))
    return problems


# ---------------------------------------------------------------------------
# The self-test: wrong tables must fail, each naming what it broke.

def op_lines(text):
    """(line index, entry name) of every operation line."""
    result, entry = [], None
    for i, raw in enumerate(text.splitlines()):
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        if not line[0].isspace():
            entry = line.split()[1]
        else:
            result.append((i, entry))
    return result


def entry_line(lines, name):
    for i, raw in enumerate(lines):
        words = raw.split()
        if len(words) >= 2 and not raw[0].isspace() and words[0] in KINDS and words[1] == name:
            return i
    raise TableError("self-test: no entry %s in the table" % name)


def mutations(text):
    """(what, wrong table text, strings the failure must name)."""
    lines = text.splitlines()
    found = []

    def edited(change):
        copy = list(lines)
        change(copy)
        return "\n".join(copy) + "\n"

    def op_index(name, number):
        start = entry_line(lines, name)
        ops = [i for i, e in op_lines(text) if e == name and i > start]
        return ops[number]

    # The overloads of the translator in the order the compiler would give
    # them if nobody reordered them.
    a, b = op_index("IKorTranslator", 1), op_index("IKorTranslator", 7)

    def swap(copy):
        copy[a], copy[b] = copy[b], copy[a]
    found.append(("two translateN overloads swapped", edited(swap),
                  ["IKorTranslator", "slot 1"]))

    c = op_index("IKorUnknown", 2)  # int32_t refCount() const
    found.append(("a const dropped", edited(lambda s: s.__setitem__(c, s[c].replace(") const", ")"))),
                  ["IKorUnknown", "slot 3"]))

    d = op_index("IScriptValueInt", 0)  # void set(int32_t value)
    found.append(("a parameter type changed",
                  edited(lambda s: s.__setitem__(d, s[d].replace("int32_t", "int64_t"))),
                  ["IScriptValueInt", "slot 0"]))

    e = op_index("IScriptInterrupt", 0)
    found.append(("a slot added", edited(lambda s: s.insert(e + 1, "    bool interruptAgain()")),
                  ["IScriptInterrupt", "slot 1"]))

    f = op_index("KorBinaryInFile", 4)  # the last one, close()
    found.append(("an operation missing from the table", edited(lambda s: s.pop(f)),
                  ["KorBinaryInFile", "slot 5", "not in the table"]))

    g = op_index("IKorComponent", 3)  # const char* buildStamp()
    found.append(("a return type changed",
                  edited(lambda s: s.__setitem__(g, s[g].replace("const char*", "char*"))),
                  ["IKorComponent", "slot 3"]))

    h = entry_line(lines, "IScriptInterpreterV2")
    found.append(("a base that is not the header's",
                  edited(lambda s: s.__setitem__(h, s[h].replace(": IScriptInterpreter",
                                                                 ": IKorUnknown"))),
                  ["IScriptInterpreterV2", "IKorUnknown is not a direct virtual base"]))
    return found


def self_test(entries_text, tables, records, bases):
    failures = 0
    quiet = lambda line: None
    base_problems = check(parse_table(entries_text), tables, records, bases, quiet)
    if base_problems:
        print("check-msvc-vtables: the self-test needs a table that passes; it fails:")
        for p in base_problems:
            print("  " + p)
        return 1
    for what, text, must in mutations(entries_text):
        problems = check(parse_table(text), tables, records, bases, quiet)
        named = [p for p in problems if all(m in p for m in must)]
        if named:
            print("check-msvc-vtables: self-test: %s fails: %s" % (what, named[0]))
        else:
            failures += 1
            print("check-msvc-vtables: self-test: %s was not caught as it should be "
                  "(naming %s); problems found: %s" % (what, ", ".join(must), problems or "none"))
    global RECORD_SIZES
    kept = RECORD_SIZES
    RECORD_SIZES = [(n, h, s + 8 if n == "KorWString" else s) for n, h, s in kept]
    try:
        problems = check(parse_table(entries_text), tables, records, bases, quiet)
    finally:
        RECORD_SIZES = kept
    if any("KorWString" in p and "48 bytes, not 56" in p for p in problems):
        print("check-msvc-vtables: self-test: a record size changed fails: %s" % problems[0])
    else:
        failures += 1
        print("check-msvc-vtables: self-test: a changed record size was not caught: %s" % problems)
    return 1 if failures else 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--slots", required=True)
    parser.add_argument("--include", required=True)
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no compiler command after --")
    try:
        with open(args.slots) as f:
            text = f.read()
        entries = parse_table(text, args.slots)
        with tempfile.TemporaryDirectory(prefix="kor-vtables-") as work:
            dump = run_clang(command, args.include, probe_source(entries), work)
        tables = parse_vftable_indices(dump)
        records = parse_record_layouts(dump)
        bases = parse_direct_bases(dump)
        if args.self_test:
            return self_test(text, tables, records, bases)
        problems = check(entries, tables, records, bases, print)
    except TableError as error:
        print("check-msvc-vtables: %s" % error, file=sys.stderr)
        return 1
    if problems:
        for p in problems:
            print("check-msvc-vtables: %s" % p, file=sys.stderr)
        print("check-msvc-vtables: %d differences between %s and the headers"
              % (len(problems), args.slots), file=sys.stderr)
        return 1
    print("check-msvc-vtables: %d entries and %d records as %s gives them"
          % (len(entries), len(RECORD_SIZES), args.slots))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
