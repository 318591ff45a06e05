// scriptinterpreter.h - the language-independent part of a script
// interpreter: display name, handled file extensions, running a file as
// text, and writing recorded host commands as source text.
//
// A language class supplies initialize() and runString(), adjusts the text
// settings below and may override formatCommand() and formatValue(), which
// writeScript() always calls through the virtual table.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "kor/korcstring.h"
#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "kor/script/iscriptinterpreter.h"
#include "kor/services/iscriptfactory.h"

class IScriptActualArgList;
class IScriptCommand;
class IScriptValue;

/// Writes `text` between two `quote` characters as a C-style literal that
/// reads back as exactly these bytes: the quote, the backslash, line feed,
/// carriage return and tab become \" (or \'), \\, \n, \r and \t; every
/// other byte below 0x20, 0x7F and every byte above it becomes \xNN, so
/// that no line break, coding line or code page can change the text.
void writeQuotedBytes(std::ostream& out, const char* text, char quote);

class ScriptInterpreter : public virtual IScriptInterpreter {
public:
    /// Looks up the host's IScriptFactory; without it the interpreter runs nothing.
    explicit ScriptInterpreter(const KorWString& name);
    ~ScriptInterpreter() override;
    ScriptInterpreter(const ScriptInterpreter&) = delete;
    ScriptInterpreter& operator=(const ScriptInterpreter&) = delete;

    const KorWString& name() override { return name_; }
    /// Whether the path's extension, lowered, is one of extensions_.
    bool handlesFile(const KorWString& path) override;
    /// The first extension, or the empty string.
    const KorWString& defaultExtension() override;
    /// Reads the file as UTF-8 text and hands it to runString(); 0 without
    /// a factory or for an unreadable or empty file.
    int32_t runFile(const KorWString& path) override;
    /// The file's text as runFile() reads it (UTF-8, or UTF-16 after its
    /// byte-order mark), a NUL of the file included; empty for an
    /// unreadable or empty file.
    static std::u16string readScriptUnits(const KorWString& path);
    /// readScriptUnits() as a string, which ends at a NUL of the file.
    static KorWString readScript(const KorWString& path);
    /// Every command of `script`, one a line; false when any value could not
    /// be written, though the text is still complete.
    bool writeScript(std::ostream& out, IScript* script) override;

    /// One command: prefix, name, arguments, terminator.
    virtual bool formatCommand(std::ostream& out, IScriptCommand* command, IScriptActualArgList* args);
    /// One value: strings as quoted literals (writeQuotedBytes), else the
    /// value's own form.
    virtual bool formatValue(std::ostream& out, IScriptValue* value);

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return "ScriptInterpreter"; }

protected:
    IScriptFactory* factory() const { return factory_.get(); }

    KorWString name_;
    IScriptCommandSet* commandSet_ = nullptr;  // the host's; not owned
    std::vector<KorWString> extensions_;       // lower case, without the dot
    SPtr<IScriptFactory> factory_;
    KorCString argsOpen_;
    KorCString argsClose_;
    KorCString terminator_;
    bool quoteStrings_ = true;
    KorCString prefix_;
};
