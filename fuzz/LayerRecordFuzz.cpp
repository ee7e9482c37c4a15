// libFuzzer target: the records of the animation model read from JSON text: a layer of any kind
// with its keyframes, keyframe data alone, a drawing and a transform hierarchy. What reads
// writes text that reads back to the same text, every channel read answers a value at any
// frame without reading outside its arrays, a symbol shows a clip frame at any frame and a group
// replays its children from frame 1.
#include "fuzz/FuzzSupport.hpp"
#include "fuzz/GroupFuzzSupport.hpp"
#include "fuzz/KeyframeFuzzSupport.hpp"
#include "fuzz/SymbolFuzzSupport.hpp"

#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/values/TransformHierarchy.hpp"
#include "platform/json/Json.hpp"

#include <string_view>

using namespace pemlark;

namespace {

constexpr const char* NAME = "layer_record";

void evaluate(const KeyframeData& data) { fuzz::evaluateChannels(data, NAME); }

template <class Read, class Write>
void roundTrip(const json::Value& value, Read read, Write write, const char* what) {
    auto decoded = read(value);
    if (!decoded) return;
    const std::string text = write(*decoded).dump();
    auto again = read(*json::parse(text));
    fuzz::require(again.ok(), NAME, what);
    fuzz::require(write(*again).dump() == text, NAME, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    if (auto layer = AnyLayer::fromJson(*value)) {
        if (layer->layer()->keyframes) evaluate(*layer->layer()->keyframes);
        fuzz::evaluateSymbol(*layer->layer(), NAME);
        fuzz::evaluateGroup(layer->layer(), NAME);
    }
    if (auto keyframes = KeyframeData::fromJson(*value)) evaluate(*keyframes);
    roundTrip(*value, [](const json::Value& v) { return AnyLayer::fromJson(v); },
              [](const AnyLayer& l) { return l.toJson(); }, "layer record round trip");
    roundTrip(*value, [](const json::Value& v) { return KeyframeData::fromJson(v); },
              [](const KeyframeData& k) { return k.toJson(); }, "keyframe data round trip");
    roundTrip(*value, [](const json::Value& v) { return AnimationDrawing::fromJson(v); },
              [](const std::shared_ptr<AnimationDrawing>& d) { return d->toJson(); }, "drawing round trip");
    if (auto h = transformHierarchyFromJson(*value)) {
        (void)h->flattenTopDown();
        (void)debugDescription(*h);
        for (const GUID& r : h->roots) (void)h->getAllChildren(r);
        h->updateRootsFromChildren();
    }
    return 0;
}
