// Every extension module of the runtime imports inside korhost: those built
// into the runtime and those in its folder of extension modules (Linux:
// lib/python2.7/lib-dynload, Windows: DLLs), as the list of this side names
// them (KOR_RUNTIME_MODULES, one name a line).
#include "korhost_fixture.h"

namespace {

using namespace korhosttest;

// Given the listed names: a file module that is not listed, a listed name
// that is neither built in nor in the folder, and one that does not import
// are each a line of output; then the count of those imported.
constexpr const char* kImportEach =
    "import imp, os, sys\n"
    "listed = sys.argv[1:]\n"
    "folder = os.path.join(sys.prefix, *(['DLLs'] if os.name == 'nt' else\n"
    "                                    ['lib', 'python2.7', 'lib-dynload']))\n"
    "suffixes = [s for s, _, kind in imp.get_suffixes() if kind == imp.C_EXTENSION]\n"
    "files = set(f[:-len(s)] for f in (os.listdir(folder) if os.path.isdir(folder) else [])\n"
    "            for s in suffixes if f.endswith(s) and '.' not in f[:-len(s)])\n"
    "for name in sorted(files - set(listed)):\n"
    "    print 'not listed:', name\n"
    "imported = 0\n"
    "for name in listed:\n"
    "    if name not in files and name not in sys.builtin_module_names:\n"
    "        print 'missing:', name\n"
    "        continue\n"
    "    try:\n"
    "        __import__(name)\n"
    "        imported += 1\n"
    "    except Exception as e:\n"
    "        print 'does not import: %s: %s' % (name, e)\n"
    "print imported, 'imported'\n";

std::vector<std::string> listedModules() {
    std::vector<std::string> names;
    std::istringstream lines(readFile(KOR_RUNTIME_MODULES));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    return names;
}

TEST_F(KorhostRun, EveryExtensionModuleOfTheRuntimeImports) {
    const std::vector<std::string> names = listedModules();
    ASSERT_GT(names.size(), 40u) << KOR_RUNTIME_MODULES;
    std::vector<std::string> args = {"run", script("import_each.py", kImportEach)};
    args.insert(args.end(), names.begin(), names.end());
    const Result result = korhost(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, std::to_string(names.size()) + " imported\n");
}

}  // namespace
