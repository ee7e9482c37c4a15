// SVG parser: the element handlers, shapes and groups, basic shapes, use placeholders, gradient
// definitions and stops, and the document attributes.
#include "engine/support/SvgParser+Private.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace pemlark::svg {

namespace {

bool is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

uint32_t withAlpha(uint32_t color, float opacity) {
    return (color & 0xFFFFFFu) | (uint32_t(opacity * 255.0f) << 24);
}

void setPaint(NSVGpaint& paint, uint8_t kind, uint32_t color, float opacity) {
    switch (kind) {
    case PAINT_KIND_COLOR:
        paint.type = NSVG_PAINT_COLOR;
        paint.color = withAlpha(color, opacity);
        break;
    case PAINT_KIND_GRADIENT:
        paint.type = PAINT_PENDING;
        paint.color = 0;
        break;
    default:
        paint.type = NSVG_PAINT_NONE;
        paint.color = 0;
        break;
    }
}

// Links a new child into the top group, but only when both belong to the same side of defs:
// definitions are freed after the parse, so no document object may hang off them or vice versa.
NSVGgroupChildNode* linkChild(NSVGparseState* p, signed char type, void* child) {
    if (p->groupTop < 0)
        return nullptr;
    const GroupEntry& top = p->groupStack[p->groupTop];
    if (!top.group || top.inDefs != p->defsFlag)
        return nullptr;
    auto* node = static_cast<NSVGgroupChildNode*>(std::calloc(1, sizeof(NSVGgroupChildNode)));
    if (!node)
        return nullptr;
    node->type = type;
    if (type == NSVG_CHILD_SHAPE)
        node->shape = static_cast<NSVGshape*>(child);
    else
        node->group = static_cast<NSVGgroup*>(child);
    node->parentGroup = top.group;
    if (top.group->childrenTail)
        top.group->childrenTail->next = node;
    else
        top.group->children = node;
    top.group->childrenTail = node;
    return node;
}

}  // namespace

NSVGshape* nsvg__addShape(NSVGparseState* p) {
    if (!p->pendingPaths)
        return nullptr;
    NSVGstyleFrame* attr = nsvg__getAttr(p);
    auto* shape = static_cast<NSVGshape*>(std::calloc(1, sizeof(NSVGshape)));
    if (!shape) {
        nsvg__deletePaths(p->pendingPaths);
        p->pendingPaths = nullptr;
        return nullptr;
    }
    std::memcpy(shape->id, attr->id, ID_SIZE);
    std::memcpy(shape->fillGradient, attr->fillGradient, ID_SIZE);
    std::memcpy(shape->strokeGradient, attr->strokeGradient, ID_SIZE);
    std::memcpy(shape->xform, attr->xform, sizeof(shape->xform));
    std::memcpy(shape->localXform, attr->localXform, sizeof(shape->localXform));
    const float scale = nsvg__getAverageScale(attr->xform);
    shape->strokeWidth = attr->strokeWidth * scale;
    shape->strokeDashOffset = attr->strokeDashOffset * scale;
    shape->strokeDashCount = static_cast<signed char>(attr->strokeDashCount);
    for (int i = 0; i < attr->strokeDashCount; ++i)
        shape->strokeDashArray[i] = attr->strokeDashArray[i] * scale;
    shape->strokeLineJoin = attr->strokeLineJoin;
    shape->strokeLineCap = attr->strokeLineCap;
    shape->miterLimit = attr->miterLimit;
    shape->fillRule = attr->fillRule;
    shape->opacity = attr->opacity;
    setPaint(shape->fill, attr->fillKind, attr->fillColor, attr->fillPaintOpacity);
    setPaint(shape->stroke, attr->strokeKind, attr->strokeColor, attr->strokePaintOpacity);

    shape->flags = attr->visible ? NSVG_FLAGS_VISIBLE : 0;
    if (p->clipFlag) {
        shape->flags |= NSVG_FLAGS_CLIP_DEFINITION;
        std::memcpy(shape->clipPathDefinitionId, p->clipId, ID_SIZE);
    }
    if (attr->clipPathSet) {
        shape->flags |= NSVG_FLAGS_CLIP_REFERENCE;
        std::memcpy(shape->clipPathHref, attr->clipPathHref, ID_SIZE);
    }

    shape->paths = p->pendingPaths;
    p->pendingPaths = nullptr;
    std::memcpy(shape->bounds, shape->paths->bounds, sizeof(shape->bounds));
    for (NSVGpath* path = shape->paths->next; path; path = path->next) {
        shape->bounds[0] = std::fmin(shape->bounds[0], path->bounds[0]);
        shape->bounds[1] = std::fmin(shape->bounds[1], path->bounds[1]);
        shape->bounds[2] = std::fmax(shape->bounds[2], path->bounds[2]);
        shape->bounds[3] = std::fmax(shape->bounds[3], path->bounds[3]);
    }

    if (p->defsFlag) {
        if (p->defShapesTail)
            p->defShapesTail->next = shape;
        else
            p->defShapes = shape;
        p->defShapesTail = shape;
    } else {
        if (p->shapesTail)
            p->shapesTail->next = shape;
        else
            p->document->shapes = shape;
        p->shapesTail = shape;
    }
    shape->groupChildNode = linkChild(p, NSVG_CHILD_SHAPE, shape);
    return shape;
}

