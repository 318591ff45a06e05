// iscriptinterpreter.h - the interfaces through which the host drives a
// script interpreter.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kor/korlist.h"
#include "kor/korobject.h"

class KorWString;
class IScript;
class IScriptCommandSet;

class IScriptInterpreter : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IScriptInterpreter";
    /// Slot 0: the display name.
    virtual const KorWString& name() = 0;
    /// Slot 1: hands over the host's command table (not owned).
    virtual void initialize(IScriptCommandSet* commands) = 0;
    virtual bool handlesFile(const KorWString& path) = 0;
    virtual const KorWString& defaultExtension() = 0;
    /// Slot 4: runs a script file; 0 on success, negative after an error.
    virtual int32_t runFile(const KorWString& path) = 0;
    /// Slot 5: runs source text; 0 on success, negative after an error.
    virtual int32_t runString(const KorWString& text) = 0;
    /// Slot 6: writes a recorded script as source text.
    virtual bool writeScript(std::ostream& out, IScript* script) = 0;
};

class IScriptInterpreterV2 : public virtual IScriptInterpreter {
public:
    static constexpr const char* lookupName = "IScriptInterpreterV2";
    /// Slot 0: the language's keywords, from index 1.
    virtual bool keywords(KorCStringList& out) = 0;
};

class IPythonScriptInterpreter : public virtual IKorUnknown {
public:
    static constexpr const char* lookupName = "IPythonScriptInterpreter";
    /// Slot 0: runs a file with sys.argv set to `args` (from index 1).
    virtual int32_t runFileWithArguments(const KorWString& path, const KorCStringList& args) = 0;
};
