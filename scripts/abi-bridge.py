#!/usr/bin/env python3
"""Writes the boundary layer between the GNU-built runtime and the host
compiler's (Microsoft x64) C++ ABI from src/abi/slots.txt.

    abi-bridge.py SLOTS OUT.cpp

For every entry that crosses a module boundary it writes
  - the Microsoft-layout table of the entry's own slots, whose functions
    ("face" thunks) call the GNU object behind a face;
  - a GNU class implementing the entry ("proxy"), whose operations call the
    slots of a Microsoft-layout object;
  - the entry's descriptor, which the hand-written support code
    (src/abi/abi_*.cpp) uses to make faces and proxies.
Argument and result types are converted by kind: interface pointers become
faces or proxies, classes returned by value come back through the result
pointer that follows `this`, streams go through the host's C++ runtime, and
everything else (scalars, texts, references to plain structs) is passed as
it is, since both compilers lay those out alike.
"""
import re
import sys


def read_table(path):
    entries = []
    current = None
    for number, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        if not raw[0].isspace():
            words = line.split()
            kind, name = words[0], words[1]
            entry = {"kind": kind, "name": name, "base": None, "header": None,
                     "aliases": [], "bridge": True, "slots": [], "line": number}
            i = 2
            while i < len(words):
                w = words[i]
                if w == ":":
                    entry["base"] = words[i + 1]
                    i += 2
                elif w == "header":
                    entry["header"] = words[i + 1]
                    i += 2
                elif w == "alias":
                    i += 1
                    while i < len(words) and words[i] not in (":", "header", "nobridge"):
                        entry["aliases"].append(words[i])
                        i += 1
                elif w == "nobridge":
                    entry["bridge"] = False
                    i += 1
                else:
                    sys.exit("%s:%d: unknown word %r" % (path, number, w))
            entries.append(entry)
            current = entry
        else:
            if current is None:
                sys.exit("%s:%d: slot before any entry" % (path, number))
            current["slots"].append(parse_slot(line.strip(), path, number))
    return entries


SLOT = re.compile(r"^(?P<ret>.+?)\s*\b(?P<name>\w+)\((?P<params>[^)]*)\)\s*(?P<const>const)?$")


def parse_slot(text, path, number):
    m = SLOT.match(text)
    if not m:
        sys.exit("%s:%d: cannot read slot %r" % (path, number, text))
    params = []
    if m.group("params").strip():
        for p in m.group("params").split(","):
            p = p.strip()
            pm = re.match(r"^(?P<type>.*?[\s*&])(?P<name>\w+)$", p)
            if not pm:
                sys.exit("%s:%d: parameter %r needs a name" % (path, number, p))
            params.append((norm(pm.group("type")), pm.group("name")))
    return {"ret": norm(m.group("ret")), "name": m.group("name"), "params": params,
            "const": bool(m.group("const"))}


# Arguments that the receiver keeps without taking a reference (the object
# model allows it for these two): their proxies live until unload.
KEPT = {("IKorComponent", "setServiceProvider"), ("IScriptInterpreter", "initialize")}


def norm(t):
    t = " ".join(t.split())
    return t.replace(" *", "*").replace(" &", "&")


def ident(name):
    return name.replace("::", "_")


def lookup_name(name):
    return name.split("::")[-1]


