// runtime_statics.cpp - shared statics of the runtime layer.
#include "framework/runtime_statics.h"

const KorCString& korEmptyDetailString() {
    // Borrowed, so that it takes no block at load: nothing may allocate from
    // the pool before the host has had the chance to offer its own.
    static KorCString detail(KorCString::Borrow, "");
    return detail;
}
