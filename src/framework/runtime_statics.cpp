// runtime_statics.cpp - shared statics of the runtime layer.
#include "framework/runtime_statics.h"

const KorCString& korEmptyDetailString() {
    static KorCString detail("");
    return detail;
}
