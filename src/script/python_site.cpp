// python_site.cpp - the environment the runtime reads and the user's site
// folder of the host's own.
#include "script/python_support.h"

#include "script/python_site.h"

#include "kor/korpath.h"
#include "kor/korptr.h"
#include "kor/korwstring.h"
#include "kor/services/idatastore.h"
#include "kor/services/kordatakeys.h"

namespace {

// Run once per start in a namespace of its own, so that nothing of it shows
// in __main__. The folder comes as a value, never as source text. The user
// site's place follows from the base as the runtime's own scheme lays it
// out (lib/python2.7/site-packages; Python27\site-packages on Windows), and
// sysconfig's "userbase" names the same base, so that distutils, sysconfig
// and pip agree on it.
constexpr const char* kUserSiteText =
    "def korUserSite(base, fromEnvironment):\n"
    "    import os, site, sys, sysconfig\n"
    "    if fromEnvironment:\n"
    "        if os.environ.get('PYTHONNOUSERSITE'):\n"
    "            base = None\n"
    "        elif os.environ.get('PYTHONUSERBASE'):\n"
    "            base = os.environ['PYTHONUSERBASE']\n"
    "    if not base:\n"
    "        site.ENABLE_USER_SITE = False\n"
    "        return\n"
    "    sysconfig.get_config_vars()['userbase'] = base\n"
    "    site.USER_BASE = base\n"
    "    site.USER_SITE = None\n"
    "    userSite = site.getusersitepackages()\n"
    "    site.ENABLE_USER_SITE = True\n"
    "    if not os.path.isdir(userSite):\n"
    "        return\n"
    "    before = len(sys.path)\n"
    "    site.addsitedir(userSite)\n"
    "    added = sys.path[before:]\n"
    "    del sys.path[before:]\n"
    "    own = [os.path.normcase(os.path.abspath(p)) for p in site.getsitepackages()]\n"
    "    at = len(sys.path)\n"
    "    for i, entry in enumerate(sys.path):\n"
    "        if os.path.normcase(os.path.abspath(entry)) in own:\n"
    "            at = i\n"
    "            break\n"
    "    sys.path[at:at] = added\n";

}  // namespace

namespace korpy {

bool usesPythonEnvironment() {
    SPtr<IDataStore> store;
    store.acquire();
    return store && store->getInt(KorCString(KorCString::Borrow, korkey::kUsePythonEnvironment), 0) == 1;
}

void isolateRuntime(bool useEnvironment) {
    Py_IgnoreEnvironmentFlag = useEnvironment ? 0 : 1;
    Py_NoUserSiteDirectory = 1;
}

// Ownership: `names`, `base`, `opened` and `result` are new references
// dropped at exit or at once; `function` is borrowed from `names`.
void addUserSite(bool useEnvironment) {
    PyObject* base = NULL;
    PyObject* result = NULL;
    PyObject* function = NULL;
    PyObject* names = PyDict_New();
    if (!names || PyDict_SetItemString(names, "__builtins__", PyEval_GetBuiltins()) != 0) goto exit;
    result = PyRun_String(kUserSiteText, Py_file_input, names, names);
    if (!result) goto exit;
    Py_DECREF(result);
    result = NULL;
    function = PyDict_GetItemString(names, "korUserSite");
    {
        const KorWString folder = directoryFor("pythonuser");
        if (folder.isEmpty()) {
            Py_INCREF(Py_None);
            base = Py_None;
        } else {
            // Bytes, as every sys.path entry is (narrowPathObject).
            PyObject* opened = filePathObject(folder);
            if (opened) base = narrowPathObject(opened, NarrowMiss::kStandIn);
            Py_XDECREF(opened);
        }
    }
    if (!function || !base) goto exit;
    result = PyObject_CallFunction(function, const_cast<char*>("Oi"), base, useEnvironment ? 1 : 0);
exit:
    if (!result) printError();
    Py_XDECREF(result);
    Py_XDECREF(base);
    Py_XDECREF(names);
}

}  // namespace korpy
