// SVG parser: use references to shapes and groups, chains of references, cycles and the copy
// budget.
#include "tests/support/SvgTestSupport.hpp"

#include <string>

namespace {

using namespace svgtest;

using svgtest::PLAIN;

// The asterisk marks a use element that was not replaced by a copy. Comparing this list therefore
// checks count, document order and resolution in one step.
std::vector<std::string> ids(const NSVGdocument* doc) {
    std::vector<std::string> out;
    for (NSVGshape* s = doc->shapes; s; s = s->next)
        out.push_back(std::string(s->id) + (s->isUseElement ? "*" : ""));
    return out;
}

TEST(SvgUse, CopiesAShapeAtTheUseTransform) {
    const Document doc = parse(svg("<defs><path id=\"p\" fill=\"blue\" transform=\"translate(1 1)\" d=\"M0 0 L10 0\"/></defs>"
                                   "<rect id=\"before\" width=\"1\" height=\"1\"/>"
                                   "<use href=\"#p\" transform=\"translate(20 30)\" fill=\"red\" stroke-width=\"3\"/>"
                                   "<use xlink:href=\"#p\" transform=\"scale(2)\"/>"
                                   "<use href=\"#nothere\" id=\"lost\"/>",
                                   PLAIN));
    expectWellFormed(doc.get());
    // The path in defs is not listed for itself, only through its copies, which stand where the
    // use elements stood and carry the target's id. The use with an unknown target remains as a
    // placeholder under its own id.
    EXPECT_EQ(ids(doc.get()), (std::vector<std::string>{"before", "p", "p", "lost*"}));
    const std::vector<NSVGshape*> s = shapes(doc.get());
    // The target's own transform stays inside; the use's applies on top.
    EXPECT_FLOAT_EQ(s[1]->paths->pts[0], 21);
    // The start (0, 0) moves to (1, 1) by the path's transform and then by (20, 30) to (21, 31).
    // The end follows the same way, from 10 to 31.
    EXPECT_FLOAT_EQ(s[1]->paths->pts[1], 31);
    EXPECT_FLOAT_EQ(endPoint(s[1]->paths).first, 31);
    EXPECT_FLOAT_EQ(s[1]->xform[4], 21);
    EXPECT_EQ(s[1]->fill.color, rgba(255, 0, 0));   // the use's colour replaces the target's
    // Here the order shows: the path's translation comes before the scale, so the start is (0 + 1)
    // * 2 = 2 and the end (10 + 1) * 2 = 22. Scaling first would give 1 and 21.
    EXPECT_FLOAT_EQ(s[2]->paths->pts[0], 2);
    EXPECT_FLOAT_EQ(endPoint(s[2]->paths).first, 22);
    // Neither the path nor this use sets a stroke width, so the default of 1 is doubled.
    EXPECT_FLOAT_EQ(s[2]->strokeWidth, 2);          // the target's width, scaled by the use
    EXPECT_EQ(s[2]->fill.color, rgba(0, 0, 0));     // inherited black
    EXPECT_STREQ(s[3]->useHref, "nothere");
}

TEST(SvgUse, CopiesAGroupInPlace) {
    const Document doc = parse(svg("<defs><g id=\"grp\" transform=\"translate(5 0)\">"
                                   "<rect id=\"r\" width=\"2\" height=\"2\"/><g id=\"inner\"><circle id=\"c\" r=\"1\"/></g></g></defs>"
                                   "<g id=\"holder\"><rect id=\"a\" width=\"1\" height=\"1\"/>"
                                   "<use href=\"#grp\" transform=\"translate(0 50)\" clip-path=\"url(#clip)\"/>"
                                   "<rect id=\"b\" width=\"1\" height=\"1\"/></g>",
                                   PLAIN));
    expectWellFormed(doc.get());
    // The copied shapes take the place of the use between a and b, which keeps the painting order.
    EXPECT_EQ(ids(doc.get()), (std::vector<std::string>{"a", "r", "c", "b"}));
    const std::vector<NSVGgroup*> g = groups(doc.get());
    // One holder plus the copies of grp and inner; the definitions themselves are not counted.
    ASSERT_EQ(g.size(), 3u);
    EXPECT_STREQ(g[0]->id, "holder");
    EXPECT_STREQ(g[1]->id, "grp");
    EXPECT_STREQ(g[2]->id, "inner");
    EXPECT_FLOAT_EQ(g[1]->xform[4], 5);  // copied groups keep their transforms
    // holder lists a, the copied group, b.
    const NSVGgroupChildNode* n = g[0]->children;
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->next, nullptr);
    EXPECT_EQ(n->next->type, NSVG_CHILD_GROUP);
    // The child node must point at the copied group in the document's list. expectWellFormed tests
    // membership, while this pins down which group it is.
    EXPECT_EQ(n->next->group, g[1]);
    const std::vector<NSVGshape*> s = shapes(doc.get());
    // Each copied shape is linked to the copy of its own group, so the nesting survives: r sits in
    // grp and c in inner.
    EXPECT_EQ(s[1]->groupChildNode->parentGroup, g[1]);
    EXPECT_EQ(s[2]->groupChildNode->parentGroup, g[2]);
    // The left edge takes 5 from the group's transform and the top edge 50 from the use.
    EXPECT_FLOAT_EQ(s[1]->bounds[0], 5);
    EXPECT_FLOAT_EQ(s[1]->bounds[1], 50);
    // The clip path set on the use is handed to the copied shape, with the url and '#' stripped.
    // The name is kept even though this document defines no such clip path.
    EXPECT_STREQ(s[1]->clipPathHref, "clip");
    EXPECT_TRUE(s[1]->flags & NSVG_FLAGS_CLIP_REFERENCE);
}

