// SVG parser: the entry points, the parse state and ownership of the document.
#include "engine/support/SvgParser.h"

#include "engine/support/SvgParser+Private.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace pemlark::svg {

// Sets up the root style frame, the values in force before any element changes them: filled with
// colour 0, no stroke, full opacity, stroke width 1. The memset comes first because it would wipe
// the identity matrices and the ones set after it.
NSVGparseState::NSVGparseState() {
    NSVGstyleFrame& root = frames[0];
    std::memset(&root, 0, sizeof(root));
    xformIdentity(root.xform);
    xformIdentity(root.localXform);
    root.fillColor = 0;
    root.strokeColor = 0;
    root.opacity = 1;
    root.fillPaintOpacity = 1;
    root.strokePaintOpacity = 1;
    root.gradientStopOpacity = 1;
    root.strokeWidth = 1;
    root.miterLimit = 4;
    root.fillKind = PAINT_KIND_COLOR;
    root.strokeKind = PAINT_KIND_NONE;
    root.visible = 1;
}

// Frees the lists still held here, whichever way parsing ended; an empty list is a null head,
// which each call accepts. The document is not among them: its own smart pointer frees it unless
// nsvgParseWithin has released it.
NSVGparseState::~NSVGparseState() {
    deletePaths(pendingPaths);
    deleteShapes(defShapes);
    deleteGroups(defGroups);
    deleteShapes(replacedUses);
}

namespace {

// A zeroed object, or null when memory runs out.
template <class T>
std::unique_ptr<T> allocate() {
    return std::unique_ptr<T>(new (std::nothrow) T{});
}

}  // namespace

// Takes the totals the document would reach, not increments. A total equal to its limit still
// fits: with maxShapes 100, 100 shapes pass and 101 do not. Once a limit is crossed, each later
// call returns true at once, so the recorded counts stay those of the first crossing.
bool passesLimits(NSVGparseState* p, int64_t shapes, int64_t points) {
    NSVGdocument* doc = p->document.get();
    if (doc->pastLimits)
        return true;
    const bool past = (p->limits.maxShapes > 0 && shapes > p->limits.maxShapes) ||
                      (p->limits.maxPoints > 0 && points > p->limits.maxPoints);
    if (past) {
        doc->pastLimits = 1;
        doc->shapeCount = shapes;
        doc->pointCount = points;
    }
    return past;
}

// The structure is zeroed, so next is null, but the points are uninitialised and the caller must
// fill all npts pairs. npts must not be negative, as it is converted to size_t for the allocation.
PathPtr makePath(int32_t npts) {
    std::unique_ptr<NSVGpath> path = allocate<NSVGpath>();
    std::unique_ptr<float[]> pts(new (std::nothrow) float[size_t(npts) * 2]);
    if (!path || !pts)
        return nullptr;
    // Ownership moves only after both allocations succeeded; until then the two local pointers
    // free whichever one was obtained.
    path->pts = pts.release();
    path->npts = npts;
    return PathPtr(path.release());
}

ShapePtr makeShape() {
    return ShapePtr(allocate<NSVGshape>().release());
}

GroupPtr makeGroup() {
    return GroupPtr(allocate<NSVGgroup>().release());
}

std::unique_ptr<NSVGgroupChildNode> makeChildNode() {
    return allocate<NSVGgroupChildNode>();
}

// For three stops the block is the header plus 3 * 8 bytes, all zero. That leaves the stopCount
// field at 0 too, so the caller has to set it along with the stops.
GradientPaintPtr makeGradientPaint(size_t stopCount) {
    // The stops follow the structure in the same block.
    auto* bytes = new (std::nothrow) std::byte[sizeof(NSVGgradientPaint) + stopCount * sizeof(NSVGcolorStop)]();
    return GradientPaintPtr(reinterpret_cast<NSVGgradientPaint*>(bytes));
}

DocumentPtr makeDocument() {
    return DocumentPtr(allocate<NSVGdocument>().release());
}

// The copy stands alone: its next stays null even when the source sits in a list.
PathPtr copyPath(const NSVGpath* path) {
    if (!path)
        return nullptr;
    PathPtr copy = makePath(path->npts);
    if (!copy)
        return nullptr;
    std::memcpy(copy->pts, path->pts, size_t(path->npts) * 2 * sizeof(float));
    copy->closed = path->closed;
    std::memcpy(copy->bounds, path->bounds, sizeof(copy->bounds));
    return copy;
}

// Walks the list in a loop, so its length costs no stack. next is read before the owners free the
// node at the end of each turn.
void deletePaths(NSVGpath* path) {
    while (path) {
        NSVGpath* next = path->next;
        const std::unique_ptr<float[]> points(path->pts);
        const std::unique_ptr<NSVGpath> owner(path);
        path = next;
    }
}

// The block was allocated as an array of bytes, so it has to be deleted as one, not as an
// NSVGgradientPaint.
void deleteGradientPaint(NSVGgradientPaint* gradient) {
    const std::unique_ptr<std::byte[]> owner(reinterpret_cast<std::byte*>(gradient));
}

