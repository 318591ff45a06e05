// Every extension module of the runtime imports inside korhost: those built
// into the runtime and those in its folder of extension modules (Linux:
// lib/python2.7/lib-dynload, Windows: DLLs), as the list of this side names
// them (KOR_RUNTIME_MODULES, one name a line).
#include "korhost_fixture.h"

namespace {

using namespace kortest;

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

// The modules that carry a library of their own (libffi, OpenSSL, bzip2,
// SQLite, expat) each do real work with it, on either side.
constexpr const char* kUseEach =
    "import bz2, ctypes, pyexpat, select, socket, sqlite3, ssl, unicodedata, _hashlib\n"
    "print ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int)(lambda x: 2 * x)(21)\n"
    "print ssl.OPENSSL_VERSION_INFO[:3], ssl.SSLContext(ssl.PROTOCOL_SSLv23).verify_mode\n"
    "print _hashlib.openssl_sha256('a').hexdigest()[:8]\n"
    "print bz2.decompress(bz2.compress('kor' * 100)) == 'kor' * 100\n"
    "print sqlite3.connect(':memory:').execute('select 6 * 7').fetchone()[0]\n"
    "seen = []\n"
    "parser = pyexpat.ParserCreate()\n"
    "parser.StartElementHandler = lambda name, attributes: seen.append(name)\n"
    "parser.Parse('<scene><box/></scene>', True)\n"
    "print ' '.join(seen), unicodedata.name(u'\\xe9')\n"
    "server = socket.socket()\n"
    "server.bind(('127.0.0.1', 0))\n"
    "server.listen(1)\n"
    "client = socket.create_connection(server.getsockname())\n"
    "peer = server.accept()[0]\n"
    "client.sendall('ping')\n"
    "print select.select([peer], [], [], 10)[0] == [peer], peer.recv(4)\n";

TEST_F(KorhostRun, TheModulesWithLibrariesOfTheirOwnWork) {
    const Result result = korhost({"--timeout", "60", "run", script("use_each.py", kUseEach)});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "42\n"
              "(1, 1, 1) 0\n"
              "ca978112\n"
              "True\n"
              "42\n"
              "scene box LATIN SMALL LETTER E WITH ACUTE\n"
              "True ping\n");
    EXPECT_EQ(result.err, "");
}

}  // namespace
