/*
 * Reads and writes the position, rotation and scale of a layer through callbacks that keep hold of
 * no layer. makeTransformControl bundles them, and each call resolves the layer afresh from the
 * host and id, asks for the local frame, then either reads a channel or passes the change on to
 * applyTransformEdits. Reads end in findKeyframeValue and give 0 when the layer cannot be
 * resolved. The templates are instantiated at the end for a fixed list of kinds, which must grow
 * with any new kind.
 */
#include "engine/ui/properties/TransformControls.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/TransformEdits.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/properties/LayerPropertiesHost+Resolve.hpp"

#include <string>

namespace pemlark {
namespace {

// Each L gets its own six statics, built on the first call for that kind, and the pointers are
// never reassigned, so the returned references can be kept. A name other than the first five falls
// through to sY: a new channel needs its own test above the last return.
template <class L>
const KeyframePropertyRef& transformChannelRef(const char* name) {
    // One reference per kind and channel for the life of the process.
    static const KeyframePropertyRefPtr pos = transformPropertyRef<L>(KeyframeChannel::channel("pos"));
    static const KeyframePropertyRefPtr x = transformPropertyRef<L>(KeyframeChannel::channel("x"));
    static const KeyframePropertyRefPtr y = transformPropertyRef<L>(KeyframeChannel::channel("y"));
    static const KeyframePropertyRefPtr rot = transformPropertyRef<L>(KeyframeChannel::channel("rot"));
    static const KeyframePropertyRefPtr sX = transformPropertyRef<L>(KeyframeChannel::channel("sX"));
    static const KeyframePropertyRefPtr sY = transformPropertyRef<L>(KeyframeChannel::channel("sY"));
    // Copied into a string so that the tests compare text; == on the bare pointers would compare
    // addresses.
    const std::string n = name;
    if (n == "pos") return *pos;
    if (n == "x") return *x;
    if (n == "y") return *y;
    if (n == "rot") return *rot;
    if (n == "sX") return *sX;
    return *sY;
}

// A value that holds no float, a position for instance, reads as 0 instead of failing.
float transformFloatAt(const BaseLayer& layer, const KeyframePropertyRef& property, int64_t frame) {
    const KeyframeSingleValue v = findKeyframeValue(layer, property, frame);
    const float* f = v.as<float>();
    return f ? *f : 0.0f;
}

// Whether X and Y are keyed on channels of their own.
bool transformPositionIsSplit(const BaseLayer& layer) {
    // The keyframes pointer may be null, so it is tested before use. One entry is enough: with x
    // alone present, y is read from its own channel too.
    if (!layer.keyframes || layer.keyframes->data.empty()) return false;
    return layer.keyframes->get(KeyframeChannel::channel("x")) || layer.keyframes->get(KeyframeChannel::channel("y"));
}

// Both axes choose their source by the same test, so X and Y cannot come from a mix of pos and
// split channels at one moment.
template <class L>
float transformPositionComponent(const WeakLayerPropertiesHost& host, const GUID& layerId, const LocalFrameProvider& localFrame,
                        bool isX) {
    const ResolvedLayer<L> r = resolveLayer<L>(host, layerId);
    if (!r) return 0;
    // Asked for only once the layer is resolved, and once per read, so the value belongs to a
    // single frame.
    const int64_t frame = localFrame();
    if (transformPositionIsSplit(*r.layer)) return transformFloatAt(*r.layer, transformChannelRef<L>(isX ? "x" : "y"), frame);
    const std::optional<PathControlPoint> p = getTweenedPositionValue(r.layer.get(), transformChannelRef<L>("pos"), frame);
    if (!p) return 0;
    return isX ? p->position.x : p->position.y;
}

}  // namespace

// A value of another type gives a default point, not none, so callers can take none to mean a null
// layer. A missing frame is read as frame 0.
std::optional<PathControlPoint> getTweenedPositionValue(const BaseLayer* layer, const KeyframePropertyRef& property,
                                                        std::optional<int64_t> localFrame) {
    if (!layer) return std::nullopt;
    const KeyframeSingleValue v = findKeyframeValue(*layer, property, localFrame.value_or(0));
    if (const PathControlPoint* p = v.as<PathControlPoint>()) return *p;
    return PathControlPoint{};
}

template <class L>
float currentTransformX(const WeakLayerPropertiesHost& host, const GUID& layerId, const LocalFrameProvider& localFrame) {
    return transformPositionComponent<L>(host, layerId, localFrame, true);
}

template <class L>
float currentTransformY(const WeakLayerPropertiesHost& host, const GUID& layerId, const LocalFrameProvider& localFrame) {
    return transformPositionComponent<L>(host, layerId, localFrame, false);
}

// The property should be a reference made for the same L, as makeTransformControl does; a channel
// that holds no float reads as 0.
template <class L>
float currentTransformChannelValue(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                   const KeyframePropertyRef& property, const LocalFrameProvider& localFrame) {
    const ResolvedLayer<L> r = resolveLayer<L>(host, layerId);
    return r ? transformFloatAt(*r.layer, property, localFrame()) : 0.0f;
}

// The frame is fetched at the moment of the edit, so the change lands where the panel stands then,
// not where it stood when the control was made.
template <class L>
void applyTransformChange(const WeakLayerPropertiesHost& host, const TransformChange& change, const GUID& layerId,
                          const LocalFrameProvider& localFrame) {
    const ResolvedLayer<L> r = resolveLayer<L>(host, layerId);
    if (!r) return;
    applyTransformEdits<L>(change, *r.layer, *r.editor, localFrame());
}

// The callbacks copy the weak host, the id and the frame provider, so they may outlive this call
// and its arguments.
template <class L>
TransformControl makeTransformControl(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                      const LocalFrameProvider& localFrame) {
    TransformControl c;
    c.id = GUID("transform_" + layerId.text());
    c.currentX = [host, layerId, localFrame] { return currentTransformX<L>(host, layerId, localFrame); };
    c.currentY = [host, layerId, localFrame] { return currentTransformY<L>(host, layerId, localFrame); };
    // Only the pointer of the name is captured, so pass string literals, which last as long as the
    // process.
    const auto channel = [host, layerId, localFrame](const char* name) {
        return [host, layerId, localFrame, name] {
            return currentTransformChannelValue<L>(host, layerId, transformChannelRef<L>(name), localFrame);
        };
    };
    c.currentRotation = channel("rot");
    c.currentScaleX = channel("sX");
    c.currentScaleY = channel("sY");
    c.onChange = [host, layerId, localFrame](const TransformChange& change) {
        applyTransformChange<L>(host, change, layerId, localFrame);
    };
    return c;
}

// The template bodies live in this source file, so other sources can link only against the kinds
// instantiated here. A function template added for outside use needs its line in the macro.
#define PEMLARK_TRANSFORM_CONTROLS(L)                                                                               \
    template float currentTransformX<L>(const WeakLayerPropertiesHost&, const GUID&, const LocalFrameProvider&);    \
    template float currentTransformY<L>(const WeakLayerPropertiesHost&, const GUID&, const LocalFrameProvider&);    \
    template float currentTransformChannelValue<L>(const WeakLayerPropertiesHost&, const GUID&,                     \
                                                   const KeyframePropertyRef&, const LocalFrameProvider&);          \
    template void applyTransformChange<L>(const WeakLayerPropertiesHost&, const TransformChange&, const GUID&,      \
                                          const LocalFrameProvider&);                                               \
    template TransformControl makeTransformControl<L>(const WeakLayerPropertiesHost&, const GUID&,                  \
                                                      const LocalFrameProvider&);
// A kind left out of this list still compiles where it is used and then fails at link time.
PEMLARK_TRANSFORM_CONTROLS(PixelLayer)
PEMLARK_TRANSFORM_CONTROLS(VectorLayer)
PEMLARK_TRANSFORM_CONTROLS(TextLayer)
PEMLARK_TRANSFORM_CONTROLS(PathLayer)
PEMLARK_TRANSFORM_CONTROLS(SymbolLayer)
PEMLARK_TRANSFORM_CONTROLS(GroupLayer)
PEMLARK_TRANSFORM_CONTROLS(CameraLayer)
PEMLARK_TRANSFORM_CONTROLS(TransformLayer)
#undef PEMLARK_TRANSFORM_CONTROLS

}  // namespace pemlark
