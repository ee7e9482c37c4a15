// SVG parser: malformed, truncated and hostile input ends in a partial document, never a
// crash, a hang or a read past the text; and every icon of the installed themes parses.
#include "tests/support/SvgTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace {

using namespace svgtest;

// A document using most of what the parser reads.
const std::string RICH = svg(
    "<!-- a > comment --><defs><linearGradient id=\"g\" x2=\"1\"><stop offset=\"0\" stop-color=\"red\"/>"
    "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
    "<radialGradient id=\"r\" xlink:href=\"#g\"/><path id=\"p\" d=\"M0 0 C1 2 3 4 5 6 S 7 8 9 10 Z\"/></defs>"
    "<style>.c{fill:url(#g);stroke:#123;stroke-width:2}</style>"
    "<g id=\"top\" transform=\"rotate(30 5 5) skewX(10)\" style=\"opacity:0.5\">"
    "<rect x=\"1\" y=\"1\" width=\"10\" height=\"5\" rx=\"2\" class=\"c\"/>"
    "<circle cx=\"5\" cy=\"5\" r=\"3\" fill=\"url(#r)\"/><ellipse cx=\"1\" cy=\"2\" rx=\"3\" ry=\"4\"/>"
    "<clipPath id=\"clip\"><polygon points=\"0 0 5 0 5 5\"/></clipPath>"
    "<polyline points=\"1,1 2,3 4,1\" clip-path=\"url(#clip)\"/><line x1=\"0\" y1=\"0\" x2=\"9\" y2=\"9\"/>"
    "<path d=\"M10 10 a5 3 20 1 0 10 0 q 1 2 3 4 t 5 6 h 2 v 3 l 1 1 z\" stroke-dasharray=\"1,2\"/>"
    "<use href=\"#p\" transform=\"translate(3)\"/><use href=\"#top\"/></g>",
    "width=\"10cm\" height=\"5cm\" viewBox=\"0 0 50 25\" preserveAspectRatio=\"xMaxYMid slice\"");

// Cuts the rich document after each character, from the empty text to the whole, so the input ends
// inside tags, attribute values, comments, style rules and numbers in turn.
TEST(SvgRobustness, EveryTruncationParses) {
    for (size_t length = 0; length <= RICH.size(); ++length) {
        SCOPED_TRACE(length);
        const Document doc = parse(RICH.substr(0, length));
        ASSERT_NE(doc, nullptr);
        expectWellFormed(doc.get());
        // A fatal assertion inside expectWellFormed returns only from that helper. Without this
        // check the loop would go on and report much the same failure for the lengths that follow.
        if (HasFatalFailure())
            return;
    }
}

