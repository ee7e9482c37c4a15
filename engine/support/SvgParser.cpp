// SVG parser: the entry points, the parse state and ownership of the document.
#include "engine/support/SvgParser.h"

#include "engine/support/SvgParser+Private.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace pemlark::svg {

NSVGparseState::NSVGparseState() {
    NSVGstyleFrame& root = frames[0];
    std::memset(&root, 0, sizeof(root));
    nsvg__xformIdentity(root.xform);
    nsvg__xformIdentity(root.localXform);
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

NSVGparseState::~NSVGparseState() {
    nsvg__deletePaths(pendingPaths);
    for (NSVGgradientDefinition* grad = gradients; grad;) {
        NSVGgradientDefinition* next = grad->next;
        delete grad;
        grad = next;
    }
    nsvg__deleteShapes(defShapes);
    nsvg__deleteGroups(defGroups);
    nsvg__deleteShapes(replacedUses);
    std::free(pts);
    nsvgDelete(document);
}

NSVGpath* nsvg__copyPath(const NSVGpath* path) {
    if (!path)
        return nullptr;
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

void nsvg__deletePaths(NSVGpath* path) {
    while (path) {
        NSVGpath* next = path->next;
        std::free(path->pts);
        std::free(path);
        path = next;
    }
}

namespace {

void deletePaint(NSVGpaint& paint) {
    if (paint.type == NSVG_PAINT_LINEAR_GRADIENT || paint.type == NSVG_PAINT_RADIAL_GRADIENT)
        std::free(paint.gradient);
    paint.type = NSVG_PAINT_NONE;
}

}  // namespace

void nsvg__deleteShapes(NSVGshape* shape) {
    while (shape) {
        NSVGshape* next = shape->next;
        nsvg__deletePaths(shape->paths);
        deletePaint(shape->fill);
        deletePaint(shape->stroke);
        std::free(shape);
        shape = next;
    }
}

void nsvg__deleteGroups(NSVGgroup* group) {
    while (group) {
        NSVGgroup* next = group->next;
        for (NSVGgroupChildNode* node = group->children; node;) {
            NSVGgroupChildNode* following = node->next;
            std::free(node);
            node = following;
        }
        std::free(group);
        group = next;
    }
}

}  // namespace pemlark::svg

using namespace pemlark::svg;

extern "C" NSVGdocument* nsvgParse(char* input, const char* units, float dpi) {
    if (!input)
        return nullptr;
    auto* p = new (std::nothrow) NSVGparseState;
    if (!p)
        return nullptr;
    p->document = static_cast<NSVGdocument*>(std::calloc(1, sizeof(NSVGdocument)));
    if (!p->document) {
        delete p;
        return nullptr;
    }
    p->dpi = dpi;
    try {
        nsvg__parseXML(input, nsvg__startElement, nsvg__endElement, nsvg__content, p);
    } catch (const std::bad_alloc&) {
        // Out of memory: keep what was read so far.
    }
    nsvg__resolveUses(p);
    nsvg__assignGradients(p);
    nsvg__scaleToViewbox(p, units ? units : "px");
    nsvg__sanitize(p);
    NSVGdocument* document = p->document;
    p->document = nullptr;
    delete p;
    return document;
}

extern "C" NSVGdocument* nsvgParseFromFile(const char* filename, const char* units, float dpi) {
    if (!filename)
        return nullptr;
    std::FILE* file = std::fopen(filename, "rb");
    if (!file)
        return nullptr;
    char* data = nullptr;
    NSVGdocument* document = nullptr;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0)
        data = static_cast<char*>(std::malloc(size_t(size) + 1));
    if (data && std::fread(data, 1, size_t(size), file) == size_t(size)) {
        data[size] = 0;
        document = nsvgParse(data, units, dpi);
    }
    std::free(data);
    std::fclose(file);
    return document;
}

extern "C" void nsvgDelete(NSVGdocument* document) {
    if (!document)
        return;
    nsvg__deleteShapes(document->shapes);
    nsvg__deleteGroups(document->groups);
    std::free(document);
}

extern "C" NSVGpath* nsvgDuplicatePath(NSVGpath* path) {
    return nsvg__copyPath(path);
}
