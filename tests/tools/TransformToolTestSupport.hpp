#pragma once
// What the transform tool's tests share: the tool chosen on a layer of the open drawing, and the
// alert a change posts while alerts are off.
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include <functional>
#include <memory>
#include <string>

namespace pemlark::test {

// The alert the change posts while alerts are off (null when none).
inline std::shared_ptr<ui::AlertController> alertPostedBy(const std::function<void()>& change) {
    std::shared_ptr<ui::AlertController> asked;
    const auto remove = Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&](std::shared_ptr<ui::AlertController> a) { asked = a; });
    change();
    remove();
    return asked;
}

// The open drawing's "paint" layer selected in the timeline.
class TransformFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        state().selectedAnimationLayer = GUID("paint");
    }
    // The transform tool chosen on the layer.
    TransformTool& use(const GUID& layer) {
        chooseTool(ToolType::transform, layer);
        return ed().toolOf<TransformTool>(ToolType::transform);
    }
};

}  // namespace pemlark::test
