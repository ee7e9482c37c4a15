// A short, seeded run of the fuzz entries, so that CI exercises them without clang: a few
// thousand mutated and random inputs plus the regression inputs kept in tests/fixtures.
// A broken promise aborts the test binary, as it would stop the fuzzer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int svgParserFuzzOneInput(const uint8_t* data, size_t size);
extern "C" int gifEncoderFuzzOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

const char* SVG_SEEDS[] = {
    "<svg width=\"10\" height=\"10\" viewBox=\"0 0 10 10\"><rect x=\"1\" y=\"1\" width=\"5\" height=\"5\" rx=\"1\"/></svg>",
    "<svg><path d=\"M0 0 C1 2 3 4 5 6 S7 8 9 0 Q1 1 2 2 T3 3 A5 5 30 1 0 9 9 H1 V2 h1 v1 l1 1 z m1 1\"/></svg>",
    "<svg><defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\"/></linearGradient>"
    "<radialGradient id=\"r\" xlink:href=\"#g\" cx=\"1\"/></defs><circle r=\"3\" fill=\"url(#g)\" stroke=\"url(#r)\"/></svg>",
    "<svg><style>.a{fill:#abc;stroke:rgb(1,2,3)} .b, .c {stroke-width:2em}</style>"
    "<g class=\"a\" transform=\"translate(1 2) rotate(3 4 5) skewX(6) scale(7,8) matrix(1 0 0 1 2 3)\">"
    "<ellipse class=\"b\" rx=\"1\" ry=\"2\"/><line x2=\"5\"/></g></svg>",
    "<svg><defs><g id=\"a\"><polygon points=\"0 0 1 1 2 0\"/><use href=\"#b\"/></g><g id=\"b\"><use href=\"#a\"/></g>"
    "</defs><use href=\"#a\" x=\"1\"/><use href=\"#b\"/></svg>",
    "<svg><clipPath id=\"c\"><rect width=\"1\" height=\"1\"/><mask><circle r=\"1\"/></mask></clipPath>"
    "<polyline points=\"0,0 1,2 3,4\" clip-path=\"url(#c)\" stroke-dasharray=\"1 2 3\"/><!-- > --></svg>",
    "<?xml version=\"1.0\"?><!DOCTYPE svg><svg width=\"2in\" height=\"3cm\" preserveAspectRatio=\"xMidYMax slice\">"
    "<g><g><g style=\"display:none;opacity:.5;fill-rule:evenodd\"><rect width=\"1e3\" height=\"1e-3\"/></g></g></g></svg>",
};

// Pieces that steer mutations into the parser's interesting states.
const char* SVG_TOKENS[] = {
    "<g>", "</g>", "<clipPath>", "</clipPath>", "<mask>", "</defs>", "<defs>", "<use href=\"#a\"/>", " id=\"a\"",
    "<style>", ".a{", "}", " class=\"a\"", " d=\"", "M", "A", "1e38", "-1e-38", "999999999999999999999", "\"",
    "'", ">", "<", "/>", "<!--", "-->", "url(#", " transform=\"", "rotate(", " xlink:href=\"#g\"", "<stop/>",
    "%", "em", ";", ":", ",", " ", "0", "1", "nan", "inf",
};

Bytes mutate(const Bytes& seed, const std::vector<Bytes>& others, std::mt19937& rng, bool tokens) {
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
            if (tokens) {
                const std::string t = SVG_TOKENS[rng() % (sizeof(SVG_TOKENS) / sizeof(SVG_TOKENS[0]))];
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

std::filesystem::path fixturesFolder() {
    if (const char* env = std::getenv("PEMLARK_FIXTURES"))
        return env;
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures";
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return bytesOf(s.str());
}

// Regression inputs kept in the fixtures folder: svg-*.svg for the parser, gif-*.bin for the
// encoder.
std::vector<Bytes> fixtures(const std::string& prefix, const std::string& extension) {
    std::vector<Bytes> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fixturesFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == extension)
            out.push_back(readFile(entry.path()));
    }
    return out;
}

void run(int (*entry)(const uint8_t*, size_t), const Bytes& input) {
    entry(input.empty() ? nullptr : input.data(), input.size());
}

TEST(FuzzSmoke, SvgParserOverMutatedInputs) {
    std::vector<Bytes> seeds;
    for (const char* s : SVG_SEEDS)
        seeds.push_back(bytesOf(s));
    for (Bytes& f : fixtures("svg-", ".svg"))
        seeds.push_back(std::move(f));
    for (const Bytes& seed : seeds)
        run(svgParserFuzzOneInput, seed);

    std::mt19937 rng(20240611);
    std::vector<Bytes> corpus = seeds;
    for (int i = 0; i < 4000; ++i) {
        const Bytes input = mutate(corpus[rng() % corpus.size()], corpus, rng, true);
        run(svgParserFuzzOneInput, input);
        if (i % 16 == 0 && input.size() < 4096)
            corpus.push_back(input);  // later mutations build on earlier ones
    }
    for (int i = 0; i < 500; ++i) {
        Bytes random(rng() % 256);
        for (uint8_t& b : random)
            b = uint8_t(rng());
        run(svgParserFuzzOneInput, random);
    }
}

TEST(FuzzSmoke, GifEncoderOverRandomSizes) {
    std::vector<Bytes> seeds = {
        {0, 0, 0, 0, 16, 10, 0, 0},                    // 1 x 1
        {7, 0, 5, 2, 8, 1, 0, 2, 128, 1, 2, 3, 4, 5},  // dithered, several frames
        {255, 3, 63, 0, 16, 0, 0, 0x25, 0, 9, 9, 9},    // wide, bottom-up, file mode
        {40, 0, 30, 3, 0, 5, 0, 0x87, 200, 100, 50},    // every pixel transparent
    };
    for (Bytes& f : fixtures("gif-", ".bin"))
        seeds.push_back(std::move(f));
    for (const Bytes& seed : seeds)
        run(gifEncoderFuzzOneInput, seed);

    std::mt19937 rng(4711);
    for (int i = 0; i < 1500; ++i) {
        Bytes input;
        if (i % 3 == 0) {
            input = mutate(seeds[rng() % seeds.size()], seeds, rng, false);
        } else {
            input.resize(8 + rng() % 600);
            for (uint8_t& b : input)
                b = uint8_t(i % 2 ? rng() : rng() % 4);  // noise, or few colours
            input[0] = uint8_t(rng() % 96);  // mostly small frames keep the run short
            input[1] = uint8_t(rng() % 8 == 0);
        }
        run(gifEncoderFuzzOneInput, input);
    }
}

}  // namespace
