// program_output.h - what another program wrote to a text stream, with the
// platform's text-mode line ends read back as "\n".
#pragma once

#include <string>

#include "kor/platform/capabilities.h"
#include "testing/platform_traits.h"

namespace kortest {

/// `text` with CR LF as "\n" where text mode writes line ends that way.
inline std::string asWritten(const std::string& text) {
    if (!platformCapabilities().textModeWritesCrLf) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

/// The exit code a parent sees of a process that called exit(code).
inline int exitCodeSeen(int code) { return kortest::platformTraits().exitStatusIs8Bits ? code & 0xFF : code; }

}  // namespace kortest
