#pragma once

namespace helper {

// The one fatal-error routine: "ERROR: ", the message and a newline on stderr, then exit 255.
class Failure {
public:
    virtual ~Failure() = default;

    [[noreturn]] static void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Ends the run with status 255. Every stop of the run on bad input ends here.
    [[noreturn]] static void exitRun();

    // Writes out every line the run has printed to standard output so far. A reader that went away
    // or a file-size limit ends the process here by the signal's own action; where the signal is
    // ignored or the write fails otherwise, the run ends through fatal(), before any output is written.
    static void flushProgressLines();

    // Fuzz and test harnesses only: a routine that exitRun calls first; it throws, so that the
    // harness can go on with its next input. Without a hook (the tool) the process ends.
    using ExitHook = void (*)();
    static void setExitHook(ExitHook hook);
};

}  // namespace helper
