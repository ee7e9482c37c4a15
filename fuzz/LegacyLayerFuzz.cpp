// libFuzzer target: layer records of the older per-layer format. The first byte picks the kind,
// the second one of the kind's older versions, which replaces the record's "v"; the rest is the
// JSON record. What reads is an ordinary layer: written in the current format it reads back to
// the same text, every channel answers a value at any frame, and a symbol shows a clip frame at
// any frame.
#include "fuzz/FuzzSupport.hpp"
#include "fuzz/KeyframeFuzzSupport.hpp"
#include "fuzz/SymbolFuzzSupport.hpp"

#include "engine/model/layers/BaseLayer.hpp"
#include "platform/json/Json.hpp"

#include <string_view>

using namespace pemlark;

namespace {

constexpr const char* NAME = "legacy_layer";

struct LegacyKind {
    LayerType type;
    int64_t olderVersions;  // 0 up to this, exclusive
};

// The kinds with a decoder of their older records, with the versions it reads.
constexpr LegacyKind KINDS[] = {
    {LayerType::vector, 3},    {LayerType::text, 5},     {LayerType::group, 2},  {LayerType::path, 2},
    {LayerType::camera, 2},    {LayerType::transform, 2}, {LayerType::audioClip, 2}, {LayerType::symbol, 2},
    {LayerType::pixel, 4},     {LayerType::background, 2},
};

void checkLayer(BaseLayer& layer) {
    if (layer.keyframes) fuzz::evaluateChannels(*layer.keyframes, NAME);
    fuzz::evaluateSymbol(layer, NAME);
}

void readOlderRecord(LayerType type, const json::Value& record) {
    auto layer = getLayerClass(type).decode(record);
    if (!layer) return;
    checkLayer(**layer);
    const std::string text = (*layer)->toJson().dump();
    auto again = getLayerClass(type).decode(*json::parse(text));
    fuzz::require(again.ok(), NAME, "a decoded older record does not read back in the current format");
    fuzz::require((*again)->toJson().dump() == text, NAME, "round trip differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input{data, size};
    const LegacyKind& kind = KINDS[input.byte() % std::size(KINDS)];
    const int64_t version = input.byte() % kind.olderVersions;
    const std::span<const std::byte> rest = input.rest();
    auto value = json::parse(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    if (!value) return 0;
    if (value->isObject()) value->set("v", json::Value(version));

    readOlderRecord(kind.type, *value);
    return 0;
}
