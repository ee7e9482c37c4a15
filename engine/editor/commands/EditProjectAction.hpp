#pragma once
// The undo record of a change of one project property (the project's thumbnail clip): the
// property, named for merging, with its value before and after. It is its own undo and redo
// record, never merges and owns nothing to dispose. Main thread.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"

#include <optional>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace pemlark {

class AnyProjectEditAction : public UndoableAction, public RedoableAction {
public:
    [[nodiscard]] int64_t type() const override { return static_cast<int64_t>(EditorActionType::editProject); }
    [[nodiscard]] std::string localizationKey() const override { return {}; }
    virtual void undo(Project& project) = 0;
    virtual void redo(Project& project) = 0;
};

// A writable property of the project: its name (the merge key) and its accessors.
template <class V>
struct ProjectProperty {
    std::string name;
    std::function<V(const Project&)> get;
    std::function<void(Project&, const V&)> set;
};

template <class V>
class EditProjectAction final : public AnyProjectEditAction {
public:
    EditProjectAction(ProjectProperty<V> property, V oldValue, V newValue)
        : property(std::move(property)), oldValue(std::move(oldValue)), newValue(std::move(newValue)) {}

    [[nodiscard]] MergeId mergeId() const override {
        return MergeId::custom(int64_t(std::hash<std::string>{}(property.name)));
    }
    void undo(Project& project) override { property.set(project, oldValue); }
    void redo(Project& project) override { property.set(project, newValue); }

    ProjectProperty<V> property;
    V oldValue;
    V newValue;
};

// A project property changed as the undoable "action.edit_project".
template <class V>
void editProjectBody(AnimationEditor& editor, const ProjectProperty<V>& property, V newValue) {
    applyProjectEdit(editor, std::make_shared<EditProjectAction<V>>(property, property.get(*editor.project()),
                                                                    std::move(newValue)));
}

// The project's thumbnail clip.
[[nodiscard]] const ProjectProperty<std::optional<AnimationClipHandle>>& projectThumbClipProperty();

}  // namespace pemlark
