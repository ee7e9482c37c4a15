#pragma once
// Runs of this test program as a child process: one of its disabled tests run alone in a fresh
// process, and the "@name path" lines by which such a run says where its files are.
#include "tests/testkit/TestShell.hpp"

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace pemlark::test {

// Runs the disabled test ("Suite.DISABLED_Name") in a fresh process of this program, with TMPDIR
// tmp and the assignments ("NAME=value …") in its environment, outside the shard this one runs in
// (it would take its one test for another shard's and run nothing) and without PEMLARK_HOME. Its
// exit status; its output in output.
inline int runDisabledTestAlone(const std::string& test, const std::filesystem::path& tmp, const std::string& assignments,
                                std::string& output) {
    return runShell("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u PEMLARK_HOME TMPDIR=" + shellQuoted(tmp.string()) +
                        " " + assignments + " " + shellQuoted(std::filesystem::read_symlink("/proc/self/exe").string()) +
                        " --gtest_also_run_disabled_tests --gtest_filter=" + test,
                    &output);
}

// What a run said, by name: its lines "@name path".
inline std::map<std::string, std::filesystem::path> saidPaths(const std::string& output) {
    std::map<std::string, std::filesystem::path> said;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with('@') && line.find(' ') != std::string::npos)
            said[line.substr(1, line.find(' ') - 1)] = line.substr(line.find(' ') + 1);
    return said;
}

}  // namespace pemlark::test
