// progress_service.h - korhost's "IScriptProgress": a script's tasks shown
// on standard error.
//
// On a terminal, one line with a bar, the percentage and the task's text,
// redrawn in place at most ten times a second (and at the end, which leaves
// it standing); elsewhere a line "progress: N%" each time the task passes
// another tenth. Only the innermost task is shown; a task of no known total
// shows its count of steps on a terminal and nothing elsewhere. The user
// cancels with Ctrl-C, as any run: update() never refuses.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kor/kit/korkitobject.h"
#include "kor/korwstring.h"
#include "kor/services/iscriptprogress.h"

class HostProgress final : public KorKitObject<HostProgress, IScriptProgress> {
public:
    static constexpr const char* kClassName = "HostProgress";
    using Sink = std::function<void(const std::string& text)>;
    using Clock = std::function<double()>;  // seconds, never going back

    /// `terminal`: draw the bar; `write` gets every piece of text; `clock`
    /// empty: the steady clock.
    HostProgress(bool terminal, Sink write, Clock clock = Clock());

    void begin(double total, const KorWString& text) override;
    bool update(double done, const KorWString* text) override;
    void end() override;

private:
    struct Task {
        double total;
        double done;
        std::string text;
        int tenthsShown;  // elsewhere: the last tenth written
        double drawnAt;   // on a terminal: when the bar was last drawn
        bool drawn;
    };
    void draw(Task& task);
    double now() const;

    bool terminal_;
    Sink write_;
    Clock clock_;
    std::vector<Task> tasks_;
};
