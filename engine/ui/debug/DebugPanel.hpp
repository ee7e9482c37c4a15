#pragma once
// The developer debug panel: a column of eleven tabs beside one tabbed inspector whose groups run
// stress tests, memory and history experiments, content generators and inspections against the
// open project of `editor`. Whoever opens it sets `editor` before the view loads (the groups are
// built then, once) and presents it modally. Labels are plain English; diagnostic lines go to
// standard output. Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/model/values/LayerType.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace pemlark {

namespace ui {
class Timer;
}
class AnimationEditor;
class TabbedInspectorView;
class TabbedViewController;
struct InspectorControlGroup;

// The tabs in column order; the raw value is both the title and the identifier's text.
enum class DebugTab : uint8_t {
    general,
    memory,
    contentGen,
    history,
    symbols,
    vector,
    bones,
    canvas,
    brush,
    testSetup,
    recovery,
};
[[nodiscard]] std::span<const DebugTab> allDebugTabs();
[[nodiscard]] std::string_view rawValue(DebugTab tab);
// The GUID whose text is the raw value.
[[nodiscard]] GUID debugTabId(DebugTab tab);

namespace debugactions {
// Writes text and a line feed to standard output and flushes it.
void printLine(std::string_view text);
// Uniform draws from the unseeded system source, both ends included.
[[nodiscard]] int64_t randomInt(int64_t lo, int64_t hi);
[[nodiscard]] float randomFloat(float lo, float hi);
}  // namespace debugactions

// A buffer the memory actions keep alive: its start and byte count (malloc'd; start is null for
// a failed or empty allocation).
struct DebugAllocation {
    std::byte* start = nullptr;
    size_t byteCount = 0;
};

class DebugViewController final : public ui::ViewController {
public:
    // The tab column's width; the inspector fills the rest.
    static constexpr double TAB_WIDTH = 178;
    static constexpr double PANEL_WIDTH = 1500, PANEL_HEIGHT = 1000;
    static constexpr float FACTOR_MAX = 1000;

    DebugViewController();
    ~DebugViewController() override;

    std::shared_ptr<TabbedViewController> tabbedViewController;
    std::shared_ptr<TabbedInspectorView> tabbedInspector;
    // Every effect kind, gaussianBlurEffect to strokeEffect: the "Effect Type" items.
    std::vector<LayerType> allEffectTypes;
    int64_t factor = 1;
    int64_t factor2 = 1;
    bool addRandomOffsets = true;
    bool addRandomControlPointOffsets = false;
    LayerType effectType = LayerType::gaussianBlurEffect;
    // Freed only by "Deallocate Debug Allocations"; left allocated when the panel goes.
    std::vector<DebugAllocation> memoryAllocations;
    std::weak_ptr<AnimationEditor> editor;

    // The tab's groups, built anew on each call.
    [[nodiscard]] std::vector<InspectorControlGroup> controlGroups(DebugTab tab);

    // The slider setters of "Factor" and "Factor 2": at least 1, truncated toward zero.
    [[nodiscard]] static int64_t clampedFactor(float value);

    // The hidden tap gesture's state; nothing creates it.
    class DebugViewControllerSecretActivationContext {
    public:
        std::shared_ptr<ui::Timer> timer;
        int64_t tapCounter = 0;
        std::weak_ptr<AnimationEditor> editor;
    };

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    [[nodiscard]] std::weak_ptr<DebugViewController> weakSelf();
    [[nodiscard]] std::vector<InspectorControlGroup> generalGroups();
    [[nodiscard]] std::vector<InspectorControlGroup> memoryGroups();
    [[nodiscard]] std::vector<InspectorControlGroup> contentGenGroups();
    [[nodiscard]] std::vector<InspectorControlGroup> historyGroups();
    [[nodiscard]] std::vector<InspectorControlGroup> symbolsGroups();
    [[nodiscard]] std::vector<InspectorControlGroup> vectorGroups();
    [[nodiscard]] std::vector<InspectorControlGroup> bonesGroups();
    [[nodiscard]] std::vector<InspectorControlGroup> canvasGroups();
    [[nodiscard]] std::vector<InspectorControlGroup> brushGroups();
    [[nodiscard]] std::vector<InspectorControlGroup> testSetupGroups();
    [[nodiscard]] std::vector<InspectorControlGroup> recoveryGroups();
};

}  // namespace pemlark
