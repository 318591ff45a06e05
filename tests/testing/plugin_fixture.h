// plugin_fixture.h - loads the built plug-in into the reference host.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kor/korclassids.h"
#include "korhost.h"
#include "testing/fresh_process.h"

namespace kortest {

// Loads the built plug-in into the shared reference host before each test, which then works
// through its internal interface and asks objects for others with query().
const KorID kInterpreterID = korScriptInterpreterPythonClassID();
const KorID kInitializerID = korPythonInitializerClassID();
const KorID kComponentID = korPythonComponentID();

class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.load(KOR_PLUGIN_PATH, &error)) << error;
        internal = host.internal();
        ASSERT_NE(internal, nullptr);
    }

    HostApplication& host = HostApplication::instance();
    IKorCompInternal* internal = nullptr;
};

inline void* query(IKorUnknown* object, const char* name) {
    // Starts as a non-null marker, so a query that leaves the output untouched can be told from
    // one that sets it to null.
    void* out = reinterpret_cast<void*>(1);
    object->queryInterface(name, &out);
    return out;
}

}  // namespace kortest
