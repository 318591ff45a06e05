// python_convert.cpp - host values to Python objects and back, and host
// values written as Python literals.
#include "script/python_support.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>
#include <ostream>

#include "kor/korutf8.h"
#include "kor/korwstring.h"
#include "kor/script/iscriptcommand.h"
#include "kor/script/iscriptvalue.h"
#include "kor/services/iscriptfactory.h"
#include "script/scriptinterpreterpython.h"

namespace {

constexpr const char* kSource = ".\\scriptinterpreterpython";

// The kind-specific part of a value; the flag tells the value that a
// converter is asking.
template <typename I>
I* kindOf(IScriptValue* value) {
    void* found = nullptr;
    value->queryInterface(I::lookupName, &found, true);
    return static_cast<I*>(found);
}

// Writes `text` as a Python unicode literal u'...' that reads back as exactly
// these units under the coding line of a recorded script: the quote, the
// backslash, line breaks, tab and the other control characters are escaped,
// and so is every surrogate (a pair as one \U escape, a lone one as \u), so
// that no encoder decides what they become. The rest goes out as UTF-8.
void writeUnicodeLiteral(std::ostream& out, const KorWString& text) {
    const KorWChar* units = text.wide();
    const int32_t length = text.length();
    out << "u'";
    int32_t plain = 0;  // start of the run of units written as they are
    auto flushPlain = [&](int32_t end) {
        if (end > plain) out << text.mid(plain, end - plain).utf8();
    };
    for (int32_t i = 0; i < length; ++i) {
        const uint32_t unit = units[i];
        const bool high = korIsHighSurrogate(unit);
        const bool low = korIsLowSurrogate(unit);
        const bool control = unit < 0x20 || (unit >= 0x7F && unit < 0xA0);
        if (!high && !low && !control && unit != '\'' && unit != '\\') continue;
        flushPlain(i);
        char escape[16];
        if (unit == '\'' || unit == '\\') {
            escape[0] = '\\';
            escape[1] = static_cast<char>(unit);
            escape[2] = '\0';
        } else if (unit == '\n' || unit == '\r' || unit == '\t') {
            std::snprintf(escape, sizeof escape, "\\%c", unit == '\n' ? 'n' : unit == '\r' ? 'r' : 't');
        } else if (control) {
            std::snprintf(escape, sizeof escape, "\\x%02x", unit);
        } else if (high && i + 1 < length && korIsLowSurrogate(units[i + 1])) {
            const uint32_t code = korJoinSurrogates(unit, units[i + 1]);
            std::snprintf(escape, sizeof escape, "\\U%08x", code);
            ++i;
        } else {
            std::snprintf(escape, sizeof escape, "\\u%04x", unit);
        }
        out << escape;
        plain = i + 1;
    }
    flushPlain(length);
    out << "'";
}

IScriptFactory* liveFactory() {
    ScriptInterpreterPython* interpreter = ScriptInterpreterPython::instance();
    return interpreter ? interpreter->scriptFactory() : nullptr;
}

// The lists a conversion is inside, outermost first. Both conversions recurse
// once per level of nesting, so a list that holds itself, or one nested more
// than kMaxListDepth deep, has no converted form: it would end the host on
// the C stack instead.
class ListChain {
public:
    /// False, entering nothing, when `list` would close a cycle or go too deep.
    bool enter(const void* list) {
        if (lists_.size() >= static_cast<size_t>(korpy::kMaxListDepth)) return false;
        for (const void* outer : lists_)
            if (outer == list) return false;
        lists_.push_back(list);
        return true;
    }
    void leave() { lists_.pop_back(); }

private:
    std::vector<const void*> lists_;
};

// Both take the chain of the lists they are inside, null at the outermost
// level: a scalar needs none, so the chain is made only for a list.
PyObject* toPythonIn(IScriptValue* value, ListChain* chain);
IScriptValue* fromPythonIn(IScriptFactory* types, PyObject* object, ListChain* chain);

// A value without a Python form fails its conversion with no error set (the
// caller names it a TypeError); a runtime that has run out of memory on the
// way keeps its MemoryError, which is what went wrong.
void clearUnlessOutOfMemory() {
    if (!PyErr_ExceptionMatches(PyExc_MemoryError)) PyErr_Clear();
}

// Ownership: `list` is a new reference, returned or dropped; each element is
// new and handed to the list (PyList_Append adds its own, ours is dropped).
PyObject* listToPython(IScriptValueList* values, ListChain& chain) {
    if (!chain.enter(values)) return NULL;
    PyObject* list = PyList_New(0);
    if (!list) clearUnlessOutOfMemory();
    for (uint32_t i = 0; list && i < values->count(); ++i) {
        PyObject* element = toPythonIn(values->at(i), &chain);
        if (!element || PyList_Append(list, element) != 0) {
            clearUnlessOutOfMemory();
            Py_CLEAR(list);
        }
        Py_XDECREF(element);
    }
    chain.leave();
    return list;
}

// Ownership: `object` and its items are borrowed.
IScriptValue* listFromPython(IScriptFactory* types, PyObject* object, ListChain& chain) {
    if (!chain.enter(object)) return nullptr;
    IScriptValue* created = types->createList();
    IScriptValueList* list = created ? kindOf<IScriptValueList>(created) : nullptr;
    if (created && !list) {
        korAssert("result", kSource, __LINE__);
        korDispose(created);
        created = nullptr;
    }
    for (Py_ssize_t i = 0; created && i < PyList_Size(object); ++i) {
        IScriptValue* element = fromPythonIn(types, PyList_GetItem(object, i), &chain);
        if (!element) {
            korDispose(created);
            created = nullptr;
            break;
        }
        list->append(element);
    }
    chain.leave();
    return created;
}

// A byte string holding a NUL would reach the host cut short at it.
bool holdsNul(const char* bytes, Py_ssize_t size) {
    return std::memchr(bytes, 0, static_cast<size_t>(size)) != nullptr;
}

}  // namespace

