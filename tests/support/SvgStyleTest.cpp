// SVG parser: the XML tokenizer, presentation attributes, style declarations, class rules,
// numbers, lengths, colours, transforms and dash lists.
#include "tests/support/SvgTestSupport.hpp"

#include <cfloat>
#include <cstdio>
#include <string>

namespace {

using namespace svgtest;

// The one shape of a document, or a failure.
const NSVGshape* only(const Document& doc) {
    // A null document is caught first, so the later reads of the shape list are not reached. An
    // empty list and a second shape both count as failure.
    if (!doc || !doc->shapes || doc->shapes->next) {
        // ADD_FAILURE records the error without leaving the function, so callers get a null
        // pointer and must test it with ASSERT_NE before reading any field.
        ADD_FAILURE() << "expected exactly one shape";
        return nullptr;
    }
    return doc->shapes;
}

// Only geometry, with no fill, stroke or class, so whatever paint a test sees comes from the
// attributes it appends or from the parser's defaults.
const char* RECT = "x=\"10\" y=\"10\" width=\"20\" height=\"20\"";

TEST(SvgStyle, ColoursOfEveryForm) {
    struct Case {
        const char* fill;
        uint32_t expected;
    };
    // The parser's answer for colour text it cannot read: two hex digits, letters that are not
    // hex, rgb with no numbers, unknown names and the empty string all give this grey.
    const uint32_t grey = rgba(128, 128, 128);
    // Three-digit hex doubles each digit, so #abc is AA BB CC. Integer channels above 255 are
    // clamped, however many digits they have. Percentages are taken of 255 and rounded: 50% is
    // 127.5 and gives 128, 10% is 25.5 and gives 26, 30% is 76.5 and gives 77. Names are matched
    // case-sensitively, so Red is unknown while red is not; leading blanks are skipped.
    const Case cases[] = {
        {"#abc", rgba(0xAA, 0xBB, 0xCC)},
        {"#a1b2c3", rgba(0xA1, 0xB2, 0xC3)},
        {"#A1B2C3", rgba(0xA1, 0xB2, 0xC3)},
        {"#ab", grey},
        {"#xyz", grey},
        {"rgb(255, 0, 0)", rgba(255, 0, 0)},
        {"rgb(1,2,3)", rgba(1, 2, 3)},
        {"rgb(300, 0, 1000)", rgba(255, 0, 255)},
        {"rgb(100%, 50%, 0%)", rgba(255, 128, 0)},
        {"rgb( +10% , 20% , 30% )", rgba(26, 51, 77)},
        {"rgb(foo)", grey},
        {"rgb(99999999999999999999, 0, 0)", rgba(255, 0, 0)},
        {"red", rgba(255, 0, 0)},
        {"green", rgba(0, 128, 0)},
        {"  blue", rgba(0, 0, 255)},
        {"darkslategrey", rgba(47, 79, 79)},
        {"lightgoldenrodyellow", rgba(250, 250, 210)},
        {"yellowgreen", rgba(154, 205, 50)},
        {"Red", grey},
        {"rebeccapurple", grey},
        {"", grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        const Document doc = parse(svg(std::string("<rect ") + RECT + " fill=\"" + c.fill + "\"/>"));
        const NSVGshape* shape = only(doc);
        ASSERT_NE(shape, nullptr);
        // Unreadable text still yields a colour paint, not NSVG_PAINT_NONE, so such a shape is
        // filled with grey rather than left unfilled.
        EXPECT_EQ(shape->fill.type, NSVG_PAINT_COLOR);
        EXPECT_EQ(shape->fill.color, c.expected);
    }
}

TEST(SvgStyle, PaintKindsAndOpacities) {
    const Document doc = parse(svg(std::string("<rect ") + RECT +
                                   " fill=\"none\" stroke=\"#ff0000\" stroke-opacity=\"0.5\" opacity=\"2\"/>"
                                   "<rect " + RECT + " fill-opacity=\"-1\"/>"));
    const std::vector<NSVGshape*> s = shapes(doc.get());
    // Both entries are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0]->fill.type, NSVG_PAINT_NONE);
    EXPECT_EQ(s[0]->stroke.type, NSVG_PAINT_COLOR);
    // Opacity lands in the top byte of the colour and is truncated: 0.5 * 255 is 127.5 and gives
    // 127, whereas a 50% colour channel rounds to 128.
    EXPECT_EQ(s[0]->stroke.color, rgba(255, 0, 0, 127));
    EXPECT_EQ(s[0]->opacity, 1.0f);  // clamped, and not folded into the paints
    // The negative opacity is clamped to 0, and with the default black fill the whole packed value
    // becomes 0.
    EXPECT_EQ(s[1]->fill.color, rgba(0, 0, 0, 0));
    EXPECT_EQ(s[1]->stroke.type, NSVG_PAINT_NONE);  // the default stroke
}

TEST(SvgStyle, StyleDeclarationsAndTheirOrderWithAttributes) {
    struct Case {
        const char* attributes;
        uint32_t fill;
        // Zero means that no stroke is expected. It cannot clash with a real expectation, because
        // rgba sets the top byte to 255 unless told otherwise.
        uint32_t stroke;
    };
    // Attributes and style declarations are applied in the order they are written and the last one
    // stands. This differs from the CSS cascade, where a style attribute outranks presentation
    // attributes wherever it appears. Stray semicolons and blanks around names and values are
    // tolerated, and a blank style leaves the default black fill.
    const Case cases[] = {
        {"style=\"fill: red ; stroke : blue;\"", rgba(255, 0, 0), rgba(0, 0, 255)},
        {"style=\"fill:red\" fill=\"#00ff00\"", rgba(0, 255, 0), 0},
        {"fill=\"#00ff00\" style=\"fill:red\"", rgba(255, 0, 0), 0},
        {"style=\";;fill:red;;;stroke:blue\"", rgba(255, 0, 0), rgba(0, 0, 255)},
        {"style=\"  \"", rgba(0, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const Document doc = parse(svg(std::string("<rect ") + RECT + " " + c.attributes + "/>"));
        const NSVGshape* shape = only(doc);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->fill.color, c.fill);
        // Without a stroke only the paint type is compared, since the colour has no meaning for
        // NSVG_PAINT_NONE.
        if (c.stroke) {
            EXPECT_EQ(shape->stroke.type, NSVG_PAINT_COLOR);
            EXPECT_EQ(shape->stroke.color, c.stroke);
        } else {
            EXPECT_EQ(shape->stroke.type, NSVG_PAINT_NONE);
        }
    }
}

TEST(SvgStyle, ClassRulesFromStyleElements) {
    struct Case {
        const char* label;
        const char* sheet;
        const char* classValue;
        uint32_t fill;
    };
    // Black is the default fill, so a black result shows that no rule reached the shape.
    const uint32_t black = rgba(0, 0, 0);
    // The class value is compared as one string, so "st0 st1" does not find st0, while "a.b" finds
    // the compound selector of the same spelling. With two rules of one name the first is used,
    // the reverse of CSS, where the later one wins. In the last case the rule asks for its own
    // class again; applying it must end and still reach the fill declaration that follows.
    const Case cases[] = {
        {"one rule", ".st0{fill:#ff0000}", "st0", rgba(255, 0, 0)},
        {"two names match no rule", ".st0{fill:#ff0000}", "st0 st1", black},
        {"first rule written wins", ".a{fill:red} .a{fill:blue}", "a", rgba(255, 0, 0)},
        {"selector list", ".a, .b { fill: blue }", "b", rgba(0, 0, 255)},
        {"descendant selector acts as its first class", ".a .b{fill:blue}", "a", rgba(0, 0, 255)},
        {"compound selector stays whole", ".a.b{fill:blue}", "a.b", rgba(0, 0, 255)},
        {"compound selector does not match a part", ".a.b{fill:blue}", "a", black},
        {"element and id selectors make no rules", "rect{fill:blue} #r{fill:blue}", "r", black},
        {"an unclosed block is ignored", ".a{fill:blue", "a", black},
        {"a rule naming its own class ends", ".a{class:a;fill:blue}", "a", rgba(0, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The rect carries no fill of its own, so any colour other than black must have come from
        // the sheet through the class attribute.
        const Document doc = parse(svg(std::string("<style>") + c.sheet + "</style><rect " + RECT +
                                       " class=\"" + c.classValue + "\"/>"));
        const NSVGshape* shape = only(doc);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->fill.color, c.fill);
    }
}

TEST(SvgStyle, ClassRulesInLaterCharacterData) {
    // Once a style element has been seen, every later piece of text is read as a sheet.
    const Document doc = parse(svg("<style></style><text>.late{fill:#00ff00}</text>"
                                   "<rect x=\"0\" y=\"0\" width=\"5\" height=\"5\" class=\"late\"/>"));
    const NSVGshape* shape = only(doc);
    ASSERT_NE(shape, nullptr);
    // The style element is empty, so this green can only come from the characters inside the text
    // element.
    EXPECT_EQ(shape->fill.color, rgba(0, 255, 0));
}

TEST(SvgStyle, LengthsAndUnits) {
    struct Case {
        const char* width;
        float dpi;
        float expected;
    };
    // Absolute units go through the inch: 72pt, 6pc, 25.4mm and 2.54cm are each one inch, which is
    // dpi pixels. With font size 10, 2em is 20 and 1ex is 0.52 of the size, 5.2. The percentage
    // refers to the diagonal divided by the square root of two, which is 100 for a 100 by 100 box,
    // so 50% gives 50. An e without digits after it is no exponent: "2e" reads as 2, and "2em"
    // keeps its unit.
    const Case cases[] = {
        {"7", 72, 7},        {"7px", 72, 7},      {"1in", 72, 72},   {"1in", 96, 96},
        {"72pt", 72, 72},    {"6pc", 72, 72},     {"25.4mm", 72, 72}, {"2.54cm", 72, 72},
        {"2em", 72, 20},     {"1ex", 72, 5.2f},   {"50%", 72, 50},
        {"1.5e1", 72, 15},   {"2e", 72, 2},       {".5", 72, 0.5f},  {"-.5e1", 72, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " at " + std::to_string(c.dpi));
        // stroke-width: length with the view box diagonal as reference; font-size 10 for em.
        const Document doc = parse(svg(std::string("<rect ") + RECT + " font-size=\"10\" stroke-width=\"" +
                                       c.width + "\"/>",
                                       "width=\"100\" height=\"100\" viewBox=\"0 0 100 100\""),
                                   "px", c.dpi);
        const NSVGshape* shape = only(doc);
        ASSERT_NE(shape, nullptr);
        // The view box has the same size as the document, so no scaling is added and the stroke
        // width can be compared directly with the converted length.
        EXPECT_NEAR(shape->strokeWidth, c.expected, 1e-3f);
    }
    // em without a font size is 0.
    const Document zero = parse(svg(std::string("<rect ") + RECT + " stroke-width=\"2em\"/>"));
    ASSERT_NE(only(zero), nullptr);
    EXPECT_EQ(only(zero)->strokeWidth, 0.0f);
}

TEST(SvgStyle, NumbersNeverOverflow) {
    struct Case {
        std::string text;
        float expected;
    };
    // Values too large for a float stop at FLT_MAX with their sign kept, whether the size comes
    // from 401 digits or from the exponent, and values too small become 0. Long runs of leading
    // zeros or extra decimals must not cost precision: 42.5 survives thirty zeros in front of it.
    const Case cases[] = {
        {"123456789012345678901234567890", 1.2345679e29f},
        {"0.000000000000000000000000000000012345", 1.2345e-32f},
        {"1" + std::string(400, '0'), FLT_MAX},
        {"1e999999999999999999", FLT_MAX},
        {"-1e400", -FLT_MAX},
        {"1e-99999", 0},
        {"00000000000000000000000000000042.5", 42.5f},
        {"3.14159265358979323846264338327950288", 3.1415927f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Document doc = parse(svg("<line x1=\"0\" y1=\"0\" x2=\"" + c.text + "\" y2=\"0\"/>",
                                       "width=\"100\" height=\"100\" viewBox=\"0 0 100 100\""));
        const NSVGshape* shape = only(doc);
        ASSERT_NE(shape, nullptr);
        // The line starts at the origin, so the x of its last point is the parsed number itself.
        const float x = endPoint(shape->paths).first;
        // Checked apart from the value so that infinity or NaN is reported as such; saturation has
        // to yield a finite number.
        EXPECT_TRUE(std::isfinite(x));
        // Expected values run from about 1e-32 to FLT_MAX, where no single absolute tolerance
        // would work, so the ratio is compared. Zero cannot be a divisor and is tested exactly.
        if (c.expected == 0) {
            EXPECT_EQ(x, 0.0f);
        } else {
            EXPECT_NEAR(x / c.expected, 1.0f, 1e-5f);
        }
    }
}

TEST(SvgStyle, TransformLists) {
    struct Case {
        const char* transform;
        float x, y;          // a point of the path
        float ex, ey;        // where it lands
    };
    // The rightmost function acts on the point first: scale(2) takes (1, 1) to (2, 2), then
    // translate(10) gives (12, 2). For rotate(90 10 10), the point (20, 10) lies (10, 0) from the
    // centre, turns to (0, 10) and lands at (10, 20). An unknown or malformed function is skipped
    // and reading goes on, so the scale after it still applies. A missing closing bracket at the
    // end of the text is accepted.
    const Case cases[] = {
        {"translate(10) scale(2)", 1, 1, 12, 2},
        {"translate(10, 5)", 1, 1, 11, 6},
        {"scale(2, 3)", 1, 1, 2, 3},
        {"rotate(90 10 10)", 20, 10, 10, 20},
        {"rotate(90)", 1, 0, 0, 1},
        {"skewX(45)", 0, 1, 1, 1},
        {"skewY(45)", 1, 0, 1, 1},
        {"matrix(1 0 0 1 7 8)", 1, 1, 8, 9},
        {"matrix(1,0,0,1,7)", 1, 1, 1, 1},             // five numbers: ignored
        {"translate(1 2 3) scale(2)", 1, 1, 2, 2},      // too many numbers: that function is ignored
        {"nonsense scale(2)", 1, 1, 2, 2},
        {"scale(2", 1, 1, 2, 2},
        {"scale (2)", 1, 1, 2, 2},
        {"scale x(2)", 1, 1, 1, 1},                     // only whitespace before '('
        {"rotate(90 (1) 1) scale(2)", 1, 1, 2, 2},      // a second '(' makes it malformed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        char d[64];
        // The point under test is the start of the path. The fixed second point only gives the
        // path a segment, so that a shape is produced.
        std::snprintf(d, sizeof(d), "M%g %g L50 50", double(c.x), double(c.y));
        const Document doc = parse(svg(std::string("<path transform=\"") + c.transform + "\" d=\"" + d + "\"/>",
                                       "width=\"100\" height=\"100\" viewBox=\"0 0 100 100\""));
        const NSVGshape* shape = only(doc);
        ASSERT_NE(shape, nullptr);
        // The tolerance absorbs rounding in the sine, cosine and tangent of the angles.
        EXPECT_NEAR(shape->paths->pts[0], c.ex, 1e-4f);
        EXPECT_NEAR(shape->paths->pts[1], c.ey, 1e-4f);
    }
}

TEST(SvgStyle, AccumulatedAndLocalTransforms) {
    // Repeating an attribute is not well-formed XML, but here both transform attributes are
    // processed in turn, and the two matrices of a shape react to that differently.
    const Document doc = parse(svg("<g transform=\"translate(10 0)\">"
                                   "<path transform=\"scale(2)\" transform=\"translate(0 5)\" d=\"M1 1 L2 2\"/></g>",
                                   "width=\"100\" height=\"100\" viewBox=\"0 0 100 100\""));
    const NSVGshape* shape = only(doc);
    ASSERT_NE(shape, nullptr);
    // The second list is the local one; the accumulated transform received both.
    const float local[6] = {1, 0, 0, 1, 0, 5};
    // The group's translate(10 0) followed by scale(2) gives {2, 0, 0, 2, 10, 0}. The later
    // translate(0 5) is applied inside that scale, so it adds 2 * 5 = 10 to the last entry.
    const float accumulated[6] = {2, 0, 0, 2, 10, 10};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(shape->localXform[i], local[i]) << i;
        EXPECT_FLOAT_EQ(shape->xform[i], accumulated[i]) << i;
    }
    // The path points carry the accumulated transform, not the local one: 2 * 1 + 10 = 12 on both
    // axes.
    EXPECT_FLOAT_EQ(shape->paths->pts[0], 12);
    EXPECT_FLOAT_EQ(shape->paths->pts[1], 12);
}

TEST(SvgStyle, StrokeDetails) {
    struct Case {
        const char* attributes;
        int dashCount;
        float firstDash;
    };
    // A list of zeros counts as no dashes at all. Nine values are cut to the first eight, and a
    // negative length is stored as its absolute value, so -4 becomes 4.
    const Case cases[] = {
        {"stroke-dasharray=\"0 0\"", 0, 0},
        {"stroke-dasharray=\"5 5 5 5 5 5 5 5 5\"", 8, 5},
        {"stroke-dasharray=\"none\"", 0, 0},
        {"stroke-dasharray=\"\"", 0, 0},
        {"stroke-dasharray=\"-4, 2\"", 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const Document doc = parse(svg(std::string("<rect ") + RECT + " " + c.attributes + "/>"));
        const NSVGshape* shape = only(doc);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->strokeDashCount, c.dashCount);
        // With no dashes expected there is no first entry to compare.
        if (c.dashCount) {
            EXPECT_FLOAT_EQ(shape->strokeDashArray[0], c.firstDash);
        }
    }
    const Document doc = parse(svg(std::string("<rect ") + RECT +
                                   " stroke-linecap=\"round\" stroke-linejoin=\"bevel\" stroke-miterlimit=\"-3\""
                                   " fill-rule=\"evenodd\" display=\"none\" id=\"" + std::string(80, 'x') + "\"/>"));
    const NSVGshape* shape = only(doc);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->strokeLineCap, NSVG_CAP_ROUND);
    EXPECT_EQ(shape->strokeLineJoin, NSVG_JOIN_BEVEL);
    // A negative miter limit is raised to 0.
    EXPECT_EQ(shape->miterLimit, 0.0f);
    EXPECT_EQ(shape->fillRule, NSVG_FILLRULE_EVENODD);
    // A shape with display none stays in the list, as the single shape found above shows, and
    // merely lacks the visible flag. Code that draws must test the flag itself.
    EXPECT_EQ(shape->flags & NSVG_FLAGS_VISIBLE, 0);
    // The id of 80 characters is cut to 63 and stays zero-terminated, which building a string from
    // it relies on.
    EXPECT_EQ(std::string(shape->id), std::string(63, 'x'));
}

TEST(SvgXml, TokenizerRules) {
    struct Case {
        const char* label;
        std::string body;
        size_t shapeCount;
    };
    // A rect without width or height makes no shape, so the count tells which attributes arrived.
    // Where width is unquoted, its value is taken from the next quotes, "7", and x is lost, yet
    // the rect is still drawn. Where the title contains '>', the tag ends there, and width and
    // height become plain text outside it, giving 0.
    const Case cases[] = {
        {"a comment hides its elements", "<!-- <rect x=\"0\" y=\"0\" width=\"5\" height=\"5\"/> -->", 0},
        {"'>' inside a comment does not end it", "<!-- a > b <rect width=\"5\" height=\"5\"/> -->", 0},
        {"elements after a comment", "<!-- a > b --><rect width=\"5\" height=\"5\"/>", 1},
        {"an unterminated comment ends the input", "<rect width=\"5\" height=\"5\"/><!-- <rect width=\"5\" height=\"5\"/>", 1},
        {"declarations and instructions", "<?pi x?><!DOCTYPE svg><rect width=\"5\" height=\"5\"/>", 1},
        {"single quotes", "<rect width='5' height='5'/>", 1},
        {"an unquoted last attribute is dropped", "<rect width=\"5\" height=5/>", 0},
        {"a value starts at the next quote", "<rect height=\"5\" width=5 x=\"7\"/>", 1},
        {"no closing quote runs to the tag's end", "<rect width=\"5\" height=\"5/>", 1},
        {"'>' in a value ends the tag", "<rect title=\"a>b\" width=\"5\" height=\"5\"/>", 0},
        {"whitespace around names", "<  rect\n\twidth = \"5\"\rheight=\"5\"  />", 1},
        {"an empty tag", "<><rect width=\"5\" height=\"5\"/>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Document doc = parse(svg(c.body));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(shapes(doc.get()).size(), c.shapeCount);
        // Odd markup may lose elements, but what is left must still be a consistent document.
        expectWellFormed(doc.get());
    }
}

TEST(SvgXml, UnquotedAttributeKeepsTheOnesBefore) {
    // The element still receives the attributes read before the unquoted one.
    const Document doc = parse(svg("<rect x=\"1\" width=\"5\" height=\"6\" fill=red/>"));
    const NSVGshape* shape = only(doc);
    ASSERT_NE(shape, nullptr);
    EXPECT_FLOAT_EQ(shape->bounds[0], 1);
    // Bounds hold edges, not sizes: x 1 plus width 5 puts the right edge at 6.
    EXPECT_FLOAT_EQ(shape->bounds[2], 6);
    EXPECT_EQ(shape->fill.color, rgba(0, 0, 0));  // the unquoted fill was dropped
}

TEST(SvgXml, StyleTextNamingStyleAgainEnds) {
    std::string nested = "fill:red";
    // Each round wraps the text in one more style declaration, giving 5000 levels. A parser that
    // recursed once per level with no limit would need stack in proportion to the input.
    for (int i = 0; i < 5000; ++i)
        nested = "style:" + nested;
    const Document doc = parse(svg(std::string("<rect ") + RECT + " style=\"" + nested + "\"/>"));
    ASSERT_NE(only(doc), nullptr);  // ends without exhausting the stack
}

}  // namespace
