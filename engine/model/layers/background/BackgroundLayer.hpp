#pragma once
// The clip's background: a solid colour behind its content, over the clip's canvas rectangle or,
// when infinite, the whole render target. Its colour can be keyframed on the channel "co". Inside
// a symbol it is drawn only when marked for inclusion in symbols.
//
// Record keys after the base record: "v" 2, "co" (unless white in 8-bit components), "if", "iS".
// Version 1 records are of the older format. Updated and rendered on the thread of its render
// data set; no lock.
#include "engine/model/layers/KindLayer.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::background> {
    RGBColor color = RGBColor::white;  // the colour at the set's frame
};

class BackgroundLayer final : public KindLayer<LayerType::background> {
public:
    static constexpr int64_t CURRENT_VERSION = 2;

    // White, finite, left out of symbols, named by "layer.background.short".
    explicit BackgroundLayer(GUID id);

    // The colour of "co" at the context's local frame, else the rest colour.
    void update(LayerUpdateContext& context) override;
    // A clear of the whole target (infinite) or an opaque fill of the canvas rectangle; the
    // overrides are not used. Nothing when hidden, in selection-id passes, or inside a symbol
    // (also the surroundings of an edited symbol) unless included in symbols.
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override;
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;

    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    static DuplicationResult duplicate(const BackgroundLayer& original, const ClipDataProvider& clip);

    RGBColor color = RGBColor::white;  // the rest colour; keyframes on "co" override it per frame
    bool infinite = false;             // fill the whole render target
    bool includeInSymbols = false;     // drawn also inside symbols and around an edited symbol

private:
    // Records of version 1, read after the base record (BackgroundLayer+Legacy.cpp).
    Status decodeLegacy(const json::Value& object);
};

// Read-only queries of a layer's render data in a set, made with defaults on first access.
[[nodiscard]] RGBColor getBackgroundLayerColor(RenderDataSet& renderData, const GUID& layerId);

}  // namespace pemlark
