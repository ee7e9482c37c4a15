/*
 * Stores the drawings of an animation layer, finds them by frame and expands their content into a
 * flat list of layers. Drawings and layers refer to each other by id, so most functions take the
 * clip to resolve ids and must decide what an unresolved one means. The frame lookups rely on ids
 * in time order with ranges that do not overlap: the binary search halves on that order, and the
 * linear walks stop early because of it. The modification date is gathered over the flattened
 * content.
 */
#include "engine/model/values/AnimationDrawing.hpp"

#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "platform/json/Codec.hpp"
#include "platform/json/Date+Json.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace pemlark {

AnimationDrawing::AnimationDrawing(GUID id, std::optional<GUID> layerId_, int64_t start_, int64_t end_)
    : layerId(std::move(layerId_)), start(start_), end(end_), lastModifiedDate(Date{0}), mId(std::move(id)) {}

void AnimationDrawing::modified() { lastModifiedDate = Date::now(); }

// Sets both directions of the link, the layer's drawingId and this list, which have to agree.
void AnimationDrawing::add(BaseLayer& layer) {
    layer.drawingId = mId;
    layers.push_back(layer.id());
    modified();
}

bool AnimationDrawing::isEmpty(const AnimationClip& clip) const {
    // An empty list passes, as all_of is true over nothing. An id the clip cannot resolve counts
    // as content and makes the result false.
    return std::all_of(layers.begin(), layers.end(), [&](const GUID& id) {
        const auto layer = clip.layers[id];
        return layer && layer->type() == LayerType::placeholder;
    });
}

bool AnimationDrawing::containsMultipleDrawingLayers(const AnimationClip& clip) const {
    // Several top-level layers settle it by count alone. A single one counts only if it is a group
    // with at least one child.
    if (layers.size() != 1) return layers.size() > 1;
    const auto layer = clip.layers[layers.front()];
    const auto* group = dynamic_cast<const GroupLayer*>(layer.get());
    return group && !group->children.empty();
}

Date AnimationDrawing::calculateLastModifiedDate(const AnimationClip& clip) const {
    Date latest = lastModifiedDate;
    // Passing false keeps hidden groups in, so edits inside them count too. Effects are not part
    // of the flattened list and are visited separately below.
    for (const GUID& id : flatten(layers, clip, false)) {
        const auto layer = clip.layers[id];
        if (!layer) continue;
        Date date = layer->getLastModifiedDateForThumbnail(clip);
        if (layer->effects)
            for (const GUID& effectId : *layer->effects)
                if (const auto effect = clip.layers[effectId])
                    date = std::max(date, effect->getLastModifiedDateForThumbnail(clip));
        latest = std::max(latest, date);
    }
    return latest;
}

json::Value AnimationDrawing::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(CURRENT_VERSION));
    o.set("id", mId.toJson());
    o.set("l", layerId ? layerId->toJson() : json::Value());
    o.set("s", json::Value(start));
    o.set("e", json::Value(end));
    o.set("ly", json::encode(layers));
    o.set("lMD", json::encode(lastModifiedDate));
    return o;
}

Result<std::shared_ptr<AnimationDrawing>> AnimationDrawing::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("AnimationDrawing: expected an object");
    auto version = json::field<int64_t>(value, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    auto id = json::field<GUID>(value, "id");
    if (!id) return id.error();
    std::optional<GUID> layerId;
    // Version 1 records are read without "l", and layerId stays empty.
    if (*version >= 2) {
        auto l = json::field<std::optional<GUID>>(value, "l");
        if (!l) return l.error();
        layerId = std::move(*l);
    }
    auto s = json::field<int64_t>(value, "s");
    if (!s) return s.error();
    auto e = json::field<int64_t>(value, "e");
    if (!e) return e.error();
    for (const int64_t frame : {*s, *e})
        if (frame < -MAX_FRAME || frame > MAX_FRAME)
            return Error::invalid("AnimationDrawing: frame " + std::to_string(frame) + " out of range");
    auto ly = json::field<std::vector<GUID>>(value, "ly");
    if (!ly) return ly.error();
    auto drawing = std::make_shared<AnimationDrawing>(std::move(*id), std::move(layerId), *s, *e);
    // Assigned directly, because add would need the layer objects and would stamp the current
    // date.
    drawing->layers = std::move(*ly);
    // Older records keep the 1970 date set by the constructor.
    if (*version >= 3) {
        auto date = json::field<Date>(value, "lMD");
        if (!date) return date.error();
        drawing->lastModifiedDate = *date;
    }
    return drawing;
}

// With drawings at 1-3, 6-8 and 10-12, frame 4 tries 6-8, then 1-3, and ends with lo = 1, giving
// (1, true). Frame 20 moves lo to 3 and gives (3, true).
DrawingIndex binarySearchIndexOfFrameIn(std::span<const GUID> drawings, int64_t frame, const AnimationClip& clip) {
    const int64_t n = static_cast<int64_t>(drawings.size());
    if (n == 0) return {0, true};
    int64_t lo = 0, hi = n;
    while (lo < hi) {
        const int64_t mid = (lo + hi - 1) / 2;
        const auto d = clip.getDrawing(drawings[static_cast<size_t>(mid)]);
        if (!d) return {0, true};
        if (d->start <= frame && frame <= d->end) return {mid, false};
        // The frame is not inside this drawing, so an end at or past it means the drawing starts
        // later and the search goes left.
        if (d->end >= frame) hi = mid;
        else lo = mid + 1;
    }
    if (lo < n) {
        const auto d = clip.getDrawing(drawings[static_cast<size_t>(lo)]);
        if (d && frame < d->start) return {lo, true};
    }
    return {n, true};
}

