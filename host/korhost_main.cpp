// korhost_main.cpp - the command-line front end of the reference host.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <string>
#include <vector>

#include "korhost.h"
#include "platform/process.h"
#include "script_host.h"
#include "script_text.h"

namespace {

constexpr int kUsageError = 2;

void usage() {
    std::fprintf(stderr,
                 "usage: korhost [OPTION...] COMMAND\n"
                 "commands:\n"
                 "  info                   show the plug-in's component and classes\n"
                 "  run SCRIPT [ARG...]    run a Python script (sys.argv = the ARGs)\n"
                 "  exec CODE              run Python source text\n"
                 "  record SCRIPT OUT      run SCRIPT, then write its scene changes to OUT\n"
                 "  keywords               list the Python keywords\n"
                 "options:\n"
                 "  --plugin PATH          the plug-in to load\n"
                 "  --console              show script output as the scripting console does\n"
                 "  --set KEY=INT          set an integer application state\n"
                 "  --macros DIR           the folder of the script error file\n");
}

int usageError(const std::string& reason) {
    std::fprintf(stderr, "korhost: %s\n", reason.c_str());
    usage();
    return kUsageError;
}

std::string formatID(const KorID& id) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", id.data1,
                  id.data2, id.data3, id.data4[0], id.data4[1], id.data4[2], id.data4[3],
                  id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    return text;
}

int commandInfo(KorHost& host) {
    IKorCompInternal* internal = host.internal();
    if (!internal) {
        std::fprintf(stderr, "korhost: the component has no IKorCompInternal\n");
        return kUsageError;
    }
    std::printf("component: %s\n", internal->componentName());
    std::printf("build: %s\n", internal->buildStamp());
    std::printf("classes: %d\n", internal->classCount());
    KorID id;
    for (bool more = internal->firstClass(id); more; more = internal->nextClass(id)) {
        const char* name = internal->classNameOf(id);
        std::printf("{%s} %s\n", formatID(id).c_str(), name ? name : "");
    }
    return 0;
}

/// KEY=INT, split at the last '=' (keys hold spaces and slashes).
bool parseSetting(const std::string& text, std::pair<std::string, int32_t>* out) {
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) return false;
    const std::string number = text.substr(equals + 1);
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(number.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    *out = {text.substr(0, equals), static_cast<int32_t>(value)};
    return true;
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::u8path(path), error);
}

void writeText(FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int exitCodeFor(int32_t status) { return status < 0 ? 1 : 0; }

}  // namespace

int main(int argc, char** argv) {
    KorScriptHostOptions options;
    std::vector<std::string> args = platformArguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        const std::string& option = args[i];
        const bool hasValue = i + 1 < args.size();
        if (option == "--plugin" && hasValue) {
            options.pluginPath = args[++i];
        } else if (option == "--console") {
            options.console = true;
        } else if (option == "--set" && hasValue) {
            std::pair<std::string, int32_t> setting;
            if (!parseSetting(args[++i], &setting))
                return usageError("--set wants KEY=INT, not " + args[i]);
            options.intStates.push_back(setting);
        } else if (option == "--macros" && hasValue) {
            options.macrosFolder = args[++i];
            if (!isFolder(options.macrosFolder))
                return usageError("no folder " + options.macrosFolder);
        } else {
            return usageError("unknown option " + option);
        }
    }
    if (i >= args.size()) {
        usage();
        return kUsageError;
    }
    const std::string command = args[i++];
    const std::vector<std::string> operands(args.begin() + static_cast<long>(i), args.end());

    const bool known = (command == "info" && operands.empty()) ||
                       (command == "run" && !operands.empty()) ||
                       (command == "exec" && operands.size() == 1) ||
                       (command == "record" && operands.size() == 2) ||
                       (command == "keywords" && operands.empty());
    if (!known) return usageError("unknown command or wrong operands: " + command);

    KorHost& host = KorHost::instance();
    std::string error;
    if (command == "info") {
        const std::string path =
            options.pluginPath.empty() ? PluginLoader::defaultPluginPath() : options.pluginPath;
        if (!host.load(path, &error)) {
            std::fprintf(stderr, "korhost: %s\n", error.c_str());
            return kUsageError;
        }
        return commandInfo(host);
    }

    // Checked before the start: the interpreter runs an unreadable file as an
    // empty one without a word.
    if ((command == "run" || command == "record") && !hostIsReadableFile(operands[0])) {
        std::fprintf(stderr, "korhost: cannot read %s\n", operands[0].c_str());
        return kUsageError;
    }

    KorScriptHost scripting;
    scripting.model().engine().setListener(
        [](const std::string& message) { writeText(stderr, message + "\n"); });
    if (options.console) {
        scripting.model().dataStore().setStringHook(
            [](const std::string& key, const KorWString& text) {
                if (key == "Python/Output String")
                    writeText(stdout, hostUtf8(text));
                else if (key == "Python/Error String")
                    writeText(stderr, hostUtf8(text));
            });
    }
    if (!scripting.start(options, &error)) {
        std::fprintf(stderr, "korhost: %s\n", error.c_str());
        return kUsageError;
    }

    if (command == "keywords") {
        for (const std::string& word : scripting.keywords()) std::printf("%s\n", word.c_str());
        return 0;
    }
    if (command == "exec") return exitCodeFor(scripting.runString(operands[0]));
    if (command == "run") {
        const std::vector<std::string> scriptArgs(operands.begin() + 1, operands.end());
        const int32_t status = scriptArgs.empty()
                                   ? scripting.runFile(operands[0])
                                   : scripting.runFileWithArguments(operands[0], scriptArgs);
        return exitCodeFor(status);
    }

    // record
    const int32_t status = scripting.runFile(operands[0]);
    std::ofstream out(operands[1], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "korhost: cannot write %s\n", operands[1].c_str());
        return kUsageError;
    }
    const bool written = scripting.writeRecorded(out) && out.good();
    return written ? exitCodeFor(status) : 1;
}
