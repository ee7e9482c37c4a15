#pragma once
// The content layers of a drawing as the layers panel shows them: the drawing's layers in render
// order (the first at the bottom), a group's children below it. Without a fixed drawing it lists
// the drawing the Editor's delegate currently edits. Holds the Editor and the drawing weakly and
// lists nothing once they are gone. Main thread only.
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class VisualLayerHierarchyResolver final : public Hierarchy {
public:
    explicit VisualLayerHierarchyResolver(std::weak_ptr<Editor> editor, std::weak_ptr<AnimationDrawing> drawing = {})
        : mEditor(std::move(editor)), mDrawing(std::move(drawing)), mHasDrawing(!mDrawing.expired()) {}
    [[nodiscard]] std::vector<GUID> getRootIds() const override;
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override;
    [[nodiscard]] bool isCollapsed(const GUID& id) const override;

private:
    std::weak_ptr<Editor> mEditor;
    std::weak_ptr<AnimationDrawing> mDrawing;
    bool mHasDrawing;  // a fixed drawing was given (and may be gone since)
};

}  // namespace pemlark
