/*
 * Each call asks the system afresh and keeps nothing between calls: two functions read fields of
 * uname, the third scans the os-release files under a root folder.
 */
#include "platform/system/DeviceInfo.hpp"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace pemlark::system {

std::string unameMachine() {
    utsname info{};
    if (uname(&info) != 0) return {};
    return std::string(info.machine, sizeof info.machine);
}

std::string kernelRelease() {
    utsname info{};
    if (uname(&info) != 0) return {};
    // The field is a fixed array, so strnlen ends the string at its null without reading past the
    // array.
    return std::string(info.release, strnlen(info.release, sizeof info.release));
}

std::string operatingSystemName(std::string_view root) {
    const std::filesystem::path base(root);
    for (const char* file : {"etc/os-release", "usr/lib/os-release"}) {
        std::ifstream in(base / file);
        std::string line;
        while (in && std::getline(in, line)) {
            if (!line.starts_with("PRETTY_NAME=")) continue;
            std::string value = line.substr(12);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
                const char quote = value.front();
                std::string unquoted;
                for (size_t i = 1; i + 1 < value.size(); ++i) {
                    // Only double quotes have escapes. The bound keeps the closing quote out: in
                    // "a\" the backslash at index 2 is the last inner character and stays.
                    if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
                    unquoted.push_back(value[i]);
                }
                value = std::move(unquoted);
            }
            // An empty value does not end the search: later lines, then the second file, may still
            // give a name.
            if (!value.empty()) return value;
        }
    }
    return "Linux";
}

}  // namespace pemlark::system
