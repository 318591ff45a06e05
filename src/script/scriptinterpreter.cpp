// scriptinterpreter.cpp - the language-independent script interpreter.
#include "script/scriptinterpreter.h"

#include <ostream>
#include <string>
#include <vector>

#include "kor/korpath.h"
#include "kor/script/iscriptcommand.h"
#include "kor/script/iscriptvalue.h"
#include "kor/platform/fileio.h"

namespace {

// Reads script files in and writes recorded scripts out as source text, leaving the language
// itself to the punctuation members and to runString. On the way in, runFile takes the text from
// readScript, which wraps readScriptUnits, and passes it to runString through the interface. On
// the way out, writeScript calls formatCommand per command, that calls formatValue per argument,
// and quoted strings end in writeQuotedBytes. Both ways depend on factory_, acquired at
// construction: without it runFile does nothing and strings are printed unquoted.
constexpr const char* kSource = ".\\scriptinterpreter";

// fgetws pieces: 8192 characters, a line feed and the terminator.
constexpr int32_t kReadPiece = 8194;

}  // namespace

// Writes a literal in pure printable ASCII, whatever the bytes. Only the quote in use is escaped,
// so a ' inside "..." stays bare. Null text gives an empty pair of quotes.
void writeQuotedBytes(std::ostream& out, const char* text, char quote) {
    static const char kHex[] = "0123456789abcdef";
    out << quote;
    for (const char* p = text ? text : ""; *p; ++p) {
        // Unsigned, because a negative char would index kHex out of bounds. Byte 0xE9 splits into
        // 0xE and 9 and comes out as \xe9, always two digits.
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (byte == static_cast<unsigned char>(quote) || byte == '\\')
            out << '\\' << *p;
        else if (byte == '\n')
            out << "\\n";
        else if (byte == '\r')
            out << "\\r";
        else if (byte == '\t')
            out << "\\t";
        else if (byte < 0x20 || byte >= 0x7F)
            out << "\\x" << kHex[byte >> 4] << kHex[byte & 0xF];
        else
            out << *p;
    }
    out << quote;
}

// The defaults write a call as name(1, 2); with no prefix. The factory may be absent afterwards,
// so its users test it first.
ScriptInterpreter::ScriptInterpreter(const KorWString& name)
    : name_(name),
      argsOpen_(KorCString::Borrow, "("),
      argsClose_(KorCString::Borrow, ")"),
      terminator_(KorCString::Borrow, ";"),
      prefix_(KorCString::Borrow, "") {
    factory_.acquire();
}

ScriptInterpreter::~ScriptInterpreter() = default;

bool ScriptInterpreter::handlesFile(const KorWString& path) {
    // The host may hand over '/' separators; only a normalised path tells
    // a folder's dot from the file's.
    const KorWString extension = extensionOf(normalizedPath(path)).lowerCopy();
    // Only the path's extension is lowered, so the entries of extensions_ have to be in lower case
    // to match.
    for (const KorWString& candidate : extensions_)
        if (extension.equals(candidate)) return true;
    return false;
}

// The reference points into extensions_ and is good only until that list changes.
const KorWString& ScriptInterpreter::defaultExtension() {
    return extensions_.empty() ? emptyWString() : extensions_.front();
}

// A file that cannot be opened gives empty text, just as an empty one does.
std::u16string ScriptInterpreter::readScriptUnits(const KorWString& path) {
    std::u16string units;
    PlatformWFile* file = nullptr;
    if (platformWFOpenS(&file, path.wide(), "r, ccs=UTF-8") != 0 || !file) return units;
    // The pieces collect in one growing buffer: an append per piece to a
    // string would rescan the text so far every time. The piece lives on the
    // heap, since runs nest through scripts that run scripts.
    std::vector<KorWChar> piece(kReadPiece);
    int32_t length = 0;
    // Appending by length rather than up to a terminator keeps a NUL within the text.
    while (platformFGetWs(piece.data(), kReadPiece, file, &length))
        units.append(piece.data(), static_cast<size_t>(length));
    platformFClose(file);
    return units;
}

KorWString ScriptInterpreter::readScript(const KorWString& path) {
    KorWString text;
    // c_str() carries no length, so the script ends at its first NUL here; callers needing the
    // rest use readScriptUnits.
    text = readScriptUnits(path).c_str();
    return text;
}

int32_t ScriptInterpreter::runFile(const KorWString& path) {
    if (!factory_) return 0;
    const KorWString text = readScript(path);
    if (text.isEmpty()) return 0;
    return static_cast<IScriptInterpreter*>(this)->runString(text);
}

// A command that fails does not stop the others: its partial line stays in the stream and the
// result turns false. An empty script succeeds.
bool ScriptInterpreter::writeScript(std::ostream& out, IScript* script) {
    if (!script) {
        korAssert("script", kSource, __LINE__);
        return false;
    }
    bool ok = true;
    for (uint32_t i = 0; i < script->count(); ++i) {
        if (!formatCommand(out, script->command(i), script->argList(i))) ok = false;
        out << std::endl;
    }
    return ok;
}

bool ScriptInterpreter::formatCommand(std::ostream& out, IScriptCommand* command, IScriptActualArgList* args) {
    if (!command || !args) {
        korAssert("cmd && argList", kSource, __LINE__);
        return false;
    }
    if (!prefix_.isEmpty()) out << prefix_ << ".";
    out << command->name();
    // An empty opener still needs a space to part the name from its first argument.
    if (argsOpen_.isEmpty())
        out << " ";
    else
        out << argsOpen_;
    bool ok = true;
    for (uint32_t j = 0; j < args->count(); ++j) {
        IScriptActualArg* arg = args->at(j);
        if (!formatValue(out, arg ? arg->value() : nullptr)) ok = false;
        // Written as j + 1 because count() - 1 would wrap at zero; three arguments get commas
        // after 0 and 1. A null argument leaves its place empty, as in name(, 2);, and the result
        // is false.
        if (j + 1 < args->count()) out << ", ";
    }
    out << argsClose_ << terminator_;
    return ok;
}

bool ScriptInterpreter::formatValue(std::ostream& out, IScriptValue* value) {
    if (!value) {
        korAssert("val", kSource, __LINE__);
        return false;
    }
    IScriptFactory* types = factory_.get();
    const ScriptTypeToken type = value->type();
    if (quoteStrings_ && types && types->isString(type)) {
        IScriptValueString* found = korQuery<IScriptValueString>(value);
        if (!found) {
            korAssert("sv", kSource, __LINE__);
            return true;
        }
        const KorCString text = found->get();
        writeQuotedBytes(out, text.text(), '"');
    } else if (quoteStrings_ && types && types->isUnicodeString(type)) {
        IScriptValueUnicodeString* found = korQuery<IScriptValueUnicodeString>(value);
        if (!found) {
            korAssert("sv", kSource, __LINE__);
            return true;
        }
        // The local copy keeps the narrow bytes alive while they are written.
        const KorWString text = found->get();
        writeQuotedBytes(out, text.narrow(), '"');
    } else {
        value->print(out);
    }
    return true;
}

void ScriptInterpreter::queryInterface(const char* name, void** out, bool) {
    // The casts must happen here, since an interface's address can differ from this and a void*
    // can no longer be adjusted.
    korAnswerQuery(name, out,
                   {
                       {"ScriptInterpreter", this, KorListing::kClass},
                       {"IKorUnknown", static_cast<IKorUnknown*>(this), KorListing::kUnlisted},
                       {"IScriptInterpreter", static_cast<IScriptInterpreter*>(this), KorListing::kInterface},
                   });
}