TEST(SvgUse, ChainsOfReferencesResolveInTurn) {
    const Document doc = parse(svg("<defs><path id=\"p\" d=\"M0 0 L10 0\"/></defs>"
                                   "<use id=\"u1\" href=\"#p\" transform=\"translate(0 10)\"/>"
                                   "<use id=\"u2\" href=\"#u1\" transform=\"translate(5 0)\"/>"
                                   "<rect id=\"doc\" x=\"1\" width=\"1\" height=\"1\"/>"
                                   "<use href=\"#doc\" transform=\"translate(0 20)\"/>",
                                   PLAIN));
    expectWellFormed(doc.get());
    // u2 refers to u1, which is itself a use, and still ends in a copy of the path. The target doc
    // lies outside defs, so it appears both for itself and as a copy.
    EXPECT_EQ(ids(doc.get()), (std::vector<std::string>{"p", "p", "doc", "doc"}));
    const std::vector<NSVGshape*> s = shapes(doc.get());
    EXPECT_FLOAT_EQ(s[0]->paths->pts[1], 10);
    // Both translations of the chain add up: 5 from u2 across and 10 from u1 down.
    EXPECT_FLOAT_EQ(s[1]->paths->pts[0], 5);
    EXPECT_FLOAT_EQ(s[1]->paths->pts[1], 10);
    EXPECT_FLOAT_EQ(s[3]->bounds[1], 20);
}

TEST(SvgUse, CyclesEndWithThePlaceholderInPlace) {
    struct Case {
        const char* label;
        std::string body;
        // The list that ids should return, with an asterisk on each use left unresolved.
        std::vector<std::string> shapes;
    };
    // A reference is left in place once its target is already being expanded. In the second case u
    // copies g once, adding a second r, and the u inside that copy stays. In the third, top opens
    // a, ua opens b, and ub would open a again, so only ub remains. The rect of the last case has
    // no id and shows as an empty string.
    const Case cases[] = {
        {"itself", "<use id=\"a\" href=\"#a\"/>", {"a*"}},
        {"its own group", "<g id=\"g\"><rect id=\"r\" width=\"1\" height=\"1\"/><use id=\"u\" href=\"#g\"/></g>",
         {"r", "r", "u*"}},
        {"two groups naming each other",
         "<defs><g id=\"a\"><use id=\"ua\" href=\"#b\"/></g><g id=\"b\"><use id=\"ub\" href=\"#a\"/></g></defs>"
         "<use id=\"top\" href=\"#a\"/>",
         {"ub*"}},
        {"an empty reference", "<use id=\"e\" href=\"\"/><rect width=\"1\" height=\"1\"/>", {"e*", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Document doc = parse(svg(c.body, PLAIN));
        ASSERT_NE(doc, nullptr);
        expectWellFormed(doc.get());
        EXPECT_EQ(ids(doc.get()), c.shapes);
    }
}

TEST(SvgUse, ExponentialReferencesStopAtTheBudget) {
    // Ten levels, each using the previous one ten times: 10^10 copies unless bounded.
    const Document doc = parse(svg(nestedUses(10, 10, "<path d=\"M0 0 L1 1 L2 0 L3 1\"/>"), PLAIN));
    ASSERT_NE(doc, nullptr);
    // Running out of budget may cut a copy short, so the links between groups and children are
    // checked on the partial result as well.
    expectWellFormed(doc.get());
    size_t count = 0;
    for (NSVGshape* s = doc->shapes; s; s = s->next)
        ++count;
    // The two limits are deliberately wide and do not fix the budget's value: many copies must
    // have been made, yet far fewer than the 10^10 asked for.
    EXPECT_GT(count, 1000u);
    EXPECT_LT(count, 1000000u);
}

}  // namespace
