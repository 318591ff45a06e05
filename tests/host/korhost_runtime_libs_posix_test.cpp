// The fetched runtime's extension modules that need libraries later Debian
// releases lack (libffi 7, OpenSSL 1.1) import inside korhost and in the
// runtime's own program, and use the copies that came with the runtime.
#include "korhost_fixture.h"

namespace {

using namespace kortest;

// Each module does real work through its library (a libffi callback, an
// OpenSSL context and digest); then every mapped copy of the libraries must
// lie in the runtime's home, and the runtime's program (a child) does the
// same.
constexpr const char* kUseTheLibraries =
    "import ctypes, hashlib, os, ssl, subprocess, sys, _hashlib\n"
    "double = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int)(lambda x: 2 * x)\n"
    "context = ssl.SSLContext(ssl.PROTOCOL_SSLv23)\n"
    "print double(21), ssl.OPENSSL_VERSION_INFO[:3], _hashlib.openssl_sha256('a').hexdigest()[:8]\n"
    "home = os.path.realpath(sys.prefix) + os.sep\n"
    "mapped = set(line.split(None, 5)[5].strip() for line in open('/proc/self/maps')\n"
    "             if len(line.split(None, 5)) == 6)\n"
    "for soname in ('libffi.so.7', 'libssl.so.1.1', 'libcrypto.so.1.1'):\n"
    "    found = [m for m in mapped if os.path.basename(m).startswith(soname)]\n"
    "    print soname, bool(found) and all(os.path.realpath(m).startswith(home) for m in found)\n"
    "if len(sys.argv) < 2:\n"
    "    sys.stdout.flush()\n"
    "    subprocess.check_call([sys.executable, sys.argv[0], 'child'])\n";

TEST_F(KorhostRun, ModulesOfTheRuntimesOwnLibrariesImport) {
    const std::string probe = script("libraries.py", kUseTheLibraries);
    const std::string once =
        "42 (1, 1, 1) ca978112\n"
        "libffi.so.7 True\n"
        "libssl.so.1.1 True\n"
        "libcrypto.so.1.1 True\n";
    const Result result = korhost({"run", probe});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, once + once);
    EXPECT_EQ(result.err, "");
}

}  // namespace
