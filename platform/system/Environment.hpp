#pragma once
// The environment the program reads and hands to the programs it starts: the process's, with the
// changes made here over it. A change here never touches the C library's environment, which
// other threads and libraries read without a lock: it reaches environmentValue and the programs
// started after it, not what reads the process's environment itself. The process's own is set
// only before threads start. Any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::system {

// The variables as NAME=value entries, for a new process: a copy, made under the lock that
// changes take, that no change reaches afterwards.
class EnvironmentBlock {
public:
    explicit EnvironmentBlock(std::vector<std::string> entries);
    EnvironmentBlock(const EnvironmentBlock&) = delete;
    EnvironmentBlock& operator=(const EnvironmentBlock&) = delete;
    EnvironmentBlock(EnvironmentBlock&&) = default;
    EnvironmentBlock& operator=(EnvironmentBlock&&) = default;

    // Null-terminated, as posix_spawn and execve take it; valid while the block lives.
    [[nodiscard]] char* const* entries() const { return mPointers.data(); }
    [[nodiscard]] std::optional<std::string_view> value(std::string_view name) const;
    // The program's file: a name with a slash as it is, else the first executable file of that
    // name in the block's PATH (the system's default path when it has none); none when absent.
    [[nodiscard]] std::optional<std::string> findProgram(std::string_view name) const;

private:
    std::vector<std::string> mEntries;
    std::vector<char*> mPointers;  // into mEntries, then null
};

// The variable's value; none when it is not set.
[[nodiscard]] std::optional<std::string> environmentValue(std::string_view name);
// Sets the variable (none: removes it) for the program and the programs it starts after this.
void setEnvironmentValue(std::string_view name, std::optional<std::string_view> value);
// Sets the variable in the process's own environment, for what the libraries read there (the
// display a window opens on), under the lock blocks are made under; a change made with
// setEnvironmentValue stays over it. Only while no other thread reads that environment itself.
void setProcessEnvironmentValue(std::string_view name, std::optional<std::string_view> value);
[[nodiscard]] EnvironmentBlock environmentBlock();

}  // namespace pemlark::system