// Goes by position in the list, not by frames; null when the id is absent or last.
std::shared_ptr<AnimationDrawing> findDrawingAfter(std::span<const GUID> drawings, const GUID& drawing,
                                                   const AnimationClip& clip) {
    auto it = std::find(drawings.begin(), drawings.end(), drawing);
    if (it == drawings.end() || it + 1 == drawings.end()) return nullptr;
    return clip.getDrawing(*(it + 1));
}

std::shared_ptr<AnimationDrawing> findDrawingAfter(std::span<const GUID> drawings, int64_t frame,
                                                   const AnimationClip& clip) {
    for (const GUID& id : drawings)
        if (auto d = clip.getDrawing(id); d && d->start > frame) return d;
    return nullptr;
}

// Compares starts only: it finds the first drawing starting at or after the frame and returns its
// neighbour before it. With 1-3, 6-8 and 10-12, frame 6 gives 1-3, frame 1 gives null, and frame
// 20, which no start reaches, gives the last drawing.
std::shared_ptr<AnimationDrawing> findDrawingBeforeDrawingOnFrame(std::span<const GUID> drawings, int64_t frame,
                                                                  const AnimationClip& clip) {
    for (size_t i = 0; i < drawings.size(); ++i) {
        const auto d = clip.getDrawing(drawings[i]);
        if (!d || d->start < frame) continue;
        if (i == 0) return nullptr;
        return clip.getDrawing(drawings[i - 1]);
    }
    if (drawings.empty()) return nullptr;
    return clip.getDrawing(drawings.back());
}

std::optional<int64_t> findIndexOfDrawingAt(std::span<const GUID> drawings, int64_t frame, const AnimationClip& clip) {
    for (size_t i = 0; i < drawings.size(); ++i) {
        const auto d = clip.getDrawing(drawings[i]);
        if (!d) continue;
        // Later drawings start later still, so the frame lies in a gap. This early exit needs
        // ascending order.
        if (frame < d->start) return std::nullopt;
        if (frame <= d->end) return static_cast<int64_t>(i);
    }
    return std::nullopt;
}

std::shared_ptr<AnimationDrawing> findDrawingAt(std::span<const GUID> drawings, int64_t frame,
                                                const AnimationClip& clip) {
    const auto i = findIndexOfDrawingAt(drawings, frame, clip);
    return i ? clip.getDrawing(drawings[static_cast<size_t>(*i)]) : nullptr;
}

void removeLoopedOnionSkinFramesIfNonLoopedEquivalentExists(std::vector<std::optional<DrawingIdAndFrameNumber>>& s) {
    std::vector<std::optional<DrawingIdAndFrameNumber>> w = s;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!s[i] || !s[i]->isLooped) continue;
        // Only frame numbers are compared, not drawing ids. Looped and plain entries on frame 5
        // leave the plain one; two looped entries on frame 5 both stay. Plain entries are never
        // emptied, so the order of the passes does not matter.
        for (size_t j = 0; j < s.size(); ++j)
            if (j != i && w[j] && !w[j]->isLooped && w[j]->frameNumber == s[i]->frameNumber) w[i].reset();
    }
    s = std::move(w);
}

std::vector<GUID> flatten(const std::vector<GUID>& layers, const AnimationClip& clip, bool ignoreHiddenGroups) {
    if (layers.empty()) return layers;
    const bool anyGroup = std::any_of(layers.begin(), layers.end(), [&](const GUID& id) {
        const auto l = clip.layers[id];
        return l && l->type() == LayerType::group;
    });
    // Without groups the list comes back untouched, including ids the clip cannot resolve, which
    // the walk below drops. Callers must still check each id.
    if (!anyGroup) return layers;
    std::vector<GUID> out;
    // Groups already expanded: a group that contains itself, directly or through another group,
    // is expanded and listed once.
    std::unordered_set<GUID> seen;
    // The flag marks a group whose children are already stacked. Pushing in reverse makes items
    // pop in list order, and a group follows its children: A, G holding B and C, D becomes A, B,
    // C, G, D.
    std::vector<std::pair<GUID, bool>> stack;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) stack.emplace_back(*it, false);
    while (!stack.empty()) {
        // Moved into locals before the pop, since the pushes below may reallocate the stack.
        auto [id, expanded] = std::move(stack.back());
        stack.pop_back();
        const auto layer = clip.layers[id];
        if (!layer) continue;
        const auto* group = layer->type() == LayerType::group ? dynamic_cast<const GroupLayer*>(layer.get()) : nullptr;
        if (group && !expanded) {
            if (!seen.insert(id).second) continue;
            // Skips the whole subtree, the hidden group's own id included.
            if (ignoreHiddenGroups && !group->visible) continue;
            stack.emplace_back(id, true);
            for (auto c = group->children.rbegin(); c != group->children.rend(); ++c) stack.emplace_back(*c, false);
            continue;
        }
        out.push_back(id);
    }
    return out;
}

}  // namespace pemlark
