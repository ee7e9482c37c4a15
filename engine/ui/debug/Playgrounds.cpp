// The playgrounds by name.
#include "engine/ui/debug/Playgrounds.hpp"

#include "engine/ui/debug/CompositeGroupPerformancePlayground.hpp"
#include "engine/ui/debug/ConcurrencyPlayground.hpp"
#include "engine/ui/debug/EffectsRenderPlayground.hpp"
#include "engine/ui/debug/ScratchpadPlayground.hpp"
#include "engine/ui/debug/UIElementsPlayground.hpp"
#include "engine/ui/debug/UIGesturesPlayground.hpp"
#include "engine/ui/debug/VectorRenderPlayground.hpp"

namespace pemlark {

namespace {

// Maps a playground's name to a newly made view controller. A chain of comparisons picks the
// class, and the four kinds that have an engine member go through one template, which makes the
// object and then sets that member.
template <class P>
std::shared_ptr<ui::ViewController> withEngine(const std::shared_ptr<CanvasEngine>& engine) {
    auto playground = std::make_shared<P>();
    playground->engine = engine;
    return playground;
}

}  // namespace

// Names must match exactly, case included. The chain is separate from PLAYGROUND_NAMES, so a new
// playground needs an entry in both; a name listed without a branch here would give null.
std::shared_ptr<ui::ViewController> makePlayground(std::string_view name, const std::shared_ptr<CanvasEngine>& engine) {
    if (name == "vector") return withEngine<VectorRenderPlayground>(engine);
    if (name == "composite") return withEngine<CompositeGroupPerformancePlayground>(engine);
    if (name == "effects") return withEngine<EffectsRenderPlayground>(engine);
    if (name == "scratchpad") return withEngine<ScratchpadPlayground>(engine);
    // The remaining three are made without the engine, so the argument has no effect on them.
    if (name == "gestures") return std::make_shared<UIGesturesPlayground>();
    if (name == "elements") return std::make_shared<UIElementsPlayground>();
    if (name == "concurrency") return std::make_shared<ConcurrencyPlayground>();
    return nullptr;
}

}  // namespace pemlark
