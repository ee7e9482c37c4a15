// libFuzzer target: parses the input as an SVG document and walks every part of the result,
// checking the document model's promises. Any broken promise aborts.
#include "engine/support/SvgParser.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Prints the broken promise and aborts, which libFuzzer reports as a crash. Unlike assert, it
// evaluates its condition in every build, and walk relies on that for its inserts and counts.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "svg parser fuzz: %s\n", what);
        std::abort();
    }
}

bool finiteAll(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

constexpr size_t MAX_OBJECTS = 50000000;

// Goes over the shapes, then the groups, then the links between them. The link checks look
// pointers up in members, which is complete only once both lists have been walked.
void walk(const NSVGdocument* doc) {
    require(std::isfinite(doc->width) && std::isfinite(doc->height), "document size not finite");
    std::unordered_set<const void*> members;
    for (const NSVGshape* s = doc->shapes; s; s = s->next) {
        // insert reports false for a node already seen, so a list that runs back into itself
        // aborts here instead of looping for ever.
        require(members.insert(s).second && members.size() < MAX_OBJECTS, "shape list loops");
        // memchr stays within each array, so a missing terminator is found without reading past
        // the end.
        require(std::memchr(s->id, 0, sizeof(s->id)) && std::memchr(s->useHref, 0, sizeof(s->useHref)) &&
                    std::memchr(s->clipPathHref, 0, sizeof(s->clipPathHref)),
                "identifier not terminated");
        require(finiteAll(s->bounds, 4) && finiteAll(s->xform, 6) && finiteAll(s->localXform, 6),
                "shape numbers not finite");
        require(s->strokeDashCount >= 0 && s->strokeDashCount <= 8, "dash count");
        for (const NSVGpath* p = s->paths; p; p = p->next) {
            // A start point and three more per cubic segment: 4, 7 or 10 points pass, 5 or 6 do
            // not. Checked before npts is used to read pts.
            require(p->npts >= 4 && (p->npts - 1) % 3 == 0, "point count");
            require(finiteAll(p->pts, p->npts * 2) && finiteAll(p->bounds, 4), "path numbers not finite");
        }
        for (const NSVGpaint* paint : {&s->fill, &s->stroke}) {
            require(paint->type >= NSVG_PAINT_NONE && paint->type <= NSVG_PAINT_RADIAL_GRADIENT, "paint type");
            if (paint->type >= NSVG_PAINT_LINEAR_GRADIENT) {
                const NSVGgradientPaint* g = paint->gradient;
                require(g->stopCount > 0 && finiteAll(g->xform, 6), "gradient");
                // Equal neighbours pass: offsets 0, 0.5, 0.5, 1 are in order, 0.5 followed by 0.2
                // is not.
                for (int i = 0; i < g->stopCount; ++i)
                    require(std::isfinite(g->stops[i].offset) && (i == 0 || g->stops[i - 1].offset <= g->stops[i].offset),
                            "stops not sorted");
            }
        }
    }
    for (const NSVGgroup* g = doc->groups; g; g = g->next)
        require(members.insert(g).second && members.size() < MAX_OBJECTS, "group list loops");
    // A shape may have no child node. If it has one, a null parent fails too, since null is never
    // put into members.
    for (const NSVGshape* s = doc->shapes; s; s = s->next)
        if (s->groupChildNode)
            require(s->groupChildNode->shape == s && members.count(s->groupChildNode->parentGroup),
                    "shape's child node");
    for (const NSVGgroup* g = doc->groups; g; g = g->next) {
        const NSVGgroupChildNode* last = nullptr;
        size_t count = 0;
        for (const NSVGgroupChildNode* n = g->children; n; n = n->next) {
            // Child nodes are not entered in members, so here the count is what ends a looping
            // list.
            require(++count < MAX_OBJECTS && n->parentGroup == g, "child list");
            require(members.count(n->type == NSVG_CHILD_SHAPE ? static_cast<const void*>(n->shape)
                                                               : static_cast<const void*>(n->group)),
                    "child outside the document");
            last = n;
        }
        // For a group without children last is still null, so its tail must be null as well.
        require(g->childrenTail == last, "children tail");
    }
    if (doc->shapes && doc->shapes->paths) {
        NSVGpath* copy = nsvgDuplicatePath(doc->shapes->paths);
        require(copy && copy->npts == doc->shapes->paths->npts, "duplicate path");
        // The points are an allocation of their own, and go first because the pointer to them
        // lives in the path.
        std::free(copy->pts);
        std::free(copy);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // nsvgParse gets a mutable, zero-terminated copy, because libFuzzer's own buffer has no
    // terminator and must not be changed.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    NSVGdocument* doc = nsvgParse(text.data(), "px", 96.0f);
    require(doc != nullptr, "no document");
    walk(doc);
    nsvgDelete(doc);
    return 0;
}
