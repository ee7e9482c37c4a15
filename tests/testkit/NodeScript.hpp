#pragma once
// Node scripts of the tests' tool folders (tests/tools/<name>/, their packages installed by
// scripts/install-deps): what is missing to run them, and one run of a script with a JSON
// argument whose last line of output is JSON.
#include "platform/json/Json.hpp"
#include "tests/testkit/TestShell.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark::test {

// tests/tools/<name> of the source tree.
inline std::filesystem::path testToolFolder(std::string_view name) {
    if (const char* tools = std::getenv("PEMLARK_TEST_TOOLS")) return std::filesystem::path(tools) / name;
    if (const char* fixtures = std::getenv("PEMLARK_FIXTURES"))
        return std::filesystem::path(fixtures).parent_path() / "tools" / name;
    return std::filesystem::path("tests/tools") / name;
}

// Why the folder's scripts cannot run: node or the package is missing; empty when both are there.
inline std::string missingNodePackage(const std::filesystem::path& folder, const std::string& package) {
    if (runShell("command -v node >/dev/null") != 0) return "node is not installed (scripts/install-deps)";
    if (!std::filesystem::exists(folder / "node_modules" / package / "package.json"))
        return package + " is not installed in " + folder.string() + " (scripts/install-deps)";
    return {};
}

struct NodeRun {
    std::optional<json::Value> output;  // the last line printed, when the script succeeded with JSON
    std::string log;                    // everything it printed
};

// Runs `node script argument`; an argument too long for the command line goes through a
// temporary file, passed as "@path".
inline NodeRun runNodeScript(const std::filesystem::path& script, const json::Value& argument) {
    const std::string text = argument.dump();
    std::string passed = text;
    std::filesystem::path file;
    if (text.size() > 64 * 1024) {
        std::string pattern = (std::filesystem::temp_directory_path() / "pemlark-node-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0) {
            ::close(fd);
            file = pattern;
            std::ofstream(file, std::ios::binary) << text;
            passed = "@" + file.string();
        }
    }
    NodeRun run;
    const int status = runShell("node " + shellQuoted(script.string()) + " " + shellQuoted(passed), &run.log);
    if (!file.empty()) std::filesystem::remove(file);
    if (status != 0) return run;
    std::string_view out = run.log;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.remove_suffix(1);
    const size_t lineStart = out.rfind('\n');
    auto parsed = json::parse(out.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1));
    if (parsed.ok()) run.output = std::move(*parsed);
    return run;
}

}  // namespace pemlark::test
