// retry_posix.h - the POSIX side's one loop over a system call that a
// signal may interrupt (EINTR): the call is made again until it gives an
// answer of its own. Every such call of the platform layer goes through
// here, most of them inside the file-call table's entries.
#pragma once

#include <cerrno>

template <typename Call>
auto platformRetryInterrupted(Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}