namespace {

// Ownership: the result is a new reference; `value` stays the caller's.
PyObject* toPythonIn(IScriptValue* value, ListChain* chain) {
    if (!value) {
        korAssert("value", kSource, __LINE__);
        return NULL;
    }
    IScriptFactory* types = liveFactory();
    if (!types) {
        korAssert("instance_", kSource, __LINE__);
        return NULL;
    }
    const ScriptTypeToken type = value->type();
    PyObject* result = NULL;
    if (types->isBool(type)) {
        IScriptValueBool* flag = kindOf<IScriptValueBool>(value);
        if (!flag) {
            korAssert("ba", kSource, __LINE__);
            return NULL;
        }
        // A Python int 1 or 0, not True or False.
        result = Py_BuildValue("b", flag->get() ? 1 : 0);
    } else if (types->isInt(type)) {
        IScriptValueInt* number = kindOf<IScriptValueInt>(value);
        if (!number) {
            korAssert("ia", kSource, __LINE__);
            return NULL;
        }
        result = Py_BuildValue("i", static_cast<int>(number->get()));
    } else if (types->isDouble(type)) {
        IScriptValueDouble* number = kindOf<IScriptValueDouble>(value);
        if (!number) {
            korAssert("da", kSource, __LINE__);
            return NULL;
        }
        result = Py_BuildValue("f", number->get());
    } else if (types->isString(type)) {
        IScriptValueString* text = kindOf<IScriptValueString>(value);
        if (!text) {
            korAssert("sa", kSource, __LINE__);
            return NULL;
        }
        // A string without text becomes None, as the runtime makes of a null text.
        const KorCString copy = text->get();
        result = Py_BuildValue("s", copy.text());
    } else if (types->isUnicodeString(type)) {
        IScriptValueUnicodeString* text = kindOf<IScriptValueUnicodeString>(value);
        if (!text) {
            korAssert("usa", kSource, __LINE__);
            return NULL;
        }
        // A byte string in the host's narrow form, not a Python unicode object.
        const KorWString copy = text->get();
        result = Py_BuildValue("s", copy.narrow());
    } else if (types->isList(type)) {
        IScriptValueList* list = kindOf<IScriptValueList>(value);
        if (!list) {
            korAssert("list", kSource, __LINE__);
            return NULL;
        }
        if (chain) return listToPython(list, *chain);
        ListChain outermost;
        return listToPython(list, outermost);
    } else {
        return NULL;
    }
    if (!result) clearUnlessOutOfMemory();
    return result;
}

IScriptValue* intFromPython(IScriptFactory* types, long number) {
    // A Python int is a C long: 64 bits on Linux, where one that a 32-bit
    // host integer cannot hold is refused, like the long it is on Windows
    // (32 bits, always in range).
    if (number < INT32_MIN || number > INT32_MAX) return nullptr;
    return types->createInt(static_cast<int32_t>(number));
}

// Ownership: `object` is borrowed.
IScriptValue* stringFromPython(IScriptFactory* types, PyObject* object) {
    if (holdsNul(PyString_AS_STRING(object), PyString_GET_SIZE(object))) return nullptr;
    return types->createString(KorCString(PyString_AS_STRING(object)));
}

// Ownership: `object` is borrowed; `utf8` is a new reference dropped before
// returning. The result is a new host value with no reference.
IScriptValue* fromPythonIn(IScriptFactory* types, PyObject* object, ListChain* chain) {
    if (!object) {
        korAssert("pyObj", kSource, __LINE__);
        return nullptr;
    }
    // The exact built-in types first: nearly every argument is one of them,
    // and their checks need no walk through a type's bases. Booleans are
    // not exact ints.
    if (PyInt_CheckExact(object)) return intFromPython(types, PyInt_AS_LONG(object));
    if (PyFloat_CheckExact(object)) return types->createDouble(PyFloat_AS_DOUBLE(object));
    if (PyString_CheckExact(object)) return stringFromPython(types, object);
    if (object == Py_False || object == Py_True) return types->createBool(object == Py_True);
    if (PyInt_Check(object)) return intFromPython(types, PyInt_AsLong(object));
    if (PyFloat_Check(object)) return types->createDouble(PyFloat_AsDouble(object));
    if (PyString_Check(object)) return stringFromPython(types, object);
    if (PyUnicode_Check(object)) {
        PyObject* utf8 = PyUnicode_AsUTF8String(object);
        if (!utf8) {
            PyErr_Clear();
            return nullptr;
        }
        IScriptValue* created = nullptr;
        if (!holdsNul(PyString_AS_STRING(utf8), PyString_GET_SIZE(utf8)))
            created = types->createUnicodeString(KorWString::fromUtf8(PyString_AS_STRING(utf8)));
        Py_DECREF(utf8);
        return created;
    }
    if (PyList_Check(object)) {
        if (chain) return listFromPython(types, object, *chain);
        ListChain outermost;
        return listFromPython(types, object, outermost);
    }
    // None, longs (5L too), tuples, dictionaries, instances, ...
    return nullptr;
}

}  // namespace

