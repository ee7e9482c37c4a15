#pragma once
// Helpers shared by the SVG parser tests: parsing text into an owned document, listing its
// shapes and groups, and checking the structural promises of the document model.
#include "engine/support/SvgParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace svgtest {

// Attributes of a 100 x 100 document whose view box maps user units one to one.
inline const std::string PLAIN = "width=\"100\" height=\"100\" viewBox=\"0 0 100 100\"";

struct DocumentDeleter {
    void operator()(NSVGdocument* d) const { nsvgDelete(d); }
};
using Document = std::unique_ptr<NSVGdocument, DocumentDeleter>;

// Parses a private, zero-terminated copy of the text.
inline Document parse(const std::string& text, const char* units = "px", float dpi = 72.0f) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    return Document(nsvgParse(buffer.data(), units, dpi));
}

// Parses a private copy as parse does, within the limits.
inline Document parseWithin(const std::string& text, NSVGlimits limits) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    return Document(nsvgParseWithin(buffer.data(), "px", 72.0f, &limits));
}

// Definitions of levels groups l1 … lN, each using the one before copies times, l0 holding the
// leaf, then one use of the last: copies^levels leaves unless bounded.
inline std::string nestedUses(int levels, int copies, const std::string& leaf) {
    std::string body = "<defs><g id=\"l0\">" + leaf + "</g>";
    for (int level = 1; level <= levels; ++level) {
        body += "<g id=\"l" + std::to_string(level) + "\">";
        for (int i = 0; i < copies; ++i)
            body += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
        body += "</g>";
    }
    return body + "</defs><use href=\"#l" + std::to_string(levels) + "\"/>";
}

// A 100 x 100 document whose user units are pixels, so coordinates stay as written.
inline std::string svg(const std::string& body, const std::string& attributes = "width=\"100\" height=\"100\"") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes + ">" + body + "</svg>";
}

inline std::vector<NSVGshape*> shapes(const NSVGdocument* doc) {
    std::vector<NSVGshape*> out;
    for (NSVGshape* s = doc->shapes; s; s = s->next)
        out.push_back(s);
    return out;
}

inline std::vector<NSVGgroup*> groups(const NSVGdocument* doc) {
    std::vector<NSVGgroup*> out;
    for (NSVGgroup* g = doc->groups; g; g = g->next)
        out.push_back(g);
    return out;
}

inline std::vector<NSVGpath*> paths(const NSVGshape* shape) {
    std::vector<NSVGpath*> out;
    for (NSVGpath* p = shape->paths; p; p = p->next)
        out.push_back(p);
    return out;
}

inline uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Last point of a path.
inline std::pair<float, float> endPoint(const NSVGpath* path) {
    return {path->pts[(path->npts - 1) * 2], path->pts[(path->npts - 1) * 2 + 1]};
}

inline bool finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Point counts, finite numbers, and child links that only reach objects of the document.
inline void expectWellFormed(const NSVGdocument* doc) {
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(std::isfinite(doc->width) && std::isfinite(doc->height));
    std::unordered_set<const void*> members;
    for (NSVGshape* s = doc->shapes; s; s = s->next) {
        ASSERT_TRUE(members.insert(s).second) << "a shape listed twice";
        EXPECT_TRUE(finite(s->bounds, 4) && finite(s->xform, 6) && std::isfinite(s->strokeWidth));
        EXPECT_GE(s->strokeDashCount, 0);
        EXPECT_LE(s->strokeDashCount, 8);
        for (NSVGpath* p = s->paths; p; p = p->next) {
            ASSERT_GE(p->npts, 4);
            ASSERT_EQ((p->npts - 1) % 3, 0);
            EXPECT_TRUE(finite(p->pts, p->npts * 2) && finite(p->bounds, 4));
        }
        for (const NSVGpaint* paint : {&s->fill, &s->stroke}) {
            EXPECT_GE(paint->type, NSVG_PAINT_NONE);
            EXPECT_LE(paint->type, NSVG_PAINT_RADIAL_GRADIENT);
            if (paint->type >= NSVG_PAINT_LINEAR_GRADIENT) {
                EXPECT_GT(paint->gradient->stopCount, 0);
                EXPECT_TRUE(finite(paint->gradient->xform, 6));
                for (int i = 1; i < paint->gradient->stopCount; ++i)
                    EXPECT_LE(paint->gradient->stops[i - 1].offset, paint->gradient->stops[i].offset);
            }
        }
    }
    for (NSVGgroup* g = doc->groups; g; g = g->next)
        ASSERT_TRUE(members.insert(g).second) << "a group listed twice";
    for (NSVGshape* s = doc->shapes; s; s = s->next) {
        if (!s->groupChildNode)
            continue;
        EXPECT_EQ(s->groupChildNode->type, NSVG_CHILD_SHAPE);
        EXPECT_EQ(s->groupChildNode->shape, s);
        EXPECT_TRUE(members.count(s->groupChildNode->parentGroup)) << "shape linked to a group outside";
    }
    for (NSVGgroup* g = doc->groups; g; g = g->next) {
        const NSVGgroupChildNode* last = nullptr;
        for (NSVGgroupChildNode* n = g->children; n; n = n->next) {
            EXPECT_EQ(n->parentGroup, g);
            const void* child = n->type == NSVG_CHILD_SHAPE ? static_cast<const void*>(n->shape)
                                                            : static_cast<const void*>(n->group);
            EXPECT_TRUE(members.count(child)) << "child outside the document";
            last = n;
        }
        EXPECT_EQ(g->childrenTail, last);
    }
}

}  // namespace svgtest
