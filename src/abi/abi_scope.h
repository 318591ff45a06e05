// abi_scope.h - a call into this module from another one.
#pragma once

#include <cstddef>

#include "kor/korobject.h"

namespace korabi {

/// Keeps the proxies made of other modules' objects by the calls inside it
/// until it ends; then those of objects that this module holds no
/// reference to are deleted. Every slot of a face opens one, and so does
/// any other way in (a script thread's command call). The outermost one of
/// a thread also deletes the proxies whose last reference went inside it.
/// Nothing where modules share one layout.
class Scope {
public:
#if defined(KOR_ABI_BRIDGED)
    Scope();
    ~Scope();
#else
    Scope() {}  // user-provided, so that a scope on the stack is not an unused variable
#endif
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

#if defined(KOR_ABI_BRIDGED)
private:
    size_t mark_;  // the proxies made before this scope
#endif
};

}  // namespace korabi
