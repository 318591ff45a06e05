// pythoninitializer.h - the start-up hook that registers the application
// states through which the interpreter publishes its output.
#pragma once

#include "kor/ikorinitializer.h"
#include "kor/korclassids.h"

class PythonInitializer : public virtual IKorInitializer {
public:
    void initialize() override;

    void queryInterface(const char* name, void** out, bool flag = false) override;
    const char* className() const override { return kKorPythonInitializerClassName; }
};
