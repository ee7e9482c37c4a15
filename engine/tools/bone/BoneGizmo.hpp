#pragma once
// The bones of the edited bone effect drawn over the canvas: a kite per bone (the animated pose
// while effects are rendered, else the bind pose), the selected bone in its own colour with its
// rotation limits and handles, and in binding mode the chosen and the bound layers highlighted.
// It draws through the canvas render queue only and has no hit test: the bone tool picks bones.
// Main thread only.
#include "engine/canvas/IGizmo.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/toolkit/popovers/SubjectMenus.hpp"
#include "engine/tools/Forward.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class AnimationEditor;
class Canvas;

class BoneGizmo final : public ui::View, public IGizmo {
public:
    static constexpr float LINE_WIDTH = 4;
    static constexpr float MAX_HALF_WIDTH = 40;  // screen points
    static constexpr float HANDLE_SIZE = 16;     // screen points

    struct Segment {
        Float2 start, end;
        bool operator==(const Segment&) const = default;
    };
    // The four lines of a bone from root r to tip t (canvas units): half width
    // min(0.06 |t - r|, maxHalfWidth), widest at the fraction 0.08 w / (0.06 |t - r|) from r.
    [[nodiscard]] static std::vector<Segment> kite(Float2 r, Float2 t, float maxHalfWidth);

    BoneGizmo();

    void setCanvas(std::weak_ptr<Canvas> canvas) { mCanvas = std::move(canvas); }
    void setEditor(std::weak_ptr<AnimationEditor> editor) { mEditor = std::move(editor); }
    void setDelegate(std::weak_ptr<BoneTool> delegate) { mDelegate = std::move(delegate); }
    void setBoneEffectId(std::optional<GUID> id) { mBoneEffectId = std::move(id); }
    [[nodiscard]] const std::optional<GUID>& boneEffectId() const { return mBoneEffectId; }

    // What a bone or binding menu of the tool stands for: the selected rig and its bones when it
    // opened; none without a rig.
    struct MenuSubject {
        std::optional<GUID> rig;
        std::vector<Bone> bones;
        bool operator==(const MenuSubject&) const = default;
        [[nodiscard]] static MenuSubject of(const BoneEffect* rig) {
            return rig ? MenuSubject{rig->id(), rig->bones} : MenuSubject{};
        }
    };
    // The tool's bone and binding menus, held to the rig they were opened on.
    [[nodiscard]] SubjectMenus<MenuSubject>& menus() { return mMenus; }
    // Taken off the canvas: the tool's menus close.
    void didMoveToSuperview() override;

    void refresh() override {}
    void render(RenderQueue& queue) override;
    // The lines of the bones and the handle sprites; skinning space to canvas units through
    // skinningToCanvas, screen points to canvas units by screenToCanvasLength.
    void renderBones(RenderQueue& queue, const BoneEffect::RenderData& data, const AffineTransform& skinningToCanvas,
                     float screenToCanvasLength, float screenToSkinningLength, int64_t selected,
                     bool onlyDrawSelected, RGBColor boneColor, RGBColor selectedColor);
    void renderLayerHighlight(RenderQueue& queue, const GUID& layerId, RGBColor color);

private:
    std::weak_ptr<Canvas> mCanvas;
    std::weak_ptr<AnimationEditor> mEditor;
    std::weak_ptr<BoneTool> mDelegate;
    std::optional<GUID> mBoneEffectId;
    SubjectMenus<MenuSubject> mMenus;
};

}  // namespace pemlark