namespace korpy {

PyObject* toPython(IScriptValue* value) { return toPythonIn(value, nullptr); }

IScriptValue* fromPython(IScriptFactory* types, PyObject* object) {
    if (!types) {
        korAssert("instance_", kSource, __LINE__);
        return nullptr;
    }
    return fromPythonIn(types, object, nullptr);
}

IScriptValue* fromPython(PyObject* object) { return fromPython(liveFactory(), object); }

}  // namespace korpy

bool ScriptInterpreterPython::formatValue(std::ostream& out, IScriptValue* value) {
    if (!value) return false;
    IScriptFactory* types = factory();
    const ScriptTypeToken type = value->type();
    if (types && types->isBool(type)) {
        // A value that calls itself boolean but has no flag prints itself.
        if (IScriptValueBool* flag = kindOf<IScriptValueBool>(value)) {
            out << (flag->get() ? "True" : "False");
            return true;
        }
    } else if (types && types->isUnicodeString(type)) {
        if (IScriptValueUnicodeString* unicode = kindOf<IScriptValueUnicodeString>(value)) {
            writeUnicodeLiteral(out, unicode->get());
            return true;
        }
    }
    return ScriptInterpreter::formatValue(out, value);
}

bool ScriptInterpreterPython::writeScript(std::ostream& out, IScript* script) {
    try {
        IScriptFactory* types = factory();
        bool unicode = false;
        for (uint32_t i = 0; script && types && i < script->count() && !unicode; ++i) {
            IScriptActualArgList* args = script->argList(i);
            for (uint32_t j = 0; args && j < args->count() && !unicode; ++j) {
                IScriptActualArg* arg = args->at(j);
                IScriptValue* value = arg ? arg->value() : nullptr;
                unicode = value && types->isUnicodeString(value->type());
            }
        }
        if (unicode) out << "# -*- coding: utf-8 -*-" << std::endl;
        return ScriptInterpreter::writeScript(out, script);
    } catch (...) {
        return false;
    }
}
