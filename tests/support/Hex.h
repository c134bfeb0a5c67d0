/*
 * Converts between bytes and lowercase hex text, and turns literal text into an anchored regular
 * expression for death tests.
 */
#pragma once

#include <string>
#include <vector>

namespace testsupport {

inline std::vector<unsigned char> fromHex(const std::string& hex)
{
    std::vector<unsigned char> out;
    // Two digits are read per byte; std::stoi throws std::invalid_argument when a pair does not
    // start with a hex digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string toHex(const unsigned char* p, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // The high nibble comes first, so 0xA5 gives "a5".
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// A death-test pattern that matches exactly `text` (the whole of stderr).
inline std::string exactly(const std::string& text)
{
    std::string re = "^";
    for (char c : text) {
        // Each regex metacharacter gets a backslash, so "a.b" becomes ^a\.b$ and the dot matches
        // only itself.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    return re + "$";
}

}  // namespace testsupport