namespace {

// Creates a group from the top frame and pushes it. The entry is pushed even when the group
// cannot be allocated, so that end tags stay balanced.
void pushGroup(NSVGparseState* p, bool isClip) {
    NSVGstyleFrame* attr = nsvg__getAttr(p);
    auto* group = static_cast<NSVGgroup*>(std::calloc(1, sizeof(NSVGgroup)));
    if (group) {
        std::memcpy(group->id, attr->id, ID_SIZE);
        std::memcpy(group->xform, attr->xform, sizeof(group->xform));
        std::memcpy(group->localXform, attr->localXform, sizeof(group->localXform));
        group->isClipPath = isClip ? 1 : 0;
        linkChild(p, NSVG_CHILD_GROUP, group);
        if (p->defsFlag) {
            if (p->defGroupsTail)
                p->defGroupsTail->next = group;
            else
                p->defGroups = group;
            p->defGroupsTail = group;
        } else {
            if (p->groupsTail)
                p->groupsTail->next = group;
            else
                p->document->groups = group;
            p->groupsTail = group;
        }
    }
    p->groupStack[++p->groupTop] = GroupEntry{group, isClip, p->defsFlag};
}

void popGroup(NSVGparseState* p) {
    if (p->groupTop < 0)
        return;
    --p->groupTop;
    nsvg__popAttr(p);
}

// A group keeps a frame of its own, and any shape inside it needs one more.
bool roomForGroup(const NSVGparseState* p) {
    return p->frameTop < MAX_FRAMES - 2 && p->groupTop < MAX_GROUPS - 1;
}

void parsePathElement(NSVGparseState* p, const char** attr) {
    const char* d = nullptr;
    for (int i = 0; attr[i]; i += 2) {
        if (is(attr[i], "d"))
            d = attr[i + 1];
        else
            nsvg__parseAttr(p, attr[i], attr[i + 1]);
    }
    if (d)
        nsvg__parsePath(p, d);
    nsvg__addShape(p);
}

void parseRect(NSVGparseState* p, const char** attr) {
    float x = 0, y = 0, w = 0, h = 0, rx = -1, ry = -1;
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        if (nsvg__parseAttr(p, name, value))
            continue;
        if (is(name, "x"))
            x = nsvg__parseCoordinate(p, value, nsvg__actualOrigX(p), nsvg__actualWidth(p));
        else if (is(name, "y"))
            y = nsvg__parseCoordinate(p, value, nsvg__actualOrigY(p), nsvg__actualHeight(p));
        else if (is(name, "width"))
            w = nsvg__parseCoordinate(p, value, 0.0f, nsvg__actualWidth(p));
        else if (is(name, "height"))
            h = nsvg__parseCoordinate(p, value, 0.0f, nsvg__actualHeight(p));
        else if (is(name, "rx"))
            rx = std::fabs(nsvg__parseCoordinate(p, value, 0.0f, nsvg__actualWidth(p)));
        else if (is(name, "ry"))
            ry = std::fabs(nsvg__parseCoordinate(p, value, 0.0f, nsvg__actualHeight(p)));
    }
    if (rx < 0.0f && ry >= 0.0f)
        rx = ry;
    if (ry < 0.0f && rx >= 0.0f)
        ry = rx;
    if (rx < 0.0f)
        rx = 0.0f;
    if (ry < 0.0f)
        ry = 0.0f;
    if (rx > w / 2.0f)
        rx = w / 2.0f;
    if (ry > h / 2.0f)
        ry = h / 2.0f;
    if (w == 0.0f || h == 0.0f)
        return;

