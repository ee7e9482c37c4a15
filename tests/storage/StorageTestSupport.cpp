/*
 * Runs shell and Python commands for tests, and moves whole folders between disk and memory as a
 * Tree that maps relative names to bytes. A name ending in "/" with empty bytes marks an empty
 * folder; folders with contents are implied by the paths beneath them. Reading, writing and random
 * generation share this convention, so a generated tree can be written out, read back and
 * compared.
 */
#include "tests/storage/StorageTestSupport.hpp"

#include "tests/testkit/TestShell.hpp"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace pemlark::storagetest {

int run(const std::string& command, std::string* output) { return test::runShell(command, output); }

std::string quoted(const std::string& text) { return test::shellQuoted(text); }

int python(const std::string& script, const std::vector<std::string>& arguments, std::string* output) {
    // The system's interpreter starts fastest; any python3 on the path will do.
    static const std::string interpreter = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // Each argument is quoted separately, so spaces survive the shell and the script finds them
    // from sys.argv[1] on.
    std::string command = interpreter + " -c " + quoted(script);
    for (const std::string& a : arguments) command += " " + quoted(a);
    return run(command, output);
}

// A file that can't be opened gives an empty string, just as an empty file does.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are flushed before a
    // caller reads the file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

Tree readTree(const std::filesystem::path& folder) {
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string relative = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            if (std::filesystem::is_empty(entry.path())) tree[relative + "/"] = "";
        } else {
            tree[relative] = readText(entry.path());
        }
    }
    return tree;
}

// Entries already in the folder but not in the tree stay there.
void writeTree(const std::filesystem::path& folder, const Tree& tree) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : tree) {
        if (name.back() == '/')
            std::filesystem::create_directories(folder / name);
        else
            writeBytes(folder / name, bytes);
    }
}

Tree randomTree(uint32_t seed, int files) {
    std::mt19937 random(seed);
    const char* syllables[] = {"a", "Bild", "\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5", ".hidden", "x y", "\xF0\x9F\x8E\xA8", "z-1", "Q_"};
    // Plain modulo keeps a seed's tree the same across standard libraries, which
    // std::uniform_int_distribution doesn't promise.
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    auto name = [&] {
        std::string s;
        for (int k = 0, parts = 1 + pick(3); k < parts; ++k) s += syllables[pick(9)];
        return s + std::to_string(pick(1000));
    };
    Tree tree;
    for (int i = 0; i < files; ++i) {
        std::string path;
        for (int d = 0, depth = pick(4); d < depth; ++d) path += name() + "/";
        const int kind = pick(10);
        if (kind == 0) {
            tree[path + name() + "/"] = "";  // an empty folder
        } else {
            std::string bytes;
            // Kind 1 gives an empty file, kind 2 up to 299999 bytes, the rest up to 2999.
            const int size = kind == 1 ? 0 : pick(kind == 2 ? 300000 : 3000);
            bytes.resize(size_t(size));
            for (char& c : bytes) c = char(random());
            tree[path + name()] = bytes;
        }
    }
    // A folder that also holds entries is not empty: drop such folder marks.
    for (auto it = tree.begin(); it != tree.end();) {
        auto next = std::next(it);
        // Checking one neighbour relies on sorted names: "a1/" comes directly before "a1/b2", so
        // the mark "a1/" is dropped.
        if (it->first.back() == '/' && next != tree.end() && next->first.rfind(it->first, 0) == 0)
            it = tree.erase(it);
        else
            it = next;
    }
    return tree;
}

}  // namespace pemlark::storagetest
