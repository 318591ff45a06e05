// korhost_main.cpp - the command-line front end of the reference host.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korhost.h"

namespace {

constexpr int kUsageError = 2;

void usage() {
    std::fprintf(stderr,
                 "usage: korhost [--plugin PATH] COMMAND\n"
                 "commands:\n"
                 "  info    show the plug-in's component and classes\n");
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

}  // namespace

int main(int argc, char** argv) {
    std::string pluginPath = PluginLoader::defaultPluginPath();
    std::vector<std::string> args(argv + 1, argv + argc);
    size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (args[i] == "--plugin" && i + 1 < args.size()) {
            pluginPath = args[++i];
        } else {
            std::fprintf(stderr, "korhost: unknown option %s\n", args[i].c_str());
            usage();
            return kUsageError;
        }
    }
    if (i >= args.size()) {
        usage();
        return kUsageError;
    }
    const std::string command = args[i];
    if (command != "info") {
        std::fprintf(stderr, "korhost: unknown command %s\n", command.c_str());
        usage();
        return kUsageError;
    }

    KorHost& host = KorHost::instance();
    std::string error;
    if (!host.load(pluginPath, &error)) {
        std::fprintf(stderr, "korhost: %s\n", error.c_str());
        return kUsageError;
    }
    return commandInfo(host);
}