    nsvg__resetPath(p);
    if (rx < 0.00001f || ry < 0.0001f) {
        nsvg__moveTo(p, x, y);
        nsvg__lineTo(p, x + w, y);
        nsvg__lineTo(p, x + w, y + h);
        nsvg__lineTo(p, x, y + h);
    } else {
        const float k = 1 - KAPPA90;
        nsvg__moveTo(p, x + rx, y);
        nsvg__lineTo(p, x + w - rx, y);
        nsvg__cubicBezTo(p, x + w - rx * k, y, x + w, y + ry * k, x + w, y + ry);
        nsvg__lineTo(p, x + w, y + h - ry);
        nsvg__cubicBezTo(p, x + w, y + h - ry * k, x + w - rx * k, y + h, x + w - rx, y + h);
        nsvg__lineTo(p, x + rx, y + h);
        nsvg__cubicBezTo(p, x + rx * k, y + h, x, y + h - ry * k, x, y + h - ry);
        nsvg__lineTo(p, x, y + ry);
        nsvg__cubicBezTo(p, x, y + ry * k, x + rx * k, y, x + rx, y);
    }
    nsvg__addPath(p, true);
    nsvg__addShape(p);
}

void addEllipsePath(NSVGparseState* p, float cx, float cy, float rx, float ry) {
    nsvg__resetPath(p);
    nsvg__moveTo(p, cx + rx, cy);
    nsvg__cubicBezTo(p, cx + rx, cy + ry * KAPPA90, cx + rx * KAPPA90, cy + ry, cx, cy + ry);
    nsvg__cubicBezTo(p, cx - rx * KAPPA90, cy + ry, cx - rx, cy + ry * KAPPA90, cx - rx, cy);
    nsvg__cubicBezTo(p, cx - rx, cy - ry * KAPPA90, cx - rx * KAPPA90, cy - ry, cx, cy - ry);
    nsvg__cubicBezTo(p, cx + rx * KAPPA90, cy - ry, cx + rx, cy - ry * KAPPA90, cx + rx, cy);
    nsvg__addPath(p, true);
    nsvg__addShape(p);
}

void parseCircle(NSVGparseState* p, const char** attr) {
    float cx = 0, cy = 0, r = 0;
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        if (nsvg__parseAttr(p, name, value))
            continue;
        if (is(name, "cx"))
            cx = nsvg__parseCoordinate(p, value, nsvg__actualOrigX(p), nsvg__actualWidth(p));
        else if (is(name, "cy"))
            cy = nsvg__parseCoordinate(p, value, nsvg__actualOrigY(p), nsvg__actualHeight(p));
        else if (is(name, "r"))
            r = std::fabs(nsvg__parseCoordinate(p, value, 0.0f, nsvg__actualLength(p)));
    }
    if (r > 0.0f)
        addEllipsePath(p, cx, cy, r, r);
}

