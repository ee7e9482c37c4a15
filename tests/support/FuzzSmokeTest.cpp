// A short, seeded run of the fuzz entries, so that CI exercises them without clang: the inputs
// kept in tests/fixtures (the ones the fuzzer starts from as well) and a few thousand mutated and
// random inputs.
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
using pemlark::test::fixtures;
using pemlark::test::mutate;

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
    const std::vector<Bytes> seeds = fixtures("svg-", ".svg");
    ASSERT_FALSE(seeds.empty()) << "no kept inputs tests/fixtures/svg-*.svg";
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
    const std::vector<Bytes> seeds = fixtures("gif-", ".bin");
    ASSERT_FALSE(seeds.empty()) << "no kept inputs tests/fixtures/gif-*.bin";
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
