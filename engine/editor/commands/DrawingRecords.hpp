#pragma once
// The parameters of the drawing commands of the animation editor (adding, extending, reversing,
// deleting, retiming and moving drawings) and the drag state the timeline keeps while drawings
// are dragged. Parameter values only: undo goes through the group's snapshot record. Main thread.
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

// Where a drawing is added and what it holds; the command hands back where the drawing went.
class AddDrawingAction {
public:
    struct ContentMode {
        enum class Kind : uint8_t { placeholder, empty, copy };
        Kind kind = Kind::empty;
        std::shared_ptr<PlaceholderLayer> layer;  // placeholder only; none: a new one

        static ContentMode placeholder(std::shared_ptr<PlaceholderLayer> layer = nullptr) {
            return {Kind::placeholder, std::move(layer)};
        }
        static ContentMode empty() { return {Kind::empty, nullptr}; }
        static ContentMode copy() { return {Kind::copy, nullptr}; }
        // The case only: two placeholders are equal whatever layers they carry.
        bool operator==(const ContentMode& other) const { return kind == other.kind; }
    };

    AddDrawingAction(GUID layer, int64_t frame, ContentMode contentMode)
        : layer(std::move(layer)), frame(frame), contentMode(std::move(contentMode)) {}

    GUID layer;  // the frame-by-frame layer
    int64_t frame = 1;
    ContentMode contentMode;
    std::optional<int64_t> insertionFrame;  // set by the command: the new drawing's first frame

    [[nodiscard]] std::string_view localizationKey() const {
        return contentMode.kind == ContentMode::Kind::copy ? "action.split_drawing" : "action.add_drawing";
    }
};

struct ExtendDrawingAction {
    static constexpr std::string_view LOCALIZATION_KEY = "action.extend_drawing";
    std::unordered_set<GUID> layers;
};

struct ReverseDrawingsAction {
    static constexpr std::string_view LOCALIZATION_KEY = "action.reverse_drawings";
    std::unordered_set<GUID> drawings;
};

struct DeleteDrawingAction {
    static constexpr std::string_view LOCALIZATION_KEY = "action.delete_drawing";
    std::unordered_set<GUID> drawingIds;
};

// One drag step of a retiming handle.
struct RetimeDrawingAction {
    static constexpr std::string_view LOCALIZATION_KEY = "action.retime_drawing";
    struct DrawingToRetime {
        GUID id;
        GUID layerId;
    };
    std::vector<DrawingToRetime> drawings;
    int64_t startFrameChange = 0;
    int64_t endFrameChange = 0;  // when not 0 the end edges move and startFrameChange is ignored
};

// A cell of the timeline: the item within its row (section).
struct DVIndexPath {
    int64_t item = 0;
    int64_t section = 0;
    bool operator==(const DVIndexPath&) const = default;
};

// The state of one drag of drawings and timeline groups: the moves the latest hover plans.
class DrawingsMoveData {
public:
    struct DragItemData {
        GUID drawingOrGroupId;
        GUID layerId;  // the row it was dragged from
        DVIndexPath initialIndexPath;
        double dragXOffset = 0;
    };
    struct Move {
        GUID fromLayer;
        std::optional<GUID> toLayer;
        int64_t toLayerIndex = 0;
        int64_t toFrame = 1;  // the new start frame
        bool operator==(const Move&) const = default;
    };

    DrawingsMoveData(std::vector<DragItemData> items, int64_t indexOfReferenceItem)
        : dragItems(std::move(items)), indexOfReferenceDragItem(indexOfReferenceItem) {
        for (const auto& item : dragItems) dragItemIds.insert(item.drawingOrGroupId);
    }

    std::unordered_map<GUID, Move> moves;
    std::optional<int64_t> lastHoveredFrame;
    std::optional<GUID> lastHoveredLayer;
    std::vector<DragItemData> dragItems;
    int64_t indexOfReferenceDragItem = 0;
    std::unordered_set<GUID> dragItemIds;
    bool isIdentityMove = false;
    bool alreadyCheckedLayerLockStatus = false;
    bool moveIsAllowed = true;
};

struct MoveDrawingsAction {
    static constexpr std::string_view LOCALIZATION_KEY = "action.move_drawings";
    std::unordered_map<GUID, DrawingsMoveData::Move> moves;
};

}  // namespace pemlark