void parseEllipse(NSVGparseState* p, const char** attr) {
    float cx = 0, cy = 0, rx = 0, ry = 0;
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        if (nsvg__parseAttr(p, name, value))
            continue;
        if (is(name, "cx"))
            cx = nsvg__parseCoordinate(p, value, nsvg__actualOrigX(p), nsvg__actualWidth(p));
        else if (is(name, "cy"))
            cy = nsvg__parseCoordinate(p, value, nsvg__actualOrigY(p), nsvg__actualHeight(p));
        else if (is(name, "rx"))
            rx = std::fabs(nsvg__parseCoordinate(p, value, 0.0f, nsvg__actualWidth(p)));
        else if (is(name, "ry"))
            ry = std::fabs(nsvg__parseCoordinate(p, value, 0.0f, nsvg__actualHeight(p)));
    }
    if (rx > 0.0f && ry > 0.0f)
        addEllipsePath(p, cx, cy, rx, ry);
}

void parseLine(NSVGparseState* p, const char** attr) {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        if (nsvg__parseAttr(p, name, value))
            continue;
        if (is(name, "x1"))
            x1 = nsvg__parseCoordinate(p, value, nsvg__actualOrigX(p), nsvg__actualWidth(p));
        else if (is(name, "y1"))
            y1 = nsvg__parseCoordinate(p, value, nsvg__actualOrigY(p), nsvg__actualHeight(p));
        else if (is(name, "x2"))
            x2 = nsvg__parseCoordinate(p, value, nsvg__actualOrigX(p), nsvg__actualWidth(p));
        else if (is(name, "y2"))
            y2 = nsvg__parseCoordinate(p, value, nsvg__actualOrigY(p), nsvg__actualHeight(p));
    }
    nsvg__resetPath(p);
    nsvg__moveTo(p, x1, y1);
    nsvg__lineTo(p, x2, y2);
    nsvg__addPath(p, false);
    nsvg__addShape(p);
}

void parsePoly(NSVGparseState* p, const char** attr, bool closed) {
    const char* points = nullptr;
    for (int i = 0; attr[i]; i += 2) {
        if (!nsvg__parseAttr(p, attr[i], attr[i + 1]) && is(attr[i], "points"))
            points = attr[i + 1];
    }
    if (points)
        nsvg__parsePoly(p, points, closed);
    nsvg__addShape(p);
}

void parseUse(NSVGparseState* p, const char** attr) {
    char href[ID_SIZE] = {};
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        if (nsvg__parseAttr(p, name, value))
            continue;
        if (is(name, "href") || is(name, "xlink:href")) {
            if (value[0] == '#')
                nsvg__copyText(href, ID_SIZE, value + 1, ID_SIZE - 2);
            else
                nsvg__copyText(href, ID_SIZE, value, ID_SIZE - 1);
        }
    }
    nsvg__resetPath(p);
    nsvg__moveTo(p, 0, 0);
    nsvg__lineTo(p, 0, 0);
    nsvg__addPath(p, true);
    NSVGshape* shape = nsvg__addShape(p);
    if (!shape)
        return;
    shape->isUseElement = 1;
    std::memcpy(shape->useHref, href, ID_SIZE);
}

