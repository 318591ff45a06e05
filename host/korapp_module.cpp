// korapp_module.cpp - the native functions behind korapp.appdata.
#include <Python.h>

#include "korapp_module.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kor/korptr.h"
#include "kor/korutf8.h"
#include "kor/services/idatastore.h"
#include "script_text.h"

namespace {

/// `size` bytes as the host's text: UTF-8 when they are, else widened one
/// by one. A KorWString ends at its first NUL, so a NUL the script wrote
/// would cut off all that follows it (the console's output, a whole
/// print): it shows as U+FFFD, as it does in the interpreter's error
/// reports, and the rest of the text is kept.
KorWString hostText(const char* bytes, size_t size) {
    if (!std::memchr(bytes, 0, size)) return hostWideFromBytes(bytes);
    bool utf8 = false;
    std::u16string units = korUtf16Of(bytes, size, KorUtfPolicy::kLenient, &utf8);
    if (!utf8) {
        units.clear();
        for (size_t i = 0; i < size; ++i) units.push_back(static_cast<unsigned char>(bytes[i]));
    }
    std::replace(units.begin(), units.end(), u'\0', u'\uFFFD');
    KorWString text;
    text = units.c_str();
    return text;
}

/// Reads `object` (str or unicode) into `*out`; false with TypeError set
/// for anything else. Ownership: `utf8` is a new reference dropped here.
bool wideFromPython(PyObject* object, KorWString* out) {
    PyObject* utf8 = NULL;
    if (PyUnicode_Check(object)) {
        utf8 = PyUnicode_AsUTF8String(object);
        if (!utf8) return false;
        const char* bytes = PyString_AS_STRING(utf8);
        const size_t size = static_cast<size_t>(PyString_GET_SIZE(utf8));
        *out = std::memchr(bytes, 0, size) ? hostText(bytes, size) : KorWString::fromUtf8(bytes);
        Py_DECREF(utf8);
        return true;
    }
    if (PyString_Check(object)) {
        *out = hostText(PyString_AS_STRING(object), static_cast<size_t>(PyString_GET_SIZE(object)));
        return true;
    }
    PyErr_Format(PyExc_TypeError, "text must be str or unicode, not %.80s", Py_TYPE(object)->tp_name);
    return false;
}

/// The host's data store, or null with RuntimeError set.
bool acquireStore(SPtr<IDataStore>* store) {
    store->acquire();
    if (*store) return true;
    PyErr_SetString(PyExc_RuntimeError, "the host offers no data store");
    return false;
}

// Returns a new reference to None, or null with an exception set.
PyObject* setStringState(PyObject*, PyObject* args) {
    const char* key = NULL;
    PyObject* text = NULL;
    if (!PyArg_ParseTuple(args, "sO:setStringState", &key, &text)) return NULL;
    KorWString value;
    if (!wideFromPython(text, &value)) return NULL;
    SPtr<IDataStore> store;
    if (!acquireStore(&store)) return NULL;
    store->setStringState(KorCString(KorCString::Borrow, key), value);
    Py_RETURN_NONE;
}

// Returns a new reference to a unicode object, or null with an exception set.
PyObject* getStringState(PyObject*, PyObject* args) {
    const char* key = NULL;
    if (!PyArg_ParseTuple(args, "s:getStringState", &key)) return NULL;
    SPtr<IDataStore> store;
    if (!acquireStore(&store)) return NULL;
    const std::string utf8 = hostUtf8(store->getString(KorCString(KorCString::Borrow, key), 0));
    return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "strict");
}

PyMethodDef kMethods[] = {
    {"setStringState", setStringState, METH_VARARGS,
     "setStringState(key, text): stores text in the host's string state key."},
    {"getStringState", getStringState, METH_VARARGS, "getStringState(key) -> unicode: the host's string state key."},
    {NULL, NULL, 0, NULL},
};

void initKorappModule() { Py_InitModule3("_korapp", kMethods, "The host's application states."); }

}  // namespace

void korappRegisterModule() {
    static bool registered = false;
    if (registered) return;
    // The runtime keeps the name pointer: it must be a literal.
    registered = PyImport_AppendInittab("_korapp", initKorappModule) == 0;
}