namespace {

// color and gradient share storage, so the type decides whether there is a pointer to free; for a
// plain colour those bits are no address.
void deletePaint(NSVGpaint& paint) {
    if (paint.type == NSVG_PAINT_LINEAR_GRADIENT || paint.type == NSVG_PAINT_RADIAL_GRADIENT)
        deleteGradientPaint(paint.gradient);
    paint.type = NSVG_PAINT_NONE;
}

}  // namespace

// Frees paths and gradient paints with each shape, but not groupChildNode: that link belongs to
// the parent group and goes in deleteGroups.
void deleteShapes(NSVGshape* shape) {
    while (shape) {
        NSVGshape* next = shape->next;
        deletePaths(shape->paths);
        deletePaint(shape->fill);
        deletePaint(shape->stroke);
        const std::unique_ptr<NSVGshape> owner(shape);
        shape = next;
    }
}

// Frees the groups and their child nodes only. The shapes and groups the nodes point to are owned
// by their own lists, and the nodes' pointers are never followed here, so the order against
// deleteShapes is free.
void deleteGroups(NSVGgroup* group) {
    while (group) {
        NSVGgroup* next = group->next;
        for (NSVGgroupChildNode* node = group->children; node;) {
            NSVGgroupChildNode* following = node->next;
            const std::unique_ptr<NSVGgroupChildNode> owner(node);
            node = following;
        }
        const std::unique_ptr<NSVGgroup> owner(group);
        group = next;
    }
}

void deleteDocument(NSVGdocument* document) {
    if (!document)
        return;
    deleteShapes(document->shapes);
    deleteGroups(document->groups);
    const std::unique_ptr<NSVGdocument> owner(document);
}

}  // namespace pemlark::svg

using namespace pemlark::svg;

extern "C" NSVGdocument* nsvgParse(char* input, const char* units, float dpi) {
    return nsvgParseWithin(input, units, dpi, nullptr);
}

extern "C" NSVGdocument* nsvgParseWithin(char* input, const char* units, float dpi, const NSVGlimits* limits) {
    if (!input)
        return nullptr;
    std::unique_ptr<NSVGparseState> p(new (std::nothrow) NSVGparseState);
    if (!p)
        return nullptr;
    p->document = makeDocument();
    if (!p->document)
        return nullptr;
    // The state must hold its document, dpi and limits before parseXML starts, since the handlers
    // receive nothing but the state.
    p->dpi = dpi;
    if (limits)
        p->limits = *limits;
    try {
        parseXML(input, startElement, endElement, content, p.get());
    } catch (const std::bad_alloc&) {
        // Out of memory: keep what was read so far.
    }
    // A document past its limits is only a part: no copies or paints are made for it.
    if (!p->document->pastLimits)
        resolveUses(p.get());
    // Tested a second time because copying the targets of uses adds shapes and can cross a limit
    // that the parse itself stayed within.
    if (!p->document->pastLimits)
        assignGradients(p.get());
    scaleToViewbox(p.get(), units ? units : "px");
    sanitize(p.get());
    // Releasing hands the document to the caller; otherwise the state's destruction on return
    // would free it.
    return p->document.release();
}

// The text buffer is freed on return, which is possible because the document keeps identifiers in
// its own arrays and not as pointers into the text. An empty file is parsed as an empty string and
// does not count as a read failure.
extern "C" NSVGdocument* nsvgParseFromFile(const char* filename, const char* units, float dpi) {
    if (!filename)
        return nullptr;
    // Binary mode keeps the size from ftell equal to the number of bytes fread delivers, which the
    // check below relies on.
    std::FILE* file = std::fopen(filename, "rb");
    if (!file)
        return nullptr;
    NSVGdocument* document = nullptr;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        // One byte more than the file, for the terminator parseXML stops at.
        std::unique_ptr<char[]> data(new (std::nothrow) char[size_t(size) + 1]);
        if (data && std::fread(data.get(), 1, size_t(size), file) == size_t(size)) {
            data[size] = 0;
            document = nsvgParse(data.get(), units, dpi);
        }
    }
    std::fclose(file);
    return document;
}

extern "C" void nsvgDelete(NSVGdocument* document) {
    deleteDocument(document);
}

extern "C" NSVGpath* nsvgDuplicatePath(NSVGpath* path) {
    // The caller frees the copy with free(), so it comes from malloc.
    if (!path)
        return nullptr;
    // calloc leaves next null, so the copy is not tied to the source's list.
    auto* copy = static_cast<NSVGpath*>(std::calloc(1, sizeof(NSVGpath)));
    if (!copy)
        return nullptr;
    copy->pts = static_cast<float*>(std::malloc(size_t(path->npts) * 2 * sizeof(float)));
    if (!copy->pts) {
        std::free(copy);
        return nullptr;
    }
    std::memcpy(copy->pts, path->pts, size_t(path->npts) * 2 * sizeof(float));
    copy->npts = path->npts;
    copy->closed = path->closed;
    std::memcpy(copy->bounds, path->bounds, sizeof(copy->bounds));
    return copy;
}
