#pragma once
// What the tests of the drawing commands share: the animation editor on a real project with
// frame-by-frame layers built from frame ranges, the ranges read back in list order, and the
// stored form of the clip to compare before and after undo and redo.
#include "engine/editor/toolhost/Editor.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pemlark::test {

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

// Every layer and drawing of a clip as stored, with the clip data, keyed by id.
struct StoredClip {
    std::map<std::string, std::string> items;
    AnimationClip::Data data;
    bool operator==(const StoredClip&) const = default;
};
inline StoredClip storedClip(const AnimationClip& clip) {
    StoredClip s;
    for (const auto& [id, layer] : clip.layers) s.items["layer " + id.text()] = layerRecordWithoutDates(layer->toJson());
    for (const auto& [id, d] : clip.drawings) s.items["drawing " + id.text()] = recordWithoutDate(d->toJson(), "lMD");
    s.data = clip.data;
    return s;
}

class DrawingCommandsFixture : public AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }

    // A layer on top of the timeline with drawings "<name>.<start>" over the ranges, selected.
    std::shared_ptr<StandardAnimationLayer> timeline(const std::string& name, const Ranges& ranges) {
        auto layer = addTimelineLayer(clip(), name, ranges);
        state().selectedAnimationLayer = layer->id();
        return layer;
    }
    [[nodiscard]] Ranges ranges(const StandardAnimationLayer& layer) const {
        Ranges r;
        for (const GUID& id : layer.drawings)
            if (const auto d = clip().getDrawing(id)) r.emplace_back(d->start, d->end);
        return r;
    }
    [[nodiscard]] std::shared_ptr<AnimationDrawing> drawing(const std::string& id) const {
        return clip().getDrawing(GUID(id));
    }

    using Stored = StoredClip;
    [[nodiscard]] Stored stored() const { return storedClip(clip()); }

    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    void undo() { pemlark::undo(*editor().editor()); }
    void redo() { pemlark::redo(*editor().editor()); }
};

}  // namespace pemlark::test