// Asks just for a document that exists and is well formed. What the parser salvages from such
// input is deliberately not pinned here, so a change in recovery does not fail these cases.
TEST(SvgRobustness, MalformedInputs) {
    struct Case {
        const char* label;
        std::string text;
    };
    // The size comes after 500 other attributes, so the ones that matter stand at the far end of a
    // very long tag.
    std::string manyAttributes = "<svg><rect";
    for (int i = 0; i < 500; ++i)
        manyAttributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    manyAttributes += " width=\"5\" height=\"5\"/></svg>";
    // Builds 50,000 repeats of "translate rotate" followed by "matrix(", over a million characters
    // without one closing bracket. A parser that searched to the end of the value at each keyword
    // would take quadratic time and appear to hang.
    std::string keywordSoup;
    for (int i = 0; i < 100000; ++i)
        keywordSoup += i % 2 ? "matrix(" : "translate rotate";
    const Case cases[] = {
        {"empty", ""},
        {"transform keyword soup", "<svg><rect width=\"1\" height=\"1\" transform=\"" + keywordSoup + "\"/></svg>"},
        {"a lone bracket", "<"},
        {"an open tag", "<svg"},
        {"an open attribute", "<svg><rect width=\"5"},
        {"end tags only", "</g></g></clipPath></mask></defs></svg>"},
        {"mismatched ends", "<svg><clipPath id=\"c\"><g><rect width=\"1\" height=\"1\"/></clipPath></g></g></svg>"},
        {"g closing over a clip", "<svg><g><clipPath id=\"c\"></g><rect width=\"1\" height=\"1\"/></clipPath></svg>"},
        {"defs closing inside a group", "<svg><defs><g><path d=\"M0 0 L1 1\"/></defs><path d=\"M0 0 L1 1\"/></g></svg>"},
        {"text only", "just some text > with < brackets"},
        {"binary", "<svg>\x01\x02\xff\xfe<rect\x7f width=\"1\" height=\"1\"/>"},
        {"many attributes", manyAttributes},
        {"huge numbers", "<svg width=\"1e38\" height=\"1e38\" viewBox=\"0 0 1e-38 1e-38\"><rect width=\"1e38\""
                         " height=\"1e38\" transform=\"matrix(1e38 0 0 1e38 1e38 1e38)\"/></svg>"},
        {"huge arc", "<svg><path d=\"M0 0 A1e38 1e38 0 1 1 -1e38 1e38 A1e-38 1e-38 0 0 0 1e38 0\"/></svg>"},
        {"nan-prone arc", "<svg><path d=\"M0 0 A 1e20 1 0 1 0 1e-20 1e-20\"/></svg>"},
        {"zero scale", "<svg><g transform=\"scale(0)\"><use href=\"#x\"/><rect id=\"x\" width=\"1\" height=\"1\"/></g></svg>"},
        {"gradient on nothing", "<svg><stop offset=\"1\"/><linearGradient/><stop/><rect fill=\"url(#)\" width=\"1\" height=\"1\"/></svg>"},
        {"radial of radius 0", "<svg><radialGradient id=\"z\" r=\"0\"><stop/></radialGradient>"
                               "<rect fill=\"url(#z)\" width=\"1\" height=\"1\"/></svg>"},
        {"unterminated url", "<svg><rect fill=\"url(#abc\" clip-path=\"url(\" width=\"1\" height=\"1\"/></svg>"},
        {"long ids", "<svg><rect id=\"" + std::string(1000, 'i') + "\" width=\"1\" height=\"1\"/><use href=\"#" +
                         std::string(1000, 'i') + "\"/></svg>"},
        {"long style values", "<svg><rect style=\"fill:" + std::string(5000, 'r') + ";" + std::string(5000, ';') +
                                  "\" width=\"1\" height=\"1\"/></svg>"},
        {"class rule soup", "<svg><style>{}}{.a{.b,,{}.c{{fill:red}}}} .d</style><rect class=\"c\" width=\"1\" height=\"1\"/></svg>"},
        {"path soup", "<svg><path d=\"M-.e+.-e-1e+ L,,,zzZZ MmMm 1 2 3 A 1 1 1 1 1 1 1 1 1 1 1 Q T S C\"/></svg>"},
        {"view box soup", "<svg viewBox=\"a b c d\" preserveAspectRatio=\"xMidxMax slice none\"><rect width=\"1\" height=\"1\"/></svg>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Document doc = parse(c.text);
        ASSERT_NE(doc, nullptr);
        expectWellFormed(doc.get());
    }
}

// Opens 300 nested groups, far more than the parser's stacks hold. The parse must stop at the
// group that no longer fits and keep what was built before it.
TEST(SvgRobustness, NestingDeeperThanTheStacksEndsTheParse) {
    std::string text = "<svg width=\"10\" height=\"10\"><rect id=\"first\" width=\"1\" height=\"1\"/>";
    for (int i = 0; i < 300; ++i)
        text += "<g><rect width=\"1\" height=\"1\"/>";
    for (int i = 0; i < 300; ++i)
        text += "</g>";
    text += "<rect id=\"after\" width=\"1\" height=\"1\"/></svg>";
    const Document doc = parse(text);
    ASSERT_NE(doc, nullptr);
    expectWellFormed(doc.get());
    const std::vector<NSVGshape*> s = shapes(doc.get());
    // One rect before the groups plus one in each of 126 groups makes 127.
    ASSERT_EQ(s.size(), 127u);  // the first rect and one in each group the stacks could hold
    EXPECT_STREQ(s.front()->id, "first");
    EXPECT_EQ(groups(doc.get()).size(), 126u);
    EXPECT_STRNE(s.back()->id, "after");  // the parse ended at the group too deep
}

// A document past its limits is marked so, with counts past them, having built no more than the
// limits allow; within them it is the document an unlimited parse gives. Definitions that are
// never drawn do not count.
TEST(SvgRobustness, ParsesWithLimitsStopBuildingPastThem) {
    // A short text whose references expand into more than 500 shapes and more than 2000 points, as
    // the first two cases need. It checks that the limits act on what is built, not on the length
    // of the text.
    const std::string uses = nestedUses(12, 8, "<rect width=\"1\" height=\"1\"/>");
    // 2000 lines after the start give 1 + 3*2000 = 6001 points, which is exactly the limit in the
    // case that must still pass.
    std::string longPath = "<path d=\"M0 0";
    for (int i = 0; i < 2000; ++i)
        longPath += " L" + std::to_string(i % 90) + " " + std::to_string(i % 7);
    longPath += "\"/>";
    std::string rects;
    for (int i = 0; i < 200; ++i)
        rects += "<rect width=\"1\" height=\"1\"/>";
    struct Case {
        const char* label;
        std::string body;
        // Most shapes first, then most points; 0 leaves that count unlimited. Limits are
        // inclusive: 200 rects of 13 points fit into {200, 2600}.
        NSVGlimits limits;
        bool past;
    };
    // The last case allows one shape and 13 points, just enough for the drawn rect. It would fail
    // if the 6001 points of the path in defs were counted.
    const Case cases[] = {
        {"uses expanding past the shapes", uses, {500, 0}, true},
        {"uses expanding past the points", uses, {0, 2000}, true},
        {"a path past the points", longPath, {0, 1000}, true},
        {"rectangles past the shapes", rects, {100, 0}, true},
        {"rectangles as many as the shapes", rects, {200, 200 * 13}, false},
        {"a path as long as the points", longPath, {1, 6001}, false},
        {"a long path in definitions", "<defs>" + longPath + "</defs><rect width=\"1\" height=\"1\"/>", {1, 13}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Document doc = parseWithin(svg(c.body, PLAIN), c.limits);
        ASSERT_NE(doc, nullptr);
        expectWellFormed(doc.get());
        // Counted from the lists themselves, not from the document's own counters, because on a
        // document past its limits those counters may exceed what was built.
        int64_t built = 0, points = 0;
        for (NSVGshape* s = doc->shapes; s; s = s->next) {
            ++built;
            for (NSVGpath* path = s->paths; path; path = path->next)
                points += path->npts;
        }
        EXPECT_EQ(doc->pastLimits != 0, c.past);
        if (c.past) {
            // Either limit may be the one passed, and one that is 0 cannot be. The counters must
            // show the excess, so a caller can tell which limit was hit.
            const bool shapesPast = c.limits.maxShapes > 0 && doc->shapeCount > c.limits.maxShapes;
            const bool pointsPast = c.limits.maxPoints > 0 && doc->pointCount > c.limits.maxPoints;
            EXPECT_TRUE(shapesPast || pointsPast) << doc->shapeCount << " shapes, " << doc->pointCount << " points";
            // At most the one shape that passed is built beyond the limit, and no point.
            if (c.limits.maxShapes > 0) {
                EXPECT_LE(built, c.limits.maxShapes + 1);
            }
            if (c.limits.maxPoints > 0) {
                EXPECT_LE(points, c.limits.maxPoints);
            }
        } else {
            // Within the limits shapeCount stays 0, so it must not be read as the number of shapes
            // unless pastLimits is set.
            EXPECT_EQ(doc->shapeCount, 0);
            // Parsing the same text without limits gives the number of shapes that a document
            // within them must also have.
            const Document whole = parse(svg(c.body, PLAIN));
            EXPECT_EQ(built, int64_t(shapes(whole.get()).size()));
        }
    }
}

// The colour a ramp of sorted stops gives at t as the renderer draws it: straight channels
// interpolated between the last stop at or before t and the next, padded past the ends.
std::array<double, 4> rampAt(const NSVGcolorStop* stops, size_t count, double t) {
    // k becomes the number of stops at or before t. With stops at 0, 0.5, 0.5 and 1, t=0.5 gives
    // k=3, so the second of the equal stops rules from there on. The stops must be sorted and
    // count must be at least 1.
    size_t k = 0;
    while (k < count && stops[k].offset <= t)
        ++k;
    const NSVGcolorStop& a = stops[k == 0 ? 0 : k - 1];
    const NSVGcolorStop& b = stops[k == count ? count - 1 : k];
    // Before the first stop and past the last, a and b are the same stop and f is 0, which gives
    // the padding and avoids 0/0. In between, b lies strictly after t and a at or before it, so
    // the divisor is positive even where stops share an offset.
    const double f = k == 0 || k == count ? 0.0 : (t - a.offset) / (b.offset - a.offset);
    std::array<double, 4> out{};
    for (int c = 0; c < 4; ++c) {
        // Red is in the lowest byte and alpha in the highest, so channel 3 is alpha.
        const double x = (a.color >> (8 * c)) & 0xFF, y = (b.color >> (8 * c)) & 0xFF;
        out[size_t(c)] = x + (y - x) * f;
    }
    return out;
}

// A gradient of more stops than the renderer takes comes in with at most that many, drawing the
// ramp its stops give within a small error; one of a few stops comes in as written.
TEST(SvgRobustness, GradientsOfManyStopsKeepTheirRampInFewStops) {
    using Rgb = std::array<int, 3>;
    struct Case {
        const char* label;
        int count;
        // Gives the colour of stop i at offset t. std::function is needed because the lambdas
        // differ in type and some of them capture step.
        std::function<Rgb(int i, double t)> color;
        size_t most;       // stops kept at most
        double tolerance;  // in 8-bit steps
    };
    const auto step = [](double v) { return int(std::lround(v)); };
    // The five stops must survive exactly, hence tolerance 0. For the alternating colours 256
    // exceeds any difference of 8-bit channels, so that case tests the number of stops and the end
    // colours, not the ramp between.
    const Case cases[] = {
        {"a few stops", 5, [](int i, double) { return Rgb{i * 60, 255 - i * 60, i * 13}; }, 5, 0},
        {"a smooth ramp", 20'000, [&](int, double t) { return Rgb{step(255 * t), step(127.5 + 127.5 * std::sin(18.85 * t)), 9}; },
         128, 2},
        {"a step between two ramps", 20'000,
         [&](int, double t) { return t < 0.5 ? Rgb{step(200 * t), 0, 0} : Rgb{0, 255, step(255 * t)}; }, 128, 1},
        {"alternating colours", 20'000, [](int i, double) { return i % 2 ? Rgb{0, 0, 0} : Rgb{255, 255, 255}; }, 128, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string body = "<defs><linearGradient id=\"g\">";
        std::vector<NSVGcolorStop> written;
        for (int i = 0; i < c.count; ++i) {
            // The two stops in the middle share their offset.
            const double t = std::clamp((i - (i >= c.count / 2)) / double(c.count - 2), 0.0, 1.0);
            const Rgb rgb = c.color(i, t);
            // Room for the hash, six digits and the terminator. The colours must stay within 0 to
            // 255, as a larger value would need a third digit and be cut off.
            char color[8];
            std::snprintf(color, sizeof color, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
            const std::string offset = std::to_string(t);
            body += "<stop offset=\"" + offset + "\" stop-color=\"" + color + "\"/>";
            // The offset is read back from the text, which has six decimals, so the reference ramp
            // uses the number the parser sees and not the more precise t. The alpha byte is full,
            // as no stop-opacity is written.
            written.push_back({0xFF000000u | uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16, std::stof(offset)});
        }
        body += "</linearGradient></defs><rect width=\"10\" height=\"10\" fill=\"url(#g)\"/>";
        const Document doc = parse(svg(body, PLAIN));
        ASSERT_NE(doc, nullptr);
        const std::vector<NSVGshape*> list = shapes(doc.get());
        ASSERT_EQ(list.size(), 1u);
        ASSERT_EQ(list[0]->fill.type, NSVG_PAINT_LINEAR_GRADIENT);
        const NSVGgradientPaint* g = list[0]->fill.gradient;
        ASSERT_NE(g, nullptr);
        EXPECT_LE(size_t(g->stopCount), c.most);
        // Fewer than two stops could not carry the differing end colours checked below.
        ASSERT_GE(g->stopCount, 2);
        // Starts before 0 and ends after 1 so that the padding is compared too. The fine step
        // takes well over a thousand samples, many more than the stops that may be kept.
        for (double t = -0.01; t <= 1.01; t += 0.0007) {
            const auto want = rampAt(written.data(), written.size(), t);
            const auto got = rampAt(g->stops, size_t(g->stopCount), t);
            // The small addition covers float rounding of the offsets, which matters where the
            // tolerance is 0.
            for (size_t ch = 0; ch < 4; ++ch)
                ASSERT_NEAR(got[ch], want[ch], c.tolerance + 1e-3) << "channel " << ch << " at " << t;
        }
        // The end colours must match exactly whatever the tolerance, because they fill everything
        // beyond the ends of the ramp.
        EXPECT_EQ(g->stops[0].color, written.front().color);
        EXPECT_EQ(g->stops[g->stopCount - 1].color, written.back().color);
    }
}

// Unlike nested groups, clip paths inside a clip path must not use up the stacks, so 300 levels do
// not end the parse. Each ignored start still has its end tag, and these must be matched for the
// outer clip to close at the right one.
TEST(SvgRobustness, NestedClipDefinitionsStayBalanced) {
    std::string text = "<svg width=\"10\" height=\"10\">";
    for (int i = 0; i < 300; ++i)
        text += "<clipPath id=\"c" + std::to_string(i) + "\"><rect width=\"1\" height=\"1\"/>";
    for (int i = 0; i < 300; ++i)
        text += "</clipPath>";
    text += "<rect id=\"after\" width=\"1\" height=\"1\"/></svg>";
    const Document doc = parse(text);
    ASSERT_NE(doc, nullptr);
    expectWellFormed(doc.get());
    ASSERT_EQ(groups(doc.get()).size(), 1u);  // nested definitions are ignored, not stacked
    const std::vector<NSVGshape*> s = shapes(doc.get());
    // One rect per level, all kept, plus the one after the clip.
    ASSERT_EQ(s.size(), 301u);
    // The innermost rect belongs to the outermost clip, the only one that was opened.
    EXPECT_STREQ(s[299]->clipPathDefinitionId, "c0");
    EXPECT_STREQ(s.back()->id, "after");
    // Had the end tags been miscounted, this rect would still be inside c0 and would count as part
    // of the clip instead of being drawn.
    EXPECT_FALSE(s.back()->flags & NSVG_FLAGS_CLIP_DEFINITION);
    EXPECT_EQ(s.back()->groupChildNode, nullptr);
}

TEST(SvgRobustness, ParsesFromFile) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "svg-parser-test.svg";
    {
        // The inner scope closes the stream, so the text is flushed to disk before the parser
        // opens the file.
        std::ofstream out(path, std::ios::binary);
        out << RICH;
    }
    // A raw pointer from the library itself, so this test has to release it with nsvgDelete.
    NSVGdocument* doc = nsvgParseFromFile(path.string().c_str(), "px", 96);
    ASSERT_NE(doc, nullptr);
    expectWellFormed(doc);
    EXPECT_NE(doc->shapes, nullptr);
    nsvgDelete(doc);
    std::filesystem::remove(path);
    // A file that cannot be opened and a null name or text give null, unlike malformed text, which
    // still gives a document. Deleting null must do nothing.
    EXPECT_EQ(nsvgParseFromFile((path.string() + ".missing").c_str(), "px", 96), nullptr);
    EXPECT_EQ(nsvgParseFromFile(nullptr, "px", 96), nullptr);
    EXPECT_EQ(nsvgParse(nullptr, "px", 96), nullptr);
    nsvgDelete(nullptr);
}

// Lists the existing icons folders under the XDG data directories, in their order, then under the
// two usual system directories. With XDG_DATA_DIRS set to "/opt/x::/usr/share" the empty entry is
// skipped and the bases are /opt/x, /usr/share and /usr/local/share.
std::vector<std::filesystem::path> iconFolders() {
    std::vector<std::filesystem::path> bases;
    const char* xdg = std::getenv("XDG_DATA_DIRS");
    // A variable that is set but empty counts as unset. Testing the pointer first keeps the
    // dereference valid.
    std::string dirs = xdg && *xdg ? xdg : "/usr/local/share:/usr/share";
    std::stringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty())
            bases.emplace_back(dir);
    // Adds the system directories even when the variable leaves them out, but not twice, so their
    // icons are not parsed and counted again.
    for (const char* fallback : {"/usr/share", "/usr/local/share"})
        if (std::find(bases.begin(), bases.end(), std::filesystem::path(fallback)) == bases.end())
            bases.emplace_back(fallback);
    std::vector<std::filesystem::path> folders;
    for (const auto& base : bases) {
        std::error_code ec;
        // The overload with an error code returns false for a folder that is missing or
        // unreadable, where the other one could throw and fail the test.
        if (std::filesystem::is_directory(base / "icons", ec))
            folders.push_back(base / "icons");
    }
    return folders;
}

// Runs real drawings through the parser. The set depends on the machine, so the checks are limited
// to what must hold for any icon.
TEST(SvgRobustness, EveryInstalledIconParses) {
    size_t parsed = 0;
    for (const auto& folder : iconFolders()) {
        std::error_code ec;
        // Both the constructor and increment report through ec, so a folder that cannot be walked
        // ends its own loop and not the test. A plain ++ in the loop could throw.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // Only the exact extension .svg is taken, so compressed .svgz files are left out.
            // is_regular_file follows links, so icons that are links to files are parsed as well.
            if (it->path().extension() != ".svg" || !it->is_regular_file(ec))
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            // Names the file in each failure, without which a failing icon could not be found
            // among thousands.
            SCOPED_TRACE(it->path().string());
            const Document doc = parse(text.str(), "px", 96);
            ASSERT_NE(doc, nullptr);
            expectWellFormed(doc.get());
            EXPECT_GE(doc->width, 0);
            EXPECT_GE(doc->height, 0);
            // The upper bounds also reject infinity, and NaN fails every one of these comparisons.
            EXPECT_LT(doc->width, 1e6f);
            EXPECT_LT(doc->height, 1e6f);
            // A drawing without shapes may have size 0, but one with shapes needs a real extent.
            if (doc->shapes) {
                EXPECT_GT(doc->width, 0);
                EXPECT_GT(doc->height, 0);
            }
            ++parsed;
        }
    }
    // With no icon found the loop has checked nothing, so this is reported instead of passing
    // silently.
    if (parsed == 0)
        PEMLARK_MISSING() << "no SVG icons installed";
    // Puts the number of icons into the test report, which shows how much a pass covered on that
    // machine.
    RecordProperty("icons", int(parsed));
}

}  // namespace
