// SVG parser: the element handlers, shapes and groups, basic shapes, use placeholders, gradient
// definitions and stops, and the document attributes.
#include "engine/support/SvgParser+Private.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace pemlark::svg {

namespace {

bool is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

uint32_t withAlpha(uint32_t color, float opacity) {
    // Replaces the top byte whatever it held, and truncates: an opacity of 0.5 gives 127. The
    // opacity must lie in 0 to 1 for the result to fit the byte.
    return (color & 0xFFFFFFu) | (uint32_t(opacity * 255.0f) << 24);
}

void setPaint(NSVGpaint& paint, uint8_t kind, uint32_t color, float opacity) {
    switch (kind) {
    case PAINT_KIND_COLOR:
        paint.type = NSVG_PAINT_COLOR;
        paint.color = withAlpha(color, opacity);
        break;
    case PAINT_KIND_GRADIENT:
        // The gradient may be defined later in the text, so the type only marks that one is
        // wanted; addShape keeps its name in the shape.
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
    // A groupTop of -1 means that no group is open.
    if (p->groupTop < 0)
        return nullptr;
    const GroupEntry& top = p->groupStack[p->groupTop];
    // The entry's group is null when its allocation failed; its children then go without a parent
    // node.
    if (!top.group || top.inDefs != p->defsFlag)
        return nullptr;
    std::unique_ptr<NSVGgroupChildNode> owner = makeChildNode();
    if (!owner)
        return nullptr;
    // From here the group's child list holds the node, so nothing after this line may fail.
    NSVGgroupChildNode* node = owner.release();
    node->type = type;
    if (type == NSVG_CHILD_SHAPE)
        node->shape = static_cast<NSVGshape*>(child);
    else
        node->group = static_cast<NSVGgroup*>(child);
    node->parentGroup = top.group;
    // The tail pointer appends without walking the list and keeps the children in document order.
    if (top.group->childrenTail)
        top.group->childrenTail->next = node;
    else
        top.group->children = node;
    top.group->childrenTail = node;
    return node;
}

}  // namespace

NSVGshape* addShape(NSVGparseState* p) {
    // Turns the pending paths and the top style frame into a shape and links it into a list. With
    // no pending paths there is no shape, so callers may call it after an element that gave no
    // geometry.
    if (!p->pendingPaths)
        return nullptr;
    NSVGstyleFrame* attr = getAttr(p);
    const int64_t points = p->pendingPoints;
    // Cleared before anything can fail, so that the count does not carry over to the next shape.
    p->pendingPoints = 0;
    ShapePtr owner = makeShape();
    if (!owner) {
        // No shape will own these paths, so they are freed here; left pending, they would join the
        // next shape.
        deletePaths(p->pendingPaths);
        p->pendingPaths = nullptr;
        return nullptr;
    }
    NSVGshape* shape = owner.release();
    std::memcpy(shape->id, attr->id, ID_SIZE);
    std::memcpy(shape->fillGradient, attr->fillGradient, ID_SIZE);
    std::memcpy(shape->strokeGradient, attr->strokeGradient, ID_SIZE);
    std::memcpy(shape->xform, attr->xform, sizeof(shape->xform));
    std::memcpy(shape->localXform, attr->localXform, sizeof(shape->localXform));
    // Widths and dashes get a single factor even when the axes scale differently: a stroke width
    // of 2 under an average scale of 3 becomes 6.
    const float scale = getAverageScale(attr->xform);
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
        // The shape carries the name of the enclosing clip definition, not its own id, so all
        // shapes inside one definition can be gathered under that name.
        shape->flags |= NSVG_FLAGS_CLIP_DEFINITION;
        std::memcpy(shape->clipPathDefinitionId, p->clipId, ID_SIZE);
    }
    if (attr->clipPathSet) {
        shape->flags |= NSVG_FLAGS_CLIP_REFERENCE;
        std::memcpy(shape->clipPathHref, attr->clipPathHref, ID_SIZE);
    }

    shape->paths = p->pendingPaths;
    // The shape owns the paths now; a pointer left here would give the same list to two shapes.
    p->pendingPaths = nullptr;
    updateShapeBounds(shape);