class Gen:
    def __init__(self, entries):
        self.entries = entries
        self.by_name = {e["name"]: e for e in entries}
        self.bridged = [e for e in entries if e["bridge"] and e["kind"] in ("root", "interface", "class")]
        self.plain = [e for e in entries if e["bridge"] and e["kind"] == "plain"]
        self.counted = {e["name"] for e in self.bridged}
        self.plain_names = {e["name"] for e in self.plain}
        self.out = []

    def w(self, text=""):
        self.out.append(text)

    # --- types -------------------------------------------------------------
    def counted_pointer(self, t):
        """The entry an `X*` parameter or result names, when X is counted."""
        if t.endswith("*") and not t.endswith("**"):
            base = t[:-1].strip()
            if base in self.counted:
                return base
        return None

    def counted_out(self, t):
        if t.endswith("**"):
            base = t[:-2].strip()
            if base in self.counted:
                return base
        return None

    def plain_pointer(self, t):
        if t.endswith("*") and t[:-1].strip() in self.plain_names:
            return t[:-1].strip()
        return None

    @staticmethod
    def by_value(t):
        return t in ("KorCString", "KorWString")

    def ms_param_type(self, t):
        """The parameter's type as the Microsoft-layout slot receives it."""
        if self.counted_pointer(t) or self.plain_pointer(t) or t == "std::ostream&":
            return "void*"
        if self.counted_out(t):
            return "void**"
        return t

    def ms_ret_type(self, t):
        if self.counted_pointer(t):
            return "void*"
        if self.by_value(t):
            return t + "*"
        return t

    # --- output ------------------------------------------------------------
    def run(self):
        w = self.w
        w("// Written by scripts/abi-bridge.py from src/abi/slots.txt; do not edit.")
        w("#include <new>")
        w("#include <ostream>")
        w('#include "abi/abi_support.h"')
        w('#include "abi/ms_ostream.h"')
        w('#include "kor/korcstring.h"')
        w('#include "kor/korid.h"')
        w('#include "kor/korlist.h"')
        w('#include "kor/korwstring.h"')
        headers = sorted({e["header"] for e in self.entries if e["header"] and e["bridge"]})
        for h in headers:
            w('#include "%s"' % h)
        w("")
        w("namespace korabi {")
        w("")
        for e in self.bridged + self.plain:
            w("extern const Interface k%s;" % ident(e["name"]))
        w("")
        for e in self.plain:
            self.plain_entry(e)
        for e in self.bridged:
            if e["kind"] != "root":
                self.counted_entry(e)
        self.table()
        w("}  // namespace korabi")
        return "\n".join(self.out) + "\n"

    def plain_entry(self, e):
        w, n, cls = self.w, ident(e["name"]), e["name"]
        # The proxy: a Microsoft-layout object seen as the GNU class.
        w("class PlainProxy_%s final : public %s {" % (n, cls))
        w("public:")
        w("    explicit PlainProxy_%s(void* ms) : ms_(ms) {}" % n)
        for i, s in enumerate(e["slots"]):
            args = ", ".join("%s %s" % (t, p) for t, p in s["params"])
            call = ", ".join(p for _, p in s["params"])
            fn = "%s (*)(void*%s)" % (s["ret"], "".join(", " + t for t, _ in s["params"]))
            ret = "" if s["ret"] == "void" else "return "
            w("    %s %s(%s) override { %sreinterpret_cast<%s>(slot(ms_, %d))(ms_%s); }"
              % (s["ret"], s["name"], args, ret, fn, i, "".join(", " + p for _, p in s["params"])))
        w("    ~PlainProxy_%s() = default;" % n)
        w("private:")
        w("    void* ms_;")
        w("};")
        w("")
        # The face: a GNU object seen in the Microsoft layout.
        for i, s in enumerate(e["slots"]):
            params = "".join(", %s %s" % (t, p) for t, p in s["params"])
            call = ", ".join(p for _, p in s["params"])
            ret = "" if s["ret"] == "void" else "return "
            w("static %s plainFace_%s_%d(void* self%s) {" % (s["ret"], n, i, params))
            w("    %sstatic_cast<%s*>(static_cast<PlainFace*>(self)->gnu)->%s(%s);" % (ret, cls, s["name"], call))
            w("}")
        w("static const void* const kMsVft_%s[] = {nullptr%s};" % (
            n, "".join(", reinterpret_cast<const void*>(&plainFace_%s_%d)" % (n, i) for i in range(len(e["slots"])))))
        w("")

    def counted_entry(self, e):
        n = ident(e["name"])
        own = e["slots"]
        base = self.by_name.get(e["base"]) if e["base"] else None
        second = base if base and base["kind"] != "root" else None
        self.faces(e, n)
        self.proxy(e, n, second)
        self.descriptor(e, n, second)

    # Face thunks: called by Microsoft-layout code with `this` the face part.
    def faces(self, e, n):
        w, cls = self.w, e["name"]
        for i, s in enumerate(e["slots"]):
            ms_params = []
            pre, call_args, post = [], [], []
            for t, p in s["params"]:
                mt = self.ms_param_type(t)
                ms_params.append("%s %s" % (mt, p))
                c = self.counted_pointer(t)
                co = self.counted_out(t)
                pl = self.plain_pointer(t)
                if c and (e["name"], s["name"]) in KEPT:
                    pre.append("auto* %s_gnu = static_cast<%s*>(toGnu(%s, &k%s));" % (p, c, p, ident(c)))
                    pre.append("pin(%s_gnu, &k%s);" % (p, ident(c)))
                    call_args.append("%s_gnu" % p)
                elif c:
                    call_args.append("static_cast<%s*>(toGnu(%s, &k%s))" % (c, p, ident(c)))
                elif co:
                    # Written only when the callee has a result (kind 0 of
                    # createInstance leaves it as it was).
                    pre.append("%s* %s_gnu = static_cast<%s*>(untouched());" % (co, p, co))
                    call_args.append("%s ? &%s_gnu : nullptr" % (p, p))
                    post.append("if (%s && %s_gnu != untouched()) *%s = toMs(%s_gnu, &k%s);"
                                % (p, p, p, p, ident(co)))
                elif pl:
                    pre.append("PlainProxy_%s %s_proxy(%s);" % (ident(pl), p, p))
                    call_args.append("%s ? &%s_proxy : nullptr" % (p, p))
                elif t == "std::ostream&":
                    pre.append("MsOstreamWriter %s_writer(static_cast<::MsOstream*>(%s));" % (p, p))
                    call_args.append("%s_writer" % p)
                    post.append("%s_writer.flush();" % p)
                elif t == "void**" and s["name"] == "getService":
                    pre.append("void* %s_gnu = nullptr;" % p)
                    call_args.append("&%s_gnu" % p)
                    post.append("*%s = toMsNamed(name.text(), %s_gnu);" % (p, p))
                else:
                    call_args.append(p)
            rt = s["ret"]
            mrt = self.ms_ret_type(rt)
            sig_params = "void* self" + ("".join(", " + x for x in ms_params))
            if self.by_value(rt):
                sig_params = "void* self, %s* result%s" % (rt, "".join(", " + x for x in ms_params))
            w("static %s face_%s_%d(%s) {" % (mrt, n, i, sig_params))
            w("    Scope scope;")
            w("    auto* gnu = static_cast<%s*>(facePart(self)->gnu);" % cls)
            call = "gnu->%s(%s)" % (s["name"], ", ".join(call_args))
            # A reference result never comes from code that can throw.
            guarded = not rt.endswith("&")
            if guarded:
                w("    try {")
            for x in pre:
                w("        " + x)
            if rt == "void":
                w("        %s;" % call)
                for x in post:
                    w("        " + x)
            elif self.by_value(rt):
                w("        new (result) %s(%s);" % (rt, call))
                for x in post:
                    w("        " + x)
                w("        return result;")
            elif self.counted_pointer(rt):
                w("        void* answer = toMs(%s, &k%s);" % (call, ident(self.counted_pointer(rt))))
                for x in post:
                    w("        " + x)
                w("        return answer;")
            else:
                w("        %s answer = %s;" % (rt, call))
                for x in post:
                    w("        " + x)
                w("        return answer;")
            if guarded:
                w("    } catch (...) {")
                # Nothing of the GNU runtime's exceptions may reach the host.
                if rt == "void":
                    w("        return;")
                elif self.by_value(rt):
                    w("        new (result) %s();" % rt)
                    w("        return result;")
                else:
                    w("        return {};")
                w("    }")
            w("}")
        slots = "".join(", reinterpret_cast<const void*>(&face_%s_%d)" % (n, i) for i in range(len(e["slots"])))
        # Entry 0 stands where the host compiler keeps its type information.
        w("static const void* const kMsVft_%s[] = {nullptr%s};" % (n, slots))
        w("")

    # The proxy: the GNU side's view of a Microsoft-layout part.
    def proxy(self, e, n, second):
        w, cls = self.w, e["name"]
        w("class Proxy_%s final : public %s, public Proxy {" % (n, cls))
        w("public:")
        if e["kind"] == "class":
            w("    explicit Proxy_%s(void* ms) : %s(KorForeignPool), Proxy(this, ms, &k%s) {}" % (n, cls, n))
        else:
            w("    explicit Proxy_%s(void* ms) : Proxy(this, ms, &k%s) {}" % (n, n))
        w("    void addRef() override { proxyAddRef(); }")
        w("    void release() override { proxyRelease(); }")
        w("    int32_t refCount() const override { return proxyRefCount(); }")
        w("    void queryInterface(const char* name, void** out, bool flag) override { proxyQuery(name, out, flag); }")
        w("    const char* className() const override { return proxyClassName(); }")
        groups = [(e, "ms_")]
        if second:
            groups.append((second, "secondBase()"))
        for owner, target in groups:
            for i, s in enumerate(owner["slots"]):
                self.proxy_slot(s, i, target)
        w("};")
        w("")

    def proxy_slot(self, s, i, target):
        w = self.w
        params = ", ".join("%s %s" % (t, p) for t, p in s["params"])
        pre, args, post = [], [], []
        ms_types = []
        for t, p in s["params"]:
            mt = self.ms_param_type(t)
            ms_types.append(mt)
            c = self.counted_pointer(t)
            co = self.counted_out(t)
            pl = self.plain_pointer(t)
            if c:
                args.append("toMs(%s, &k%s)" % (p, ident(c)))
            elif co:
                pre.append("void* %s_ms = untouched();" % p)
                args.append("%s ? &%s_ms : nullptr" % (p, p))
                post.append("if (%s && %s_ms != untouched()) *%s = static_cast<%s*>(toGnu(%s_ms, &k%s));"
                            % (p, p, p, co, p, ident(co)))
            elif pl:
                pre.append("PlainFace %s_face{kMsVft_%s + 1, %s};" % (p, ident(pl), p))
                args.append("%s ? &%s_face : nullptr" % (p, p))
            elif t == "std::ostream&":
                pre.append("MsOstreamTarget %s_target(%s);" % (p, p))
                pre.append("if (!%s_target.stream()) %s;" % (p, "return" if s["ret"] == "void" else "return {}"))
                args.append("%s_target.stream()" % p)
                post.append("%s_target.finish();" % p)
            elif t == "void**" and s["name"] == "getService":
                pre.append("void* %s_ms = nullptr;" % p)
                args.append("&%s_ms" % p)
                post.append("*%s = toGnuNamed(name.text(), %s_ms);" % (p, p))
            elif t == "int32_t*" and s["name"] in ("incRef", "decRef"):
                # The host counts where its compiler keeps the count: in the
                # face's IKorUnknown part, kept equal to the object's own.
                pre.append("int32_t* %s_ms = countForHost(%s);" % (p, p))
                args.append("%s_ms" % p)
                post.append("countFromHost(%s, %s_ms);" % (p, p))
            else:
                args.append(p)
        rt = s["ret"]
        const = " const" if s["const"] else ""
        w("    %s %s(%s)%s override {" % (rt, s["name"], params, const))
        for x in pre:
            w("        " + x)
        mrt = self.ms_ret_type(rt)
        tail = "".join(", " + a for a in args)
        if self.by_value(rt):
            fn = "%s* (*)(void*, %s*%s)" % (rt, rt, "".join(", " + t for t in ms_types))
            w("        Returned<%s> result;" % rt)
            w("        reinterpret_cast<%s>(slot(%s, %d))(%s, result.slot()%s);" % (fn, target, i, target, tail))
            for x in post:
                w("        " + x)
            w("        return result.take();")
        else:
            fn = "%s (*)(void*%s)" % (mrt, "".join(", " + t for t in ms_types))
            call = "reinterpret_cast<%s>(slot(%s, %d))(%s%s)" % (fn, target, i, target, tail)
            if rt == "void":
                w("        %s;" % call)
                for x in post:
                    w("        " + x)
            elif self.counted_pointer(rt):
                c = self.counted_pointer(rt)
                w("        auto* answer = static_cast<%s*>(toGnu(%s, &k%s));" % (c, call, ident(c)))
                for x in post:
                    w("        " + x)
                w("        return answer;")
            else:
                w("        %s answer = %s;" % (mrt, call))
                for x in post:
                    w("        " + x)
                w("        return answer;")
        w("    }")

    def descriptor(self, e, n, second):
        w, cls = self.w, e["name"]
        aliases = e["aliases"]
        w("static const char* const kAliases_%s[] = {%s};" % (n, ", ".join(['"%s"' % a for a in aliases] + ["nullptr"])))
        has_vft = "true" if e["slots"] else "false"
        w("const Interface k%s = {" % n)
        w('    "%s", kAliases_%s, %s, kMsVft_%s + 1,' % (lookup_name(cls), n, has_vft, n))
        if second:
            w("    &k%s," % ident(second["name"]))
            w("    [](void* gnu) -> void* { return static_cast<%s*>(static_cast<%s*>(gnu)); }," % (second["name"], cls))
        else:
            w("    nullptr, nullptr,")
        w("    [](void* gnu) -> IKorUnknown* { return static_cast<%s*>(gnu); }," % cls)
        w("    [](void* ms) -> Proxy* { return new Proxy_%s(ms); }," % n)
        w("    [](Proxy* proxy) -> void* { return static_cast<%s*>(static_cast<Proxy_%s*>(proxy)); }," % (cls, n))
        w("};")
        w("")

    def table(self):
        w = self.w
        names = [ident(e["name"]) for e in self.bridged if e["kind"] != "root"]
        w("const Interface* const kInterfaces[] = {%s};" % ", ".join("&k%s" % x for x in names))
        w("const int kInterfaceCount = %d;" % len(names))
        w("")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: abi-bridge.py SLOTS OUT.cpp")
    entries = read_table(sys.argv[1])
    text = Gen(entries).run()
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
