/*
 * Supplies just enough of a canvas engine to draw brush previews in tests: the renderer and
 * resource manager come from an existing brush fixture, and the remaining answers are fixed or
 * empty. Callers reach it through the CanvasEngine interface.
 */
#pragma once
// The canvas's engine over the brush fixture's manager and renderer, for the brush previews.
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/core/Preferences.hpp"
#include "platform/foundation/Date.hpp"
#include "tests/testkit/BrushTestSupport.hpp"

#include <memory>
#include <optional>

namespace pemlark::test {

class BrushPreviewEngine final : public CanvasEngine {
public:
    // The shared pointers are copied, so the engine keeps both objects alive itself and holds no
    // reference to the fixture.
    explicit BrushPreviewEngine(brush_test::BrushFixture& fx) : mManager(fx.manager), mRenderer(fx.renderer) {}
    [[nodiscard]] const std::shared_ptr<Renderer>& renderer() const override { return mRenderer; }
    [[nodiscard]] const std::shared_ptr<ResourceManager>& resourceManager() const override { return mManager; }
    [[nodiscard]] std::shared_ptr<Preferences> preferences() const override { return mPreferences; }
    // A constant date means the window never appears to have been resized.
    [[nodiscard]] Date lastWindowSizeChangeDate() const override { return Date{0}; }
    [[nodiscard]] std::optional<GizmoHandleImage> gizmoHandleImage(GizmoHandleImageKey) const override { return std::nullopt; }

private:
    std::shared_ptr<ResourceManager> mManager;
    std::shared_ptr<Renderer> mRenderer;
    // Each engine has its own preferences, so a change made through one does not reach another.
    std::shared_ptr<Preferences> mPreferences = std::make_shared<Preferences>();
};

}  // namespace pemlark::test
