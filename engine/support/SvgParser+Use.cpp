// SVG parser: replacing use placeholders by copies of their targets.
#include "engine/support/SvgParser+Private.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

namespace pemlark::svg {

namespace {

// A shape's place in the document's shape list: a sequence of numbers, each written as four
// big-endian bytes so that comparing the texts compares the sequences. Copies replacing a
// placeholder at key K take K + {0}, K + {1}, …, so comparing keys compares list positions
// however often copies are inserted. Short keys stay within the string's own storage.
using ListKey = std::string;

ListKey extended(ListKey key, uint32_t n) {
    const char bytes[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    key.append(bytes, 4);
    return key;
}

struct Chain {
    NSVGshape* first = nullptr;
    NSVGshape* last = nullptr;
    void append(NSVGshape* shape) {
        shape->next = nullptr;
        if (last)
            last->next = shape;
        else
            first = shape;
        last = shape;
    }
};

struct GroupChain {
    NSVGgroup* first = nullptr;
    NSVGgroup* last = nullptr;
    void append(NSVGgroup* group) {
        group->next = nullptr;
        if (last)
            last->next = group;
        else
            first = group;
        last = group;
    }
};

// The copy's paints are copied as they are: gradients are not resolved yet.
ShapePtr copyShape(const NSVGshape* source) {
    ShapePtr shape = makeShape();
    if (!shape)
        return nullptr;
    *shape = *source;
    shape->next = nullptr;
    shape->groupChildNode = nullptr;
    shape->paths = nullptr;
    NSVGpath* tail = nullptr;
    for (const NSVGpath* path = source->paths; path; path = path->next) {
        NSVGpath* copy = copyPath(path).release();
        if (!copy)
            continue;
        if (tail)
            tail->next = copy;
        else
            shape->paths = copy;
        tail = copy;
    }
    return shape;
}

GroupPtr copyGroupHeader(const NSVGgroup* source) {
    GroupPtr group = makeGroup();
    if (!group)
        return nullptr;
    std::memcpy(group->id, source->id, ID_SIZE);
    std::memcpy(group->xform, source->xform, sizeof(group->xform));
    std::memcpy(group->localXform, source->localXform, sizeof(group->localXform));
    group->isClipPath = source->isClipPath;
    return group;
}

NSVGgroupChildNode* appendChild(NSVGgroup* parent, signed char type, void* child) {
    NSVGgroupChildNode* node = makeChildNode().release();
    if (!node)
        return nullptr;
    node->type = type;
    if (type == NSVG_CHILD_SHAPE)
        node->shape = static_cast<NSVGshape*>(child);
    else
        node->group = static_cast<NSVGgroup*>(child);
    node->parentGroup = parent;
    if (parent->childrenTail)
        parent->childrenTail->next = node;
    else
        parent->children = node;
    parent->childrenTail = node;
    return node;
}

// Maps a copy's points through m and appends m to its transform.
void transformShape(NSVGshape* shape, const float* m) {
    for (NSVGpath* path = shape->paths; path; path = path->next) {
        for (int32_t i = 0; i < path->npts; ++i) {
            float* pt = &path->pts[i * 2];
            xformPoint(&pt[0], &pt[1], pt[0], pt[1], m);
        }
        pathBounds(path->bounds, path->pts, path->npts);
    }
    updateShapeBounds(shape);
    xformMultiply(shape->xform, m);
    const float scale = getAverageScale(m);
    shape->strokeWidth *= scale;
    shape->strokeDashOffset *= scale;
    for (int i = 0; i < shape->strokeDashCount && i < MAX_DASHES; ++i)
        shape->strokeDashArray[i] *= scale;
}

// The clip data of the use element goes to copies that have none of their own.
void inheritClip(NSVGshape* copy, const NSVGshape* use) {
    if ((use->flags & NSVG_FLAGS_CLIP_REFERENCE) && !copy->clipPathHref[0]) {
        std::memcpy(copy->clipPathHref, use->clipPathHref, ID_SIZE);
        copy->flags |= NSVG_FLAGS_CLIP_REFERENCE;
    }
    if ((use->flags & NSVG_FLAGS_CLIP_DEFINITION) && !copy->clipPathDefinitionId[0]) {
        std::memcpy(copy->clipPathDefinitionId, use->clipPathDefinitionId, ID_SIZE);
        copy->flags |= NSVG_FLAGS_CLIP_DEFINITION;
    }
}

void inheritPaint(NSVGpaint& paint, char* gradient, const NSVGpaint& usePaint, const char* useGradient) {
    if (usePaint.type != PAINT_PENDING) {
        paint.type = usePaint.type;
        paint.color = usePaint.color;
    }
    if (useGradient[0]) {
        std::memcpy(gradient, useGradient, ID_SIZE);
        paint.type = usePaint.type;
    }
}

// M = inverse(A) followed by the use element's transform, A being the target's ancestors.
void placementTransform(float* m, const float* targetXform, const float* targetLocal,
                        const float* useXform) {
    float a[6], inverseA[6];
    xformInverse(a, targetLocal);
    xformMultiply(a, targetXform);
    xformInverse(inverseA, a);
    xformMultiply(inverseA, useXform);
    std::memcpy(m, inverseA, sizeof(inverseA));
}

size_t pointCount(const NSVGshape* shape) {
    size_t n = 0;
    for (const NSVGpath* path = shape->paths; path; path = path->next)
        n += path->npts;
    return n;
}

class UseResolver {
public:
    explicit UseResolver(NSVGparseState* p) : mP(p) {}

    void buildIndexes() {
        for (NSVGshape* s = mP->defShapes; s; s = s->next)
            if (s->id[0])
                mDefShapes.emplace(s->id, s);
        uint32_t position = 0;
        for (NSVGshape* s = mP->document->shapes; s; s = s->next, ++position)
            indexDocumentShape(s, extended(ListKey(), position));
        for (NSVGgroup* g = mP->defGroups; g; g = g->next)
            if (g->id[0])
                mDefGroups.emplace(g->id, g);
        for (NSVGgroup* g = mP->document->groups; g; g = g->next)
            if (g->id[0])
                mDocGroups.emplace(g->id, g);
    }

    // Replaces one placeholder by the copies of its target in chain. False when it stays: no
    // target, a cycle, a chain too deep, or the copy budget spent.
    bool resolve(NSVGshape* use, Chain& chain) {
        const std::string_view href = use->useHref;
        if (href.empty())
            return false;
        const int parentLineage = lineageOf(use);
        int depth = 0;
        for (int l = parentLineage; l >= 0; l = mLineages[size_t(l)].parent) {
            if (mLineages[size_t(l)].href == href)
                return false;  // a reference back to something this copy came from
            ++depth;
        }
        if (depth >= MAX_USE_CHAIN)
            return false;

        NSVGshape* targetShape = nullptr;
        NSVGgroup* targetGroup = nullptr;
        find(href, targetShape, targetGroup);
        if (targetShape == use || (!targetShape && !targetGroup))
            return false;
        size_t copiedShapes = 0, copiedPoints = 0;
        if (!affordable(targetShape, targetGroup, copiedShapes, copiedPoints))
            return false;
        // The copies take the placeholder's place in the document's list.
        const int64_t shapes = mP->documentShapes - 1 + int64_t(copiedShapes);
        const int64_t points = mP->documentPoints - int64_t(pointCount(use)) + int64_t(copiedPoints);
        if (passesLimits(mP, shapes, points))
            return false;

        mLineages.push_back({std::string(href), parentLineage});
        const int lineage = int(mLineages.size()) - 1;
        GroupChain groups;
        NSVGgroup* copiedGroup = nullptr;
        if (targetShape)
            copyShapeTarget(targetShape, use, lineage, chain);
        else
            copiedGroup = copyGroupTarget(targetGroup, use, lineage, chain, groups);
        if (targetShape ? !chain.first : !copiedGroup)
            return false;  // out of memory: the placeholder stays, still linked where it was

        // Indexes first (they may run out of memory), then the lists.
        const ListKey useKey = mKeys[use];
        uint32_t j = 0;
        for (NSVGshape* s = chain.first; s; s = s->next)
            indexDocumentShape(s, extended(useKey, j++));
        unindexDocumentShape(use);
        if (use->id[0])
            mReplaced.emplace(use->id, use);
        for (NSVGgroup* g = copiedGroup; g; g = g == copiedGroup ? groups.first : g->next)
            if (g->id[0])
                mDocGroups.emplace(g->id, g);

        if (copiedGroup) {
            if (use->groupChildNode) {
                use->groupChildNode->type = NSVG_CHILD_GROUP;
                use->groupChildNode->group = copiedGroup;
            }
            copiedGroup->next = groups.first;
            NSVGgroup* last = groups.last ? groups.last : copiedGroup;
            if (mP->groupsTail)
                mP->groupsTail->next = copiedGroup;
            else
                mP->document->groups = copiedGroup;
            mP->groupsTail = last;
        } else if (use->groupChildNode && chain.first) {
            use->groupChildNode->shape = chain.first;
            chain.first->groupChildNode = use->groupChildNode;
        }
        use->groupChildNode = nullptr;
        mP->documentShapes = shapes;
        mP->documentPoints = points;
        return true;
    }

    // The placeholder is freed: nothing may find it by its address any more.
    void forget(const NSVGshape* use) { mLineageOf.erase(use); }

private:
    struct Lineage {
        std::string href;  // owned: the placeholder it came from is freed
        int parent = -1;
    };

    int lineageOf(const NSVGshape* shape) const {
        auto found = mLineageOf.find(shape);
        return found == mLineageOf.end() ? -1 : found->second;
    }

    // Only shapes that can be found (they have an id) or that will be replaced (placeholders)
    // need their place in the list.
    void indexDocumentShape(NSVGshape* shape, ListKey key) {
        if (!shape->id[0] && !shape->isUseElement)
            return;
        if (shape->id[0])
            mDocShapes[shape->id].emplace(key, shape);
        mKeys[shape] = std::move(key);
    }

    void unindexDocumentShape(NSVGshape* shape) {
        auto key = mKeys.find(shape);
        if (key == mKeys.end())
            return;
        if (shape->id[0]) {
            auto byId = mDocShapes.find(shape->id);
            if (byId != mDocShapes.end())
                byId->second.erase(key->second);
        }
        mKeys.erase(key);
    }

    // First match among definition shapes, document shapes, replaced placeholders, definition
    // groups and document groups.
    void find(std::string_view id, NSVGshape*& shape, NSVGgroup*& group) const {
        if (auto f = mDefShapes.find(id); f != mDefShapes.end()) {
            shape = f->second;
            return;
        }
        if (auto f = mDocShapes.find(id); f != mDocShapes.end() && !f->second.empty()) {
            shape = f->second.begin()->second;
            return;
        }
        if (auto f = mReplaced.find(id); f != mReplaced.end()) {
            shape = f->second;
            return;
        }
        if (auto f = mDefGroups.find(id); f != mDefGroups.end()) {
            group = f->second;
            return;
        }
        if (auto f = mDocGroups.find(id); f != mDocGroups.end())
            group = f->second;
    }

    // Charges the copy against the budget, giving its shapes and points. When it does not fit,
    // the budget is spent: no later copy is made either, so no size of input can make these
    // checks repeat without end.
    bool affordable(const NSVGshape* shape, const NSVGgroup* group, size_t& shapes, size_t& points) {
        size_t objects = 0;
        shapes = 0;
        points = 0;
        auto add = [&](size_t isShape, size_t pts) {
            objects += 1;
            shapes += isShape;
            points += pts;
            if (objects <= mObjectsLeft && points <= mPointsLeft)
                return true;
            mObjectsLeft = 0;
            mPointsLeft = 0;
            return false;
        };
        if (shape) {
            if (!add(1, pointCount(shape)))
                return false;
        } else {
            std::vector<const NSVGgroup*> pending{group};
            while (!pending.empty()) {
                const NSVGgroup* g = pending.back();
                pending.pop_back();
                if (!add(0, 0))
                    return false;
                for (const NSVGgroupChildNode* node = g->children; node; node = node->next) {
                    if (node->type == NSVG_CHILD_SHAPE && node->shape) {
                        if (!add(1, pointCount(node->shape)))
                            return false;
                    } else if (node->type == NSVG_CHILD_GROUP && node->group) {
                        pending.push_back(node->group);
                    }
                }
            }
        }
        mObjectsLeft -= objects;
        mPointsLeft -= points;
        return true;
    }

    void noteLineage(NSVGshape* copy, int lineage) {
        if (copy->isUseElement)
            mLineageOf[copy] = lineage;
    }

    void copyShapeTarget(const NSVGshape* target, const NSVGshape* use, int lineage, Chain& chain) {
        NSVGshape* copy = copyShape(target).release();
        if (!copy)
            return;
        float m[6];
        placementTransform(m, target->xform, target->localXform, use->xform);
        transformShape(copy, m);
        inheritClip(copy, use);
        inheritPaint(copy->fill, copy->fillGradient, use->fill, use->fillGradient);
        inheritPaint(copy->stroke, copy->strokeGradient, use->stroke, use->strokeGradient);
        chain.append(copy);
        noteLineage(copy, lineage);
    }

    // Deep-copies a group: its shapes form one chain in document order, its nested groups
    // another. Iterative, so deep copies cannot exhaust the stack.
    NSVGgroup* copyGroupTarget(const NSVGgroup* target, const NSVGshape* use, int lineage,
                               Chain& chain, GroupChain& groups) {
        NSVGgroup* root = copyGroupHeader(target).release();
        if (!root)
            return nullptr;
        float m[6];
        placementTransform(m, target->xform, target->localXform, use->xform);
        struct Frame {
            NSVGgroup* copy;
            const NSVGgroupChildNode* next;
        };
        std::vector<Frame> stack{{root, target->children}};
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (!top.next) {
                stack.pop_back();
                continue;
            }
            const NSVGgroupChildNode* node = top.next;
            top.next = node->next;
            NSVGgroup* parent = top.copy;
            if (node->type == NSVG_CHILD_SHAPE && node->shape) {
                NSVGshape* copy = copyShape(node->shape).release();
                if (!copy)
                    continue;
                transformShape(copy, m);
                inheritClip(copy, use);
                chain.append(copy);
                copy->groupChildNode = appendChild(parent, NSVG_CHILD_SHAPE, copy);
                noteLineage(copy, lineage);
            } else if (node->type == NSVG_CHILD_GROUP && node->group) {
                NSVGgroup* copy = copyGroupHeader(node->group).release();
                if (!copy)
                    continue;
                groups.append(copy);
                appendChild(parent, NSVG_CHILD_GROUP, copy);
                stack.push_back({copy, node->group->children});
            }
        }
        return root;
    }

    NSVGparseState* mP;
    std::unordered_map<std::string_view, NSVGshape*> mDefShapes;
    std::unordered_map<std::string_view, std::map<ListKey, NSVGshape*>> mDocShapes;
    std::unordered_map<const NSVGshape*, ListKey> mKeys;
    std::unordered_map<std::string_view, NSVGshape*> mReplaced;
    std::unordered_map<std::string_view, NSVGgroup*> mDefGroups;
    std::unordered_map<std::string_view, NSVGgroup*> mDocGroups;
    std::vector<Lineage> mLineages;
    std::unordered_map<const NSVGshape*, int> mLineageOf;
    size_t mObjectsLeft = USE_SHAPE_BUDGET;
    size_t mPointsLeft = USE_POINT_BUDGET;
};

void moveToReplaced(NSVGparseState* p, NSVGshape* use) {
    use->next = nullptr;
    if (p->replacedUsesTail)
        p->replacedUsesTail->next = use;
    else
        p->replacedUses = use;
    p->replacedUsesTail = use;
}

}  // namespace

void resolveUses(NSVGparseState* p) {
    NSVGdocument* doc = p->document.get();
    UseResolver resolver(p);
    try {
        resolver.buildIndexes();
    } catch (const std::bad_alloc&) {
        return;
    }
    NSVGshape* previous = nullptr;
    NSVGshape* current = doc->shapes;
    while (current) {
        if (!current->isUseElement) {
            previous = current;
            current = current->next;
            continue;
        }
        Chain chain;
        bool resolved = false;
        try {
            resolved = resolver.resolve(current, chain);
        } catch (const std::bad_alloc&) {
            // Out of memory while copying: the unlinked copies go, the rest stays as it is.
            deleteShapes(chain.first);
            return;
        }
        if (p->document->pastLimits)
            return;
        if (!resolved) {
            previous = current;
            current = current->next;
            continue;
        }
        NSVGshape* after = current->next;
        NSVGshape* replacement = chain.first ? chain.first : after;
        if (previous)
            previous->next = replacement;
        else
            doc->shapes = replacement;
        if (chain.last)
            chain.last->next = after;
        if (!after)
            p->shapesTail = chain.last ? chain.last : previous;
        // A replaced placeholder with an id may still be named by a later reference; one
        // without is done with.
        if (current->id[0]) {
            moveToReplaced(p, current);
        } else {
            resolver.forget(current);
            current->next = nullptr;
            deleteShapes(current);
        }
        // Copies that are placeholders themselves are resolved in turn.
        current = replacement;
    }
}

}  // namespace pemlark::svg