    // A clip definition is listed with the document's shapes also inside defs: it is never drawn
    // on its own, and its readers find it there.
    if (!buildsIntoDocument(p)) {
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
        // Only shapes listed with the document count towards its limits; startElement looks at
        // pastLimits once the element has been handled.
        ++p->documentShapes;
        p->documentPoints += points;
        (void)passesLimits(p, p->documentShapes, p->documentPoints);
    }
    // Null when no group is open, when the node cannot be made, or when group and shape lie on
    // different sides of defs.
    shape->groupChildNode = linkChild(p, NSVG_CHILD_SHAPE, shape);
    return shape;
}

namespace {

// Creates a group from the top frame and pushes it. The entry is pushed even when the group
// cannot be allocated, so that end tags stay balanced.
void pushGroup(NSVGparseState* p, bool isClip) {
    NSVGstyleFrame* attr = getAttr(p);
    NSVGgroup* group = makeGroup().release();
    if (group) {
        std::memcpy(group->id, attr->id, ID_SIZE);
        std::memcpy(group->xform, attr->xform, sizeof(group->xform));
        std::memcpy(group->localXform, attr->localXform, sizeof(group->localXform));
        group->isClipPath = isClip ? 1 : 0;
        // Must come before the push below: linkChild takes the top entry as the parent, and after
        // the push that would be this group itself.
        linkChild(p, NSVG_CHILD_GROUP, group);
        // Inside defs, only a group that neither is nor lies in a clip definition goes to the
        // definitions' list. Clip groups stay with the document, as their shapes do.
        if (p->defsFlag && !isClip && !p->clipFlag) {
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
    // Callers must have checked roomForGroup, as the index is not tested here. The defs flag is
    // stored with the entry so that linkChild can compare it with the flag when a child arrives.
    p->groupStack[++p->groupTop] = GroupEntry{group, isClip, p->defsFlag};
}

void popGroup(NSVGparseState* p) {
    if (p->groupTop < 0)
        return;
    // A group's entry and its style frame were pushed together and must go together, or later
    // shapes would take the style of a closed group.
    --p->groupTop;
    popAttr(p);
}

// A group keeps a frame of its own, and any shape inside it needs one more.
bool roomForGroup(const NSVGparseState* p) {
    // With frameTop at MAX_FRAMES - 3 the group takes index MAX_FRAMES - 2 and a shape inside it
    // MAX_FRAMES - 1, the last one.
    return p->frameTop < MAX_FRAMES - 2 && p->groupTop < MAX_GROUPS - 1;
}

void parsePathElement(NSVGparseState* p, const char** attr) {
    const char* d = nullptr;
    for (int i = 0; attr[i]; i += 2) {
        if (is(attr[i], "d"))
            d = attr[i + 1];
        else
            parseAttr(p, attr[i], attr[i + 1]);
    }
    // The path data waits until the other attributes are read, so a transform written after it is
    // already in the frame.
    if (d)
        parsePath(p, d);
    addShape(p);
}

// Each attribute of the element that parseAttr does not take (those of every element).
template <class Take>
void forEachOwnAttribute(NSVGparseState* p, const char** attr, Take&& take) {
    // The list holds name and value in turn and ends with a null name, hence the step of two.
    for (int i = 0; attr[i]; i += 2)
        if (!parseAttr(p, attr[i], attr[i + 1]))
            take(attr[i], attr[i + 1]);
}

// A position along x or y from the view's origin, and a length along x or y.
float positionX(NSVGparseState* p, const char* value) {
    return parseCoordinate(p, value, actualOrigX(p), actualWidth(p));
}
float positionY(NSVGparseState* p, const char* value) {
    return parseCoordinate(p, value, actualOrigY(p), actualHeight(p));
}
float lengthX(NSVGparseState* p, const char* value) {
    return parseCoordinate(p, value, 0.0f, actualWidth(p));
}
float lengthY(NSVGparseState* p, const char* value) {
    return parseCoordinate(p, value, 0.0f, actualHeight(p));
}

void parseRect(NSVGparseState* p, const char** attr) {
    // A radius of -1 means not given, which differs from a written 0; written radii are made
    // positive, so the two cannot be confused.
    float x = 0, y = 0, w = 0, h = 0, rx = -1, ry = -1;
    forEachOwnAttribute(p, attr, [&](const char* name, const char* value) {
        if (is(name, "x"))
            x = positionX(p, value);
        else if (is(name, "y"))
            y = positionY(p, value);
        else if (is(name, "width"))
            w = lengthX(p, value);
        else if (is(name, "height"))
            h = lengthY(p, value);
        else if (is(name, "rx"))
            rx = std::fabs(lengthX(p, value));
        else if (is(name, "ry"))
            ry = std::fabs(lengthY(p, value));
    });
    // A single given radius serves for both axes. This has to happen before the missing ones
    // become 0, after which they could not be told from written zeros.
    if (rx < 0.0f && ry >= 0.0f)
        rx = ry;
    if (ry < 0.0f && rx >= 0.0f)
        ry = rx;
    if (rx < 0.0f)
        rx = 0.0f;
    if (ry < 0.0f)
        ry = 0.0f;
    // Opposite corners may at most meet in the middle: a radius of 8 on a width of 10 becomes 5.
    if (rx > w / 2.0f)
        rx = w / 2.0f;
    if (ry > h / 2.0f)
        ry = h / 2.0f;
    // A rectangle without width or height adds no shape at all.
    if (w == 0.0f || h == 0.0f)
        return;

    resetPath(p);
    // With a radius of practically zero on either axis the corners are drawn sharp, without tiny
    // curves.
    if (rx < 0.00001f || ry < 0.0001f) {
        moveTo(p, x, y);
        lineTo(p, x + w, y);
        lineTo(p, x + w, y + h);
        lineTo(p, x, y + h);
    } else {
        // k is the share of the radius between the sharp corner and the curve's control point, so
        // rx * k is measured from the rectangle's edge.
        const float k = 1 - KAPPA90;
        moveTo(p, x + rx, y);
        lineTo(p, x + w - rx, y);
        cubicBezTo(p, x + w - rx * k, y, x + w, y + ry * k, x + w, y + ry);
        lineTo(p, x + w, y + h - ry);
        cubicBezTo(p, x + w, y + h - ry * k, x + w - rx * k, y + h, x + w - rx, y + h);
        lineTo(p, x + rx, y + h);
        cubicBezTo(p, x + rx * k, y + h, x, y + h - ry * k, x, y + h - ry);
        lineTo(p, x, y + ry);
        cubicBezTo(p, x, y + ry * k, x + rx * k, y, x + rx, y);
    }
    addPath(p, true);
    addShape(p);
}

void addEllipsePath(NSVGparseState* p, float cx, float cy, float rx, float ry) {
    // Four quarter curves start at the rightmost point and pass (cx, cy + ry), the leftmost point
    // and (cx, cy - ry). The control points lie KAPPA90 of a radius along the tangents.
    resetPath(p);
    moveTo(p, cx + rx, cy);
    cubicBezTo(p, cx + rx, cy + ry * KAPPA90, cx + rx * KAPPA90, cy + ry, cx, cy + ry);
    cubicBezTo(p, cx - rx * KAPPA90, cy + ry, cx - rx, cy + ry * KAPPA90, cx - rx, cy);
    cubicBezTo(p, cx - rx, cy - ry * KAPPA90, cx - rx * KAPPA90, cy - ry, cx, cy - ry);
    cubicBezTo(p, cx + rx * KAPPA90, cy - ry, cx + rx, cy - ry * KAPPA90, cx + rx, cy);
    addPath(p, true);
    addShape(p);
}

void parseCircle(NSVGparseState* p, const char** attr) {
    float cx = 0, cy = 0, r = 0;
    forEachOwnAttribute(p, attr, [&](const char* name, const char* value) {
        if (is(name, "cx"))
            cx = positionX(p, value);
        else if (is(name, "cy"))
            cy = positionY(p, value);
        else if (is(name, "r"))
            r = std::fabs(parseCoordinate(p, value, 0.0f, actualLength(p)));
    });
    // A missing or zero radius leaves r at 0, and the circle adds no shape.
    if (r > 0.0f)
        addEllipsePath(p, cx, cy, r, r);
}

void parseEllipse(NSVGparseState* p, const char** attr) {
    float cx = 0, cy = 0, rx = 0, ry = 0;
    forEachOwnAttribute(p, attr, [&](const char* name, const char* value) {
        if (is(name, "cx"))
            cx = positionX(p, value);
        else if (is(name, "cy"))
            cy = positionY(p, value);
        else if (is(name, "rx"))
            rx = std::fabs(lengthX(p, value));
        else if (is(name, "ry"))
            ry = std::fabs(lengthY(p, value));
    });
    // Both radii have to be given; a missing one stays 0 and is not copied from the other, unlike
    // the corner radii of a rectangle.
    if (rx > 0.0f && ry > 0.0f)
        addEllipsePath(p, cx, cy, rx, ry);
}

void parseLine(NSVGparseState* p, const char** attr) {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    forEachOwnAttribute(p, attr, [&](const char* name, const char* value) {
        if (is(name, "x1"))
            x1 = positionX(p, value);
        else if (is(name, "y1"))
            y1 = positionY(p, value);
        else if (is(name, "x2"))
            x2 = positionX(p, value);
        else if (is(name, "y2"))
            y2 = positionY(p, value);
    });
    resetPath(p);
    moveTo(p, x1, y1);
    lineTo(p, x2, y2);
    // The path stays open, so the stroke gets caps at both ends.
    addPath(p, false);
    addShape(p);
}

void parsePolyElement(NSVGparseState* p, const char** attr, bool closed) {
    const char* points = nullptr;
    for (int i = 0; attr[i]; i += 2) {
        if (!parseAttr(p, attr[i], attr[i + 1]) && is(attr[i], "points"))
            points = attr[i + 1];
    }
    if (points)
        parsePoly(p, points, closed);
    // Without points nothing is pending from this element, and addShape returns without making a
    // shape.
    addShape(p);
}

void parseUse(NSVGparseState* p, const char** attr) {
    // Zero-filled, so an element without a reference carries an empty name.
    char href[ID_SIZE] = {};
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        if (parseAttr(p, name, value))
            continue;
        if (is(name, "href") || is(name, "xlink:href")) {
            // The leading # is dropped, so the stored name can be compared directly with an id.
            if (value[0] == '#')
                copyText(href, ID_SIZE, value + 1, ID_SIZE - 2);
            else
                copyText(href, ID_SIZE, value, ID_SIZE - 1);
        }
    }
    // A closed path of no extent at the origin gives addShape something to take. The resulting
    // placeholder holds the element's transform, style and place in the list.
    resetPath(p);
    moveTo(p, 0, 0);
    lineTo(p, 0, 0);
    addPath(p, true);
    NSVGshape* shape = addShape(p);
    if (!shape)
        return;
    shape->isUseElement = 1;
    std::memcpy(shape->useHref, href, ID_SIZE);
}

void parseGradient(NSVGparseState* p, const char** attr, int32_t type) {
    // Filled in locally and moved into the list once all attributes are read.
    NSVGgradientDefinition definition{};
    NSVGgradientDefinition* grad = &definition;
    grad->type = type;
    grad->gradientUnits = OBJECT_SPACE;
    grad->spread = NSVG_SPREAD_PAD;
    xformIdentity(grad->xform);
    if (type == NSVG_PAINT_LINEAR_GRADIENT) {
        // Without attributes the ramp runs from 0% to 100% along x at y 0%.
        grad->geometry[0] = {0.0f, UNITS_PERCENT};
        grad->geometry[1] = {0.0f, UNITS_PERCENT};
        grad->geometry[2] = {100.0f, UNITS_PERCENT};
        grad->geometry[3] = {0.0f, UNITS_PERCENT};
    } else {
        // The centre and the radius default to 50%, in the order cx, cy, r.
        grad->geometry[0] = {50.0f, UNITS_PERCENT};
        grad->geometry[1] = {50.0f, UNITS_PERCENT};
        grad->geometry[2] = {50.0f, UNITS_PERCENT};
    }
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        // Taken before parseAttr is asked, so that the id names the gradient and does not go to
        // the current style frame.
        if (is(name, "id")) {
            copyText(grad->id, ID_SIZE, value, ID_SIZE - 1);
            continue;
        }
        if (parseAttr(p, name, value))
            continue;
        if (is(name, "gradientUnits")) {
            // Any value other than objectBoundingBox, even an unknown one, selects user space.
            grad->gradientUnits = is(value, "objectBoundingBox") ? OBJECT_SPACE : USER_SPACE;
        } else if (is(name, "gradientTransform")) {
            parseTransform(grad->xform, value);
        } else if (is(name, "cx") || is(name, "x1")) {
            // Linear and radial gradients share the slots: x1 or cx, y1 or cy, x2 or r, y2 or fx,
            // and then fy. The values stay raw with their units, since what a percentage refers to
            // depends on gradientUnits, which may come later.
            grad->geometry[0] = parseCoordinateRaw(value);
        } else if (is(name, "cy") || is(name, "y1")) {
            grad->geometry[1] = parseCoordinateRaw(value);
        } else if (is(name, "r") || is(name, "x2")) {
            grad->geometry[2] = parseCoordinateRaw(value);
        } else if (is(name, "fx") || is(name, "y2")) {
            grad->geometry[3] = parseCoordinateRaw(value);
        } else if (is(name, "fy")) {
            grad->geometry[4] = parseCoordinateRaw(value);
        } else if (is(name, "spreadMethod")) {
            // An unknown word leaves the spread as it was, which is pad unless set before.
            if (is(value, "pad"))
                grad->spread = NSVG_SPREAD_PAD;
            else if (is(value, "reflect"))
                grad->spread = NSVG_SPREAD_REFLECT;
            else if (is(value, "repeat"))
                grad->spread = NSVG_SPREAD_REPEAT;
        } else if (is(name, "xlink:href")) {
            // The value is "#id"; an empty value names nothing.
            if (value[0])
                copyText(grad->href, ID_SIZE, value + 1, ID_SIZE - 2);
        }
    }
    try {
        // The definition must be in the list before its stop elements arrive, because
        // parseGradientStop adds to the last entry.
        p->gradients.push_back(std::move(definition));
    } catch (const std::bad_alloc&) {
        // The definition is dropped.
    }
}

void parseGradientStop(NSVGparseState* p, const char** attr) {
    NSVGstyleFrame* frame = getAttr(p);
    // A stop pushes no frame of its own, so the previous stop's values are still in this one;
    // without the reset a stop lacking an attribute would take them over.
    frame->gradientStopOffset = 0.0f;
    frame->gradientStopColor = 0;
    frame->gradientStopOpacity = 1.0f;
    parseAttribs(p, attr);
    // A stop before any gradient has nowhere to go and is ignored.
    if (p->gradients.empty())
        return;
    // The pointer is good only until the gradients list grows, so it is not kept beyond this call.
    NSVGgradientDefinition* grad = &p->gradients.back();
    // Sorted by offset (stably) before first use.
    frame = getAttr(p);
    // The stop's opacity is packed into the top byte of its colour here.
    const RampStop stop{withAlpha(frame->gradientStopColor, frame->gradientStopOpacity), frame->gradientStopOffset};
    try {
        grad->stops.push_back(stop);
    } catch (const std::bad_alloc&) {
        // The stop is dropped; the definition keeps its previous stops.
    }
}

const char* viewBoxNumber(const char* s, float* out) {
    // Spaces, commas and percent signs all count as separators, so "0,0 24 24" and "0 0 24 24"
    // read alike.
    while (*s && (isspace(*s) || *s == ',' || *s == '%'))
        ++s;
    // Null tells parseSVG to stop reading; the target keeps its earlier value.
    if (!isNumberStart(*s))
        return nullptr;
    double v = 0;
    s = parseNumber(s, &v);
    *out = float(v);
    return s;
}

void parseSVG(NSVGparseState* p, const char** attr) {
    for (int i = 0; attr[i]; i += 2) {
        const char* name = attr[i];
        const char* value = attr[i + 1];
        if (parseAttr(p, name, value))
            continue;
        if (is(name, "width")) {
            // Origin and reference length are zero because the document's own size is what is
            // being read.
            p->document->width = parseCoordinate(p, value, 0.0f, 0.0f);
        } else if (is(name, "height")) {
            p->document->height = parseCoordinate(p, value, 0.0f, 0.0f);
        } else if (is(name, "viewBox")) {
            float* targets[4] = {&p->viewMinx, &p->viewMiny, &p->viewWidth, &p->viewHeight};
            const char* s = value;
            // Numbers fill the targets in order until one is missing: "0 0 100" sets the first
            // three and leaves viewHeight unchanged.
            for (float* target : targets) {
                s = viewBoxNumber(s, target);
                if (!s)
                    break;
            }
        } else if (is(name, "preserveAspectRatio")) {
            // The word none decides alone; the alignments on x and y are then left as they were.
            if (std::strstr(value, "none")) {
                p->alignType = ALIGN_NONE;
            } else {
                // Each part is looked for separately: "xMidYMax slice" gives mid on x, max on y
                // and slice. An axis that is not named keeps its earlier alignment.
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
                // Meet is used whenever slice is absent, so it need not be written.
                p->alignType = std::strstr(value, "slice") ? ALIGN_SLICE : ALIGN_MEET;
            }
        }
    }
}

}  // namespace

