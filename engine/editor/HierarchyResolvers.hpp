#pragma once
// The trees through which panels and picking list the layers of the animation editor's clip: the
// timeline's layers with their groups, the transform hierarchy, a drawing's layers, and what a tap
// can select at a frame. Each holds the editor weakly and lists nothing once it is gone. Main
// thread only.
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark {

class AnimationLayerVisualHierarchyResolver final : public Hierarchy {
public:
    explicit AnimationLayerVisualHierarchyResolver(std::weak_ptr<AnimationEditor> editor) : mEditor(std::move(editor)) {}
    [[nodiscard]] std::vector<GUID> getRootIds() const override;
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override;
    [[nodiscard]] bool isCollapsed(const GUID& id) const override;

private:
    std::weak_ptr<AnimationEditor> mEditor;
};

class AnimationLayerTransformHierarchyResolver final : public Hierarchy {
public:
    explicit AnimationLayerTransformHierarchyResolver(std::weak_ptr<AnimationEditor> editor) : mEditor(std::move(editor)) {}
    [[nodiscard]] std::vector<GUID> getRootIds() const override;
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override;
    [[nodiscard]] bool isCollapsed(const GUID&) const override { return false; }

private:
    std::weak_ptr<AnimationEditor> mEditor;
};

class DrawingLayerHierarchyResolver final : public Hierarchy {
public:
    DrawingLayerHierarchyResolver(std::weak_ptr<AnimationEditor> editor, std::shared_ptr<const AnimationDrawing> drawing)
        : mEditor(std::move(editor)), mVisual(mEditor), mDrawing(std::move(drawing)) {}
    [[nodiscard]] std::vector<GUID> getRootIds() const override;
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override { return mVisual.getChildren(id); }
    [[nodiscard]] bool isCollapsed(const GUID& id) const override { return mVisual.isCollapsed(id); }

private:
    std::weak_ptr<AnimationEditor> mEditor;
    AnimationLayerVisualHierarchyResolver mVisual;
    std::shared_ptr<const AnimationDrawing> mDrawing;
};

// What a tap can select at a frame: the given roots, and under each group its selectable members.
class SelectionHierarchyResolver final : public Hierarchy {
public:
    SelectionHierarchyResolver(std::weak_ptr<AnimationEditor> editor, int64_t frame, std::vector<GUID> roots)
        : mEditor(std::move(editor)), mFrame(frame), mRoots(std::move(roots)) {}
    [[nodiscard]] std::vector<GUID> getRootIds() const override;
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override;
    [[nodiscard]] bool isCollapsed(const GUID&) const override { return false; }

private:
    std::weak_ptr<AnimationEditor> mEditor;
    int64_t mFrame;
    std::vector<GUID> mRoots;
};

// The layers a tap can select among the ids: timeline layers give way to the content of
// their drawing at the frame, groups follow their members. Without the editor, the ids.
[[nodiscard]] std::vector<GUID> selectableLayers(const std::vector<GUID>& ids, int64_t frame,
                                                 const AnimationEditor* editor);

}  // namespace pemlark
