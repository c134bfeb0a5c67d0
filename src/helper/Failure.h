#pragma once

namespace helper {

// The one fatal-error routine: "ERROR: ", the message and a newline on stderr, then exit 255.
class Failure {
public:
    virtual ~Failure() = default;

    [[noreturn]] static void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

}  // namespace helper