bool startElement(void* ud, const char* el, const char** attr) {
    auto* p = static_cast<NSVGparseState*>(ud);
    if (is(el, "g")) {
        // Nesting deeper than the stacks ends the parse with what was read so far.
        if (!roomForGroup(p))
            return false;
        // The order matters: the new frame keeps the group's attributes from its siblings, and
        // they must be read before pushGroup copies the id and transforms out of the frame.
        pushAttr(p);
        parseAttribs(p, attr);
        pushGroup(p, false);
    } else if (is(el, "clipPath") || is(el, "mask")) {
        if (p->clipFlag) {
            // A definition inside another adds no name of its own. It is only counted, so that its
            // end tag does not close the outer one.
            ++p->ignoredClipDepth;
            return true;
        }
        if (!roomForGroup(p))
            return false;
        pushAttr(p);
        parseAttribs(p, attr);
        pushGroup(p, true);
        p->clipFlag = true;
        // Kept apart from the frames, because elements inside the definition have frames and ids
        // of their own; addShape copies this name into each shape.
        std::memcpy(p->clipId, getAttr(p)->id, ID_SIZE);
    } else if (is(el, "path")) {
        pushAttr(p);
        parsePathElement(p, attr);
        popAttr(p);
    } else if (is(el, "rect") || is(el, "circle") || is(el, "ellipse") || is(el, "line") ||
               is(el, "polyline") || is(el, "polygon") || is(el, "use")) {
        // The frame lives for this one element, so its style does not reach the next.
        pushAttr(p);
        if (is(el, "rect"))
            parseRect(p, attr);
        else if (is(el, "circle"))
            parseCircle(p, attr);
        else if (is(el, "ellipse"))
            parseEllipse(p, attr);
        else if (is(el, "line"))
            parseLine(p, attr);
        else if (is(el, "polyline"))
            parsePolyElement(p, attr, false);
        else if (is(el, "polygon"))
            parsePolyElement(p, attr, true);
        else
            parseUse(p, attr);
        popAttr(p);
    } else if (is(el, "linearGradient")) {
        // Gradients push no frame and no group; their stops find them through the end of the
        // gradients list.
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
    // A document past its limits ends the parse.
    return !p->document->pastLimits;
}

void endElement(void* ud, const char* el) {
    auto* p = static_cast<NSVGparseState*>(ud);
    if (is(el, "g")) {
        // An unclosed clip definition on top is left to its own end tag.
        if (p->groupTop >= 0 && !p->groupStack[p->groupTop].isClip)
            popGroup(p);
    } else if (is(el, "clipPath") || is(el, "mask")) {
        // Mirrors startElement: ignored inner definitions are counted off before the outer one can
        // close.
        if (p->ignoredClipDepth > 0) {
            --p->ignoredClipDepth;
            return;
        }
        if (!p->clipFlag)
            return;
        // Close the definition together with any group left open inside it.
        while (p->groupTop >= 0) {
            // Read before popGroup moves the top; afterwards the index would point at the parent
            // entry.
            const bool wasClip = p->groupStack[p->groupTop].isClip;
            popGroup(p);
            if (wasClip)
                break;
        }
        // Cleared only after the groups are closed; shapes that follow are no longer marked as
        // part of the clip.
        p->clipFlag = false;
        p->clipId[0] = 0;
    } else if (is(el, "defs")) {
        p->defsFlag = false;
    }
}

void content(void* ud, const char* s) {
    auto* p = static_cast<NSVGparseState*>(ud);
    if (p->styleFlag)
        parseStyleSheet(p, s);
}

}  // namespace pemlark::svg
