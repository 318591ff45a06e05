// command_stubs.cpp - the stub module of the host's commands.
#include "command_stubs.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "kor/script/iscriptcommand.h"

namespace {

// Turns the host's command table into the text of a Python 2 module in two separate steps.
// commandStubsOf copies name, prototype and description into plain strings, so the writing step
// needs no command set. writeCommandStubs then takes each entry through stubParameters for the
// signature and through docOf and docLiteral for the docstring. One statement Python cannot parse
// would make the whole module unloadable, so a parameter list that is not understood is replaced
// as a whole by this catch-all.
constexpr const char* kAnyArguments = "*args, **kwargs";

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Accepts ASCII letters, digits and underscore only, with no leading digit; an empty name fails.
bool isIdentifier(const std::string& name, const std::vector<std::string>& keywords) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    // Python 2 refuses None as a name of its own too.
    return name != "None" && std::find(keywords.begin(), keywords.end(), name) == keywords.end();
}

// A default a stub can write as it stands: a name, a number or a string
// without quotes inside; anything else becomes None.
std::string stubDefault(const std::string& text, const std::vector<std::string>& keywords) {
    // Must come before the identifier test, which True and False would pass and so turn into None.
    if (text == "None" || text == "True" || text == "False") return text;
    // Python evaluates defaults when the module loads, so a name known only to the host would
    // raise NameError there.
    if (isIdentifier(text, keywords)) return "None";
    const bool number = !text.empty() && text.find_first_not_of("0123456789.-+eE") == std::string::npos &&
                        text.find_first_of("0123456789") != std::string::npos;
    if (number) return text;
    // The first quote or backslash after the opening quote must be the last character: 'ab'
    // passes, while 'a\'b' becomes None.
    const bool quoted = text.size() >= 2 && (text[0] == '\'' || text[0] == '"') && text.back() == text[0] &&
                        text.find_first_of("'\"\\", 1) == text.size() - 1;
    return quoted ? text : "None";
}

struct StubParameter {
    bool valid = false;
    int stars = 0;  // 1 for *name, 2 for **name
    std::string name;
    std::string value;  // the default; empty for none
    std::string written() const { return std::string(stars, '*') + name + (value.empty() ? "" : "=" + value); }
};

// One parameter of a prototype: "name", "name: kind", "name=default",
// "*name", "**name".
StubParameter stubParameter(const std::string& part, const std::vector<std::string>& keywords) {
    StubParameter parameter;
    std::string text = trimmed(part);
    // Takes at most two stars, so "***x" leaves "*x", which then fails as an identifier.
    while (!text.empty() && text[0] == '*' && parameter.stars < 2) {
        ++parameter.stars;
        text = trimmed(text.substr(1));
    }
    const size_t equals = text.find('=');
    if (equals != std::string::npos) {
        // Python allows no default on a starred parameter; valid is still false here, so the
        // caller falls back.
        if (parameter.stars) return parameter;
        // stubDefault never returns an empty string ("a=" gives None), so an empty value can stand
        // for no default.
        parameter.value = stubDefault(trimmed(text.substr(equals + 1)), keywords);
        text = text.substr(0, equals);
    }
    // The default is already cut off, so a colon inside it does no harm: "width: number = 3" gives
    // the name width and the value 3.
    parameter.name = trimmed(text.substr(0, text.find(':')));
    parameter.valid = isIdentifier(parameter.name, keywords);
    return parameter;
}

// `text` as the body of a triple-quoted byte string: every byte outside
// printable ASCII escaped, so the module is ASCII whatever the host wrote.
std::string docLiteral(const std::string& text) {
    std::string out = "\"\"\"";
    // Unsigned, so that byte 0xE9 is formatted as \xe9 and not sign-extended to a longer number.
    for (unsigned char c : text) {
        // With each quote escaped, no text can close the literal early.
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
            out += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out + "\"\"\"";
}

// The docstring, its lines after the first indented as the function's body
// (help() takes the indentation off again).
std::string docOf(const HostCommandStub& command) {
    std::string doc = command.prototype;
    if (!command.description.empty()) doc += (doc.empty() ? "" : "\n\n") + command.description;
    std::string indented;
    for (size_t i = 0; i < doc.size(); ++i) {
        indented += doc[i];
        // Blank lines and a final line end get no indentation: "f(a)\n\nDraws." becomes "f(a)\n\n
        // Draws."
        if (doc[i] == '\n' && i + 1 < doc.size() && doc[i + 1] != '\n') indented += "    ";
    }
    return indented;
}

}  // namespace

