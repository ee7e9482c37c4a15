// A short, seeded run of the fuzz entries, so that CI exercises them without clang: a few
// thousand mutated and random inputs plus the regression inputs kept in tests/fixtures.
// A broken promise aborts the test binary, as it would stop the fuzzer.
#include "tests/testkit/FuzzSmokeSupport.hpp"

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

using pemlark::test::Bytes;
using pemlark::test::bytesOf;
using pemlark::test::fixtures;
using pemlark::test::mutate;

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
        const Bytes input = mutate(corpus[rng() % corpus.size()], corpus, rng, SVG_TOKENS);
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
            input = mutate(seeds[rng() % seeds.size()], seeds, rng);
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
