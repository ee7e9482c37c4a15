#pragma once
// Shared by the fuzz smoke tests: the inputs kept in tests/fixtures and a small mutator that
// stands in for the fuzzer's own.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace pemlark::test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// One to six edits of seed: bit flips, inserted bytes or tokens, cuts, copies of its own pieces
// and splices from others. Without tokens, small byte values are inserted instead.
inline Bytes mutate(const Bytes& seed, const std::vector<Bytes>& others, std::mt19937& rng,
                    std::span<const char* const> tokens = {}) {
    Bytes out = seed;
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits; ++e) {
        const size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
        switch (rng() % 7) {
        case 0:
            if (!out.empty())
                out[std::min(at, out.size() - 1)] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:
            out.insert(out.begin() + long(at), uint8_t(rng()));
            break;
        case 2:
            if (!tokens.empty()) {
                const std::string t = tokens[rng() % tokens.size()];
                out.insert(out.begin() + long(at), t.begin(), t.end());
            } else {
                out.insert(out.begin() + long(at), uint8_t(rng() % 4 == 0 ? 0xFF : rng() % 3));
            }
            break;
        case 3:
            if (!out.empty()) {
                const size_t n = std::min(out.size() - std::min(at, out.size()), size_t(rng() % 16));
                out.erase(out.begin() + long(std::min(at, out.size())), out.begin() + long(std::min(at, out.size()) + n));
            }
            break;
        case 4:
            if (!out.empty()) {
                const size_t from = rng() % out.size();
                const size_t n = std::min(out.size() - from, size_t(1 + rng() % 64));
                const Bytes piece(out.begin() + long(from), out.begin() + long(from + n));
                out.insert(out.begin() + long(at), piece.begin(), piece.end());
            }
            break;
        case 5:
            out.resize(std::min(out.size(), at));
            break;
        default:
            if (!others.empty()) {
                const Bytes& other = others[rng() % others.size()];
                if (!other.empty()) {
                    const size_t from = rng() % other.size();
                    out.insert(out.begin() + long(at), other.begin() + long(from), other.end());
                }
            }
            break;
        }
    }
    return out;
}

inline std::filesystem::path fixturesFolder() {
    if (const char* env = std::getenv("PEMLARK_FIXTURES"))
        return env;
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures";
}

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return bytesOf(s.str());
}

// Inputs kept in the fixtures folder, seeds and regression inputs: svg-*.svg for the parser,
// gif-*.bin for the encoder; in name order, so that a seeded run mutates the same ones.
inline std::vector<Bytes> fixtures(const std::string& prefix, const std::string& extension) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fixturesFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == extension)
            paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<Bytes> out;
    for (const auto& path : paths)
        out.push_back(readFile(path));
    return out;
}

// Every file kept in tests/fixtures/fuzz/<target>: the seeds a fuzz target starts from and the
// inputs it once failed on, in name order.
inline std::vector<Bytes> keptInputs(const std::string& target) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fixturesFolder() / "fuzz" / target, ec))
        if (entry.is_regular_file())
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<Bytes> out;
    for (const auto& path : paths)
        out.push_back(readFile(path));
    return out;
}

}  // namespace pemlark::test