void parseGradient(NSVGparseState* p, const char** attr, int32_t type) {
    auto* grad = new (std::nothrow) NSVGgradientDefinition{};
    if (!grad)
        return;
    grad->type = type;
    grad->gradientUnits = OBJECT_SPACE;
    grad->spread = NSVG_SPREAD_PAD;
    nsvg__xformIdentity(grad->xform);
    if (type == NSVG_PAINT_LINEAR_GRADIENT) {
        grad->geometry[0] = {0.0f, UNITS_PERCENT};
        grad->geometry[1] = {0.0f, UNITS_PERCENT};
        grad->geometry[2] = {100.0f, UNITS_PERCENT};
        grad->geometry[3] = {0.0f, UNITS_PERCENT};
    } else {
        grad->geometry[0] = {50.0f, UNITS_PERCENT};
        grad->geometry[1] = {50.0f, UNITS_PERCENT};
        grad->geometry[2] = {50.0f, UNITS_PERCENT};
    }
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        if (is(name, "id")) {
            nsvg__copyText(grad->id, ID_SIZE, value, ID_SIZE - 1);
            continue;
        }
        if (nsvg__parseAttr(p, name, value))
            continue;
        if (is(name, "gradientUnits")) {
            grad->gradientUnits = is(value, "objectBoundingBox") ? OBJECT_SPACE : USER_SPACE;
        } else if (is(name, "gradientTransform")) {
            nsvg__parseTransform(grad->xform, value);
        } else if (is(name, "cx") || is(name, "x1")) {
            grad->geometry[0] = nsvg__parseCoordinateRaw(value);
        } else if (is(name, "cy") || is(name, "y1")) {
            grad->geometry[1] = nsvg__parseCoordinateRaw(value);
        } else if (is(name, "r") || is(name, "x2")) {
            grad->geometry[2] = nsvg__parseCoordinateRaw(value);
        } else if (is(name, "fx") || is(name, "y2")) {
            grad->geometry[3] = nsvg__parseCoordinateRaw(value);
        } else if (is(name, "fy")) {
            grad->geometry[4] = nsvg__parseCoordinateRaw(value);
        } else if (is(name, "spreadMethod")) {
            if (is(value, "pad"))
                grad->spread = NSVG_SPREAD_PAD;
            else if (is(value, "reflect"))
                grad->spread = NSVG_SPREAD_REFLECT;
            else if (is(value, "repeat"))
                grad->spread = NSVG_SPREAD_REPEAT;
        } else if (is(name, "xlink:href")) {
            // The value is "#id"; an empty value names nothing.
            if (value[0])
                nsvg__copyText(grad->href, ID_SIZE, value + 1, ID_SIZE - 2);
        }
    }
    grad->next = p->gradients;
    p->gradients = grad;
}

void parseGradientStop(NSVGparseState* p, const char** attr) {
    NSVGstyleFrame* frame = nsvg__getAttr(p);
    frame->gradientStopOffset = 0.0f;
    frame->gradientStopColor = 0;
    frame->gradientStopOpacity = 1.0f;
    nsvg__parseAttribs(p, attr);
    NSVGgradientDefinition* grad = p->gradients;
    if (!grad)
        return;
    // Sorted by offset (stably) before first use.
    frame = nsvg__getAttr(p);
    const NSVGcolorStop stop{withAlpha(frame->gradientStopColor, frame->gradientStopOpacity),
                             frame->gradientStopOffset};
    try {
        grad->stops.push_back(stop);
    } catch (const std::bad_alloc&) {
        // The stop is dropped; the definition keeps its previous stops.
    }
}

const char* viewBoxNumber(const char* s, float* out) {
    while (*s && (nsvg__isspace(*s) || *s == ',' || *s == '%'))
        ++s;
    if (!nsvg__isNumberStart(*s))
        return nullptr;
    double v = 0;
    s = nsvg__parseNumber(s, &v);
    *out = float(v);
    return s;
}

void parseSVG(NSVGparseState* p, const char** attr) {
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        if (nsvg__parseAttr(p, name, value))
            continue;
        if (is(name, "width")) {
            p->document->width = nsvg__parseCoordinate(p, value, 0.0f, 0.0f);
        } else if (is(name, "height")) {
            p->document->height = nsvg__parseCoordinate(p, value, 0.0f, 0.0f);
        } else if (is(name, "viewBox")) {
            float* targets[4] = {&p->viewMinx, &p->viewMiny, &p->viewWidth, &p->viewHeight};
            const char* s = value;
            for (float* target : targets) {
                s = viewBoxNumber(s, target);
                if (!s)
                    break;
            }
        } else if (is(name, "preserveAspectRatio")) {
            if (std::strstr(value, "none")) {
                p->alignType = ALIGN_NONE;
            } else {
                if (std::strstr(value, "xMin"))
                    p->alignX = ALIGN_MIN;
                else if (std::strstr(value, "xMid"))
                    p->alignX = ALIGN_MID;
                else if (std::strstr(value, "xMax"))
                    p->alignX = ALIGN_MAX;
                if (std::strstr(value, "YMin"))
                    p->alignY = ALIGN_MIN;
                else if (std::strstr(value, "YMid"))
                    p->alignY = ALIGN_MID;
                else if (std::strstr(value, "YMax"))
                    p->alignY = ALIGN_MAX;
                p->alignType = std::strstr(value, "slice") ? ALIGN_SLICE : ALIGN_MEET;
            }
        }
    }
}

}  // namespace

