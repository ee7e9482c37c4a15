/*
 * Fills a path layer from an older record by reading one key after another, with all animated
 * properties sharing the layer's keyframe data. The path needs its own route, because a legacy
 * path is not a value type that a property can apply to a channel directly. Its keyframes are
 * first migrated to cubic handles, then become either channels for single points or one channel of
 * whole paths. Line join and cap are returned to the caller instead of being stored in the layer.
 */
#include "engine/model/legacy/LegacyLayerDecoding+Path.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/legacy/LegacyKeyframes.hpp"
#include "engine/model/legacy/LegacyLayerDecoding.hpp"
#include "engine/model/legacy/LegacyValues.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Writes target only after both steps succeed, and adds the key to a decode error so that the
// caller learns which style failed.
template <class T, class Decode>
Status readLegacyPathStyle(const json::Value& object, std::string_view key, Decode decode, T& target) {
    auto v = object.require(key);
    if (!v) return v.error();
    auto d = decode(**v);
    if (!d) return stored::withKey(d.error(), key);
    target = *d;
    return {};
}

// The frames and easings of the keyframes, the same for every channel built from them.
KeyframeChannelData legacyPathTimes(const std::vector<Keyframe<LegacyPath>>& keyframes) {
    KeyframeChannelData data;
    data.localFrames.reserve(keyframes.size());
    data.easingCurves.reserve(keyframes.size());
    for (const Keyframe<LegacyPath>& k : keyframes) {
        data.localFrames.push_back(k.frame);
        data.easingCurves.push_back(k.easing);
    }
    return data;
}

void applyLegacyPathProperty(TweenableProperty<LegacyPath>& property, Path& path,
                             std::optional<KeyframeData>& keyframes) {
    std::vector<Keyframe<LegacyPath>>& stored = property.keyframes;
    if (stored.empty()) return;
    // Must come before toPath is called or a channel is built: both copy the handles as they
    // stand, so a later migration would leave one-handle segments in them.
    for (Keyframe<LegacyPath>& k : stored) k.value.migrateControlPoints();
    path = stored.front().value.toPath();
    if (stored.size() == 1) return;
    if (!keyframes) keyframes.emplace();

    const LegacyPath& first = stored.front().value;
    // Channels for single points need point j in every keyframe. Point counts of 4, 4 and 5, or a
    // closed flag that differs, lead to whole paths instead.
    const bool sameTopology = std::all_of(stored.begin(), stored.end(), [&](const Keyframe<LegacyPath>& k) {
        return k.value.controlPoints.size() == first.controlPoints.size() && k.value.closed == first.closed;
    });
    const KeyframeChannelData times = legacyPathTimes(stored);
    if (!sameTopology) {
        std::vector<Path> paths;
        paths.reserve(stored.size());
        for (const Keyframe<LegacyPath>& k : stored) paths.push_back(k.value.toPath());
        KeyframeChannelData whole = times;
        whole.values = KeyframeValues{std::move(paths)};
        keyframes->set(KeyframeChannel::channel("lcp"), std::move(whole));
        return;
    }
    // Three keyframes of a four-point path give eight channels, two for each point, with three
    // entries in each. Paths without points give none.
    for (size_t j = 0; j < first.controlPoints.size(); ++j) {
        std::vector<PathControlPoint> points;
        std::vector<float> radii;
        points.reserve(stored.size());
        radii.reserve(stored.size());
        for (const Keyframe<LegacyPath>& k : stored) {
            const LegacyPathControlPoint& p = k.value.controlPoints[j];
            points.push_back({p.position, p.inControl.value_or(Float2{}), p.outControl.value_or(Float2{})});
            // Zero radii are kept here, unlike in toPath, since the channel needs one value for
            // each keyframe.
            radii.push_back(p.radius);
        }
        const auto index = static_cast<int64_t>(j);
        KeyframeChannelData pointChannel = times;
        pointChannel.values = KeyframeValues{std::move(points)};
        keyframes->set(KeyframeChannel::indexChannel2("cp", 0, index), std::move(pointChannel));
        KeyframeChannelData radiusChannel = times;
        radiusChannel.values = KeyframeValues{std::move(radii)};
        keyframes->set(KeyframeChannel::indexChannel2("cr", 0, index), std::move(radiusChannel));
    }
}

}  // namespace

Result<LegacyPathLayerStyles> decodeLegacyPathLayer(PathLayer& layer, const json::Value& o) {
    // One reference serves the whole record: the first property that needs a channel creates the
    // data if it is absent, and later ones add to it.
    std::optional<KeyframeData>& keyframes = layer.keyframes;
    PEMLARK_TRY(applyLegacyProperty(o, "op", layer.opacity, "op", keyframes));
    PEMLARK_TRY(readLegacyBlendMode(o, layer.blendMode));
    PEMLARK_TRY(applyLegacyTransform(o, layer.transform, keyframes));
    TweenableProperty<LegacyPath> storedPath;
    PEMLARK_TRY(stored::readRequired(o, "p", storedPath));
    applyLegacyPathProperty(storedPath, layer.path, keyframes);
    PEMLARK_TRY(applyLegacyProperty(o, "sC", layer.strokeColor, "sc", keyframes));
    PEMLARK_TRY(applyLegacyProperty(o, "sW", layer.strokeWidth, "sw", keyframes));
    PEMLARK_TRY(applyLegacyProperty(o, "fC", layer.fill, "fc", keyframes));
    LegacyPathLayerStyles styles;
    PEMLARK_TRY(readLegacyPathStyle(o, "jS", lineJoinStyleFromJson, styles.joinStyle));
    PEMLARK_TRY(readLegacyPathStyle(o, "cS", lineCapStyleFromJson, styles.capStyle));
    PEMLARK_TRY(readLegacyPathStyle(o, "sA", strokeAlignmentFromJson, layer.strokeAlignment));
    PEMLARK_TRY(applyLegacyProperty(o, "sT", layer.startTrim, "st", keyframes));
    PEMLARK_TRY(applyLegacyProperty(o, "eT", layer.endTrim, "et", keyframes));
    return styles;
}

}  // namespace pemlark
