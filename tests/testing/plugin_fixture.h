// plugin_fixture.h - loads the built plug-in into the reference host.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "korhost.h"

namespace korproof {

const KorID kInterpreterID(0xDB53BEE4, 0x0D33, 0x44B9, 0xB5, 0x62, 0xB4, 0x51, 0x06, 0x23, 0x0B, 0xA0);
const KorID kInitializerID(0x0C8D687A, 0x226F, 0x4CE2, 0x8B, 0xAF, 0xA3, 0x08, 0x38, 0x7F, 0x64, 0x10);
const KorID kComponentID(0x2A761CD5, 0x50F8, 0x49BB, 0xA6, 0x0F, 0x81, 0xA2, 0xCA, 0x2A, 0x58, 0x8D);

class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.load(KOR_PLUGIN_PATH, &error)) << error;
        internal = host.internal();
        ASSERT_NE(internal, nullptr);
    }

    KorHost& host = KorHost::instance();
    IKorCompInternal* internal = nullptr;
};

inline void* query(IKorUnknown* object, const char* name) {
    void* out = reinterpret_cast<void*>(1);
    object->queryInterface(name, &out);
    return out;
}

}  // namespace korproof
