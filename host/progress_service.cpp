// progress_service.cpp - korhost's progress bar and progress lines.
#include "progress_service.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "script_text.h"

namespace {

// Shows the progress of nested tasks, either as a bar redrawn in place on a terminal or as plain
// lines elsewhere. begin() pushes a task, update() changes the innermost one, and end() removes
// it, so each begin() needs its own end(). All output goes through the write_ sink, and times come
// from clock_ when one is given.
constexpr double kRedrawInterval = 0.1;  // seconds between two bars
constexpr int kBarWidth = 30;

}  // namespace

HostProgress::HostProgress(bool terminal, Sink write, Clock clock)
    : terminal_(terminal), write_(std::move(write)), clock_(std::move(clock)) {}

double HostProgress::now() const {
    if (clock_) return clock_();
    // The steady clock does not jump when the system time is set, which would upset the redraw
    // interval.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void HostProgress::begin(double total, const KorWString& text) {
    tasks_.push_back(Task{total, 0, hostUtf8(text), 0, 0, false});
    if (terminal_) draw(tasks_.back());
}

bool HostProgress::update(double done, const KorWString* text) {
    if (tasks_.empty()) return true;
    Task& task = tasks_.back();
    task.done = done;
    if (text) task.text = hostUtf8(*text);
    if (terminal_) {
        // The values are stored even when no bar is drawn, so the next drawing shows the latest
        // ones.
        if (!task.drawn || now() - task.drawnAt >= kRedrawInterval) draw(task);
        return true;
    }
    if (task.total <= 0) return true;
    const double percent = std::fmin(100.0, std::fmax(0.0, 100.0 * done / task.total));
    const int tenths = static_cast<int>(percent / 10);
    // Prints once for each new tenth reached: with a total of 50, done 17 prints 34%, and 19 (38%)
    // prints nothing. Going back prints nothing either.
    if (tenths > task.tenthsShown) {
        task.tenthsShown = tenths;
        write_("progress: " + std::to_string(static_cast<int>(percent)) + "%\n");
    }
    return true;
}

void HostProgress::end() {
    if (tasks_.empty()) return;
    // The bar as the task ended stays on its line.
    if (terminal_) {
        draw(tasks_.back());
        write_("\n");
    }
    tasks_.pop_back();
    // The enclosing task gets its bar back on the new line.
    if (terminal_ && !tasks_.empty()) draw(tasks_.back());
}

void HostProgress::draw(Task& task) {
    std::string line = "\r";
    if (task.total > 0) {
        // Clamping keeps the count of dashes from going negative: 25 of 50 gives 15 of each sign
        // and 50%.
        const double fraction = std::fmin(1.0, std::fmax(0.0, task.done / task.total));
        const int filled = static_cast<int>(fraction * kBarWidth);
        line += "[" + std::string(static_cast<size_t>(filled), '#') +
                std::string(static_cast<size_t>(kBarWidth - filled), '-') + "] ";
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
        line += percent;
    } else {
        char count[32];
        std::snprintf(count, sizeof count, "%.0f done", task.done);
        line += count;
    }
    if (!task.text.empty()) line += " " + task.text;
    // Clears what a longer line drawn before left at the end.
    write_(line + "\x1b[K");
    task.drawn = true;
    task.drawnAt = now();
}
