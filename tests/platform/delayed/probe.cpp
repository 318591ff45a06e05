// probe.cpp - a library that imports kordelaytest.dll on first use and binds
// it through the platform layer, as the plug-in binds its runtime: it lies
// in a folder of its own, apart from the program that loads it.
#include <cstdio>
#include <string>

#include "platform/delayed_library.h"

extern "C" __declspec(dllimport) int korDelayWho(void);
extern "C" __declspec(dllimport) int korDelayValue;

namespace {

const char* kindOf(PlatformDelayedBinding binding) {
    switch (binding) {
        case PlatformDelayedBinding::kNotDelayed:
            return "not delayed";
        case PlatformDelayedBinding::kBound:
            return "bound";
        case PlatformDelayedBinding::kAnotherIsLoaded:
            return "another is loaded";
        case PlatformDelayedBinding::kMissing:
            return "missing";
        case PlatformDelayedBinding::kFailed:
            return "failed";
    }
    return "?";
}

void put(const std::string& text, char* out, size_t size) { std::snprintf(out, size, "%s", text.c_str()); }

}  // namespace

/// Binds, then (when bound) uses the library: "KIND|PATH|WHY|WHO|VALUE".
extern "C" __declspec(dllexport) void korProbeBind(char* out, size_t size) {
    const PlatformDelayedResult result = platformBindDelayedLibrary("kordelaytest.dll");
    std::string line = std::string(kindOf(result.binding)) + "|" + result.path + "|" + result.why;
    if (result.binding == PlatformDelayedBinding::kBound)
        line += "|" + std::to_string(korDelayWho()) + "|" + std::to_string(korDelayValue);
    put(line, out, size);
}

/// Calls the library before anything bound it, then reads its data.
extern "C" __declspec(dllexport) void korProbeCallFirst(char* out, size_t size) {
    const int who = korDelayWho();
    put(std::to_string(who) + "|" + std::to_string(korDelayValue), out, size);
}
