#pragma once

#include <regex>

// Name and title patterns of the library: ECMAScript, case-insensitive, matched against the
// whole text. A pattern that does not compile is reported as false rather than thrown.
inline bool compileNamePattern(const char* pattern, std::regex& re)
{
    try {
        re = std::regex(pattern, std::regex::ECMAScript | std::regex::icase);
        return true;
    } catch (const std::regex_error&) {
        return false;
    }
}