bool nsvg__startElement(void* ud, const char* el, const char** attr) {
    auto* p = static_cast<NSVGparseState*>(ud);
    if (is(el, "g")) {
        // Nesting deeper than the stacks ends the parse with what was read so far.
        if (!roomForGroup(p))
            return false;
        nsvg__pushAttr(p);
        nsvg__parseAttribs(p, attr);
        pushGroup(p, false);
    } else if (is(el, "clipPath") || is(el, "mask")) {
        if (p->clipFlag) {
            ++p->ignoredClipDepth;
            return true;
        }
        if (!roomForGroup(p))
            return false;
        nsvg__pushAttr(p);
        nsvg__parseAttribs(p, attr);
        pushGroup(p, true);
        p->clipFlag = true;
        std::memcpy(p->clipId, nsvg__getAttr(p)->id, ID_SIZE);
    } else if (is(el, "path")) {
        nsvg__pushAttr(p);
        parsePathElement(p, attr);
        nsvg__popAttr(p);
    } else if (is(el, "rect") || is(el, "circle") || is(el, "ellipse") || is(el, "line") ||
               is(el, "polyline") || is(el, "polygon") || is(el, "use")) {
        nsvg__pushAttr(p);
        if (is(el, "rect"))
            parseRect(p, attr);
        else if (is(el, "circle"))
            parseCircle(p, attr);
        else if (is(el, "ellipse"))
            parseEllipse(p, attr);
        else if (is(el, "line"))
            parseLine(p, attr);
        else if (is(el, "polyline"))
            parsePoly(p, attr, false);
        else if (is(el, "polygon"))
            parsePoly(p, attr, true);
        else
            parseUse(p, attr);
        nsvg__popAttr(p);
    } else if (is(el, "linearGradient")) {
        parseGradient(p, attr, NSVG_PAINT_LINEAR_GRADIENT);
    } else if (is(el, "radialGradient")) {
        parseGradient(p, attr, NSVG_PAINT_RADIAL_GRADIENT);
    } else if (is(el, "stop")) {
        parseGradientStop(p, attr);
    } else if (is(el, "style")) {
        p->styleFlag = true;
    } else if (is(el, "defs")) {
        p->defsFlag = true;
    } else if (is(el, "svg")) {
        parseSVG(p, attr);
    }
    return true;
}

void nsvg__endElement(void* ud, const char* el) {
    auto* p = static_cast<NSVGparseState*>(ud);
    if (is(el, "g")) {
        // An unclosed clip definition on top is left to its own end tag.
        if (p->groupTop >= 0 && !p->groupStack[p->groupTop].isClip)
            popGroup(p);
    } else if (is(el, "clipPath") || is(el, "mask")) {
        if (p->ignoredClipDepth > 0) {
            --p->ignoredClipDepth;
            return;
        }
        if (!p->clipFlag)
            return;
        // Close the definition together with any group left open inside it.
        while (p->groupTop >= 0) {
            const bool wasClip = p->groupStack[p->groupTop].isClip;
            popGroup(p);
            if (wasClip)
                break;
        }
        p->clipFlag = false;
        p->clipId[0] = 0;
    } else if (is(el, "defs")) {
        p->defsFlag = false;
    }
}

void nsvg__content(void* ud, const char* s) {
    auto* p = static_cast<NSVGparseState*>(ud);
    if (p->styleFlag)
        nsvg__parseStyleSheet(p, s);
}

}  // namespace pemlark::svg
