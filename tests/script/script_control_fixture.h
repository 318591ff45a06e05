// script_control_fixture.h - the interpreter with host commands that let a
// test see what a script did and act at a chosen moment of it.
//
//   kor.mark(text)       appends text to marks(), from any thread
//   kor.interruptMe([code])  asks the running script to stop, from inside
//                        it; then runs code, nested, and returns its status
//   kor.tick()           counts its calls (ticks())
//   kor.runElsewhere(code)  runs code through the interpreter on a thread
//                        of the host's own and returns that run's status
//
// The commands must be in the first command table the runtime sees: cases
// of this fixture are declared with KOR_FRESH_TEST_F.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "kor/kit/korkitvalues.h"
#include "kor/script/iscriptinterrupt.h"
#include "testing/script_fixture.h"

namespace kortest {

class ScriptControlTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        beforeStart = [this](HostScripting& host) { addCommands(host); };
    }

    IScriptInterrupt* interrupt() { return korQuery<IScriptInterrupt>(interpreter()); }

    std::vector<std::string> marks() {
        std::lock_guard<std::mutex> lock(marksMutex_);
        return marks_;
    }

    long ticks() const { return ticks_.load(); }

    /// Seconds that `run` took.
    template <typename Run>
    static double secondsOf(Run run) {
        const auto start = std::chrono::steady_clock::now();
        run();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    void addCommands(HostScripting& host) {
        HostScriptModel& model = host.model();
        model.commands().add(
            "mark",
            [this](IScriptActualArgList* args, IScriptValue**) {
                std::string text;
                if (args->count() != 1 || !korKitTextOf(args->at(0)->value(), &text)) return false;
                std::lock_guard<std::mutex> lock(marksMutex_);
                marks_.push_back(text);
                return true;
            },
            "mark(text)", "notes a text");
        model.commands().add(
            "interruptMe",
            [this, &model](IScriptActualArgList* args, IScriptValue** result) {
                interrupt()->interruptScript();
                std::string code;
                if (args->count() == 1 && korKitTextOf(args->at(0)->value(), &code))
                    *result = model.factory().createInt(scripting->runString(code));
                return true;
            },
            "interruptMe([code])", "interrupts the running script, then runs code");
        model.commands().add(
            "tick",
            [this](IScriptActualArgList*, IScriptValue**) {
                ++ticks_;
                return true;
            },
            "tick()", "counts");
        model.commands().add(
            "runElsewhere",
            [this, &model](IScriptActualArgList* args, IScriptValue** result) {
                std::string code;
                if (args->count() != 1 || !korKitTextOf(args->at(0)->value(), &code)) return false;
                int32_t status = 1;
                std::thread other([&] { status = scripting->runString(code); });
                other.join();
                *result = model.factory().createInt(status);
                return true;
            },
            "runElsewhere(code)", "runs code on another thread");
    }

    std::mutex marksMutex_;
    std::vector<std::string> marks_;
    std::atomic<long> ticks_{0};
};

/// Calls the interrupt after `delay` on a thread of its own; joined when it
/// goes out of scope.
class InterruptLater {
public:
    InterruptLater(IScriptInterrupt* interrupt, double delay)
        : thread_([interrupt, delay, this] {
              std::this_thread::sleep_for(std::chrono::duration<double>(delay));
              delivered_ = interrupt->interruptScript();
          }) {}
    ~InterruptLater() { join(); }
    /// Whether the interrupt found a script running.
    bool delivered() {
        join();
        return delivered_;
    }

private:
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<bool> delivered_{false};
    std::thread thread_;
};

}  // namespace kortest