std::vector<HostCommandStub> commandStubsOf(IScriptCommandSet& commands) {
    std::vector<HostCommandStub> stubs;
    for (int32_t i = 0; i < commands.count(); ++i) {
        IScriptCommand* command = commands.item(i);
        if (!command || !command->name().text()) continue;
        const char* prototype = command->prototype();
        const char* description = command->description();
        // A std::string must not be built from a null pointer, so missing texts become empty ones.
        stubs.push_back({command->name().text(), prototype ? prototype : "", description ? description : ""});
    }
    return stubs;
}

std::string stubParameters(const std::string& prototype, const std::vector<std::string>& keywords) {
    const size_t open = prototype.find('(');
    // The last closing parenthesis is taken, so parentheses inside a default stay within the list.
    const size_t close = prototype.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return kAnyArguments;
    const std::string inside = trimmed(prototype.substr(open + 1, close - open - 1));
    if (inside.empty()) return std::string();
    // Python 2's order: plain names, names with defaults, *name, **name.
    enum Stage { kPlain, kDefaults, kStar, kDoubleStar } stage = kPlain;
    std::vector<std::string> names;
    std::string parameters;
    size_t start = 0;
    for (;;) {
        // Commas are split without regard to nesting: "a=(1,2)" yields "a=(1" and "2)", and the
        // second is no identifier, so the catch-all results.
        const size_t comma = inside.find(',', start);
        const StubParameter parameter = stubParameter(inside.substr(start, comma - start), keywords);
        // Nothing may follow **name, and Python rejects a repeated parameter name as a syntax
        // error.
        if (!parameter.valid || stage == kDoubleStar ||
            std::find(names.begin(), names.end(), parameter.name) != names.end())
            return kAnyArguments;
        if (parameter.stars == 2) {
            stage = kDoubleStar;
        } else if (parameter.stars == 1 || stage == kStar) {
            // After *name only **name is accepted, which the branch above has already taken.
            if (stage == kStar) return kAnyArguments;
            stage = kStar;
        } else if (!parameter.value.empty()) {
            stage = kDefaults;
        } else if (stage == kDefaults) {
            // A plain name after one with a default, as in "a=1, b", is a syntax error in Python.
            return kAnyArguments;
        }
        names.push_back(parameter.name);
        if (!parameters.empty()) parameters += ", ";
        parameters += parameter.written();
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parameters;
}

void writeCommandStubs(const std::vector<HostCommandStub>& commands, const std::vector<std::string>& keywords,
                       std::ostream& out) {
    out << "# kor - stubs of the host's script commands, for editors to index.\n"
           "# Written by korhost stubs. Each function only documents its command:\n"
           "# the commands themselves exist inside the host, as the module kor.\n"
           "\"\"\"The host's script commands (stubs).\"\"\"\n";
    for (const HostCommandStub& command : commands) {
        const bool named = isIdentifier(command.name, keywords);
        // A name def cannot take is defined under this placeholder, which the next such command
        // reuses.
        const std::string function = named ? command.name : "_kor_stub";
        out << "\n\ndef " << function << "(" << stubParameters(command.prototype, keywords) << "):\n    "
            << docLiteral(docOf(command)) << "\n";
        // For a command called print, the function gets that __name__ and is stored in globals()
        // under "print", where getattr can reach it.
        if (!named)
            out << "\n\n"
                << function << ".__name__ = " << docLiteral(command.name) << "\n"
                << "globals()[" << docLiteral(command.name) << "] = " << function << "\n";
    }
    // Removes the placeholder so it is not listed as a command; the None default covers a module
    // that never defined it.
    out << "\n\nglobals().pop('_kor_stub', None)\n";
}
