// scoped_environment.h - an environment variable set (or removed) for the
// length of a scope, through the platform layer.
#pragma once

#include <cstdlib>
#include <string>

#include "system/process.h"

namespace kortest {

class ScopedEnv {
public:
    /// `value` null: the variable is removed for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            platformSetEnvironment(name, value, true);
        else
            platformUnsetEnvironment(name);
    }
    ~ScopedEnv() {
        if (had_)
            platformSetEnvironment(name_.c_str(), old_.c_str(), true);
        else
            platformUnsetEnvironment(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace kortest
