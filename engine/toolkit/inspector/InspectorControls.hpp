#pragma once
// The control kinds of the declarative inspector, as plain records of values and callbacks. A
// screen fills them when it builds its groups; the inspector's cells read them on every refresh
// (the callbacks give the model's current state) and report edits through them. A callback left
// empty where the field is optional counts as absent. The dropdown control lives with the
// controls (controls/DropdownControl.hpp). Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/ThumbnailHandles.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/toolkit/inputs/InputRange.hpp"
#include "engine/toolkit/inputs/LabelledInputStyle.hpp"
#include "engine/toolkit/inspector/LibraryResourceHandle.hpp"
#include "platform/ui/core/Color.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

namespace text {
class PlatformFont;
}
namespace ui {
class Image;
class ViewController;
enum class ControlContentHorizontalAlignment : uint8_t;
}  // namespace ui
class Button;
class LibraryViewController;  // the asset library screen (engine/ui/library), set up by initLibrary
class SegmentedControlBase;
class Slider;
template <class T>
class ValueFormat;

struct SliderControl {
    static constexpr std::string_view cellId = "slider";
    static constexpr double cellHeight = 63;

    GUID id;
    std::string label;
    std::function<float()> current;
    std::function<void(const ContinuousValue<float>&)> onChange;
    // Formats the field and reads typed text; none: the slider's default format.
    std::shared_ptr<const ValueFormat<float>> format;
    float min = 0;
    float max = 1;
    std::function<bool()> disabledIf;
    std::shared_ptr<const text::PlatformFont> labelFont;
    // The last word on the slider's settings (snap values, remapping, precision).
    std::function<void(Slider&)> configure;
};

// A slider row that is never disabled: its identifier, the label of the key, the range and the
// field's format, the value read and the change written through the callbacks.
[[nodiscard]] SliderControl labelledSlider(GUID id, std::string_view labelKey, float min, float max,
                                           std::shared_ptr<const ValueFormat<float>> format, std::function<float()> current,
                                           std::function<void(const ContinuousValue<float>&)> onChange);

struct ToggleControl {
    static constexpr std::string_view cellId = "toggle";
    static constexpr double cellHeight = 47;

    GUID id;
    std::string label;
    std::function<bool()> current;
    std::function<void(bool)> onChange;
    std::function<bool()> disabledIf;
};

// Position, rotation (radians) and scale of a transform; each edit of one field is reported as
// one change naming only what it changed. All five value callbacks are required.
struct TransformControl {
    static constexpr std::string_view cellId = "transform";
    static constexpr double cellHeight = 94;

    GUID id;
    std::function<float()> currentX;
    std::function<float()> currentY;
    std::function<float()> currentRotation;
    std::function<float()> currentScaleX;
    std::function<float()> currentScaleY;
    std::function<void(const TransformChange&)> onChange;
};

struct ColorControl {
    static constexpr std::string_view cellId = "color";
    static constexpr double cellHeight = 47;

    GUID id;
    std::string label;
    std::function<Fill()> current;
    std::function<void(const ContinuousValue<Fill>&)> onChange;
    bool canSelectAlpha = true;
    bool canSelectGradient = false;
    bool presentAsNativePopover = false;
    // The bounds a new gradient spans; none: (0, 0, 100, 100).
    std::function<Rect()> getContentBounds;
};

// The value types of the typed inputs and the cell identifiers made from their names.
template <class T>
struct InputControlValueTypeStringConvertible;
template <>
struct InputControlValueTypeStringConvertible<std::string> {
    static constexpr std::string_view typeName = "string";
    static constexpr std::string_view inputCellId = "string_input";
};
template <>
struct InputControlValueTypeStringConvertible<float> {
    static constexpr std::string_view typeName = "float";
    static constexpr std::string_view inputCellId = "float_input";
    static constexpr std::string_view dualInputCellId = "float_dual_input";
};
template <>
struct InputControlValueTypeStringConvertible<int64_t> {
    static constexpr std::string_view typeName = "int";
    static constexpr std::string_view inputCellId = "int_input";
    static constexpr std::string_view dualInputCellId = "int_dual_input";
};

template <class T>
struct InputControl {
    static constexpr std::string_view cellId = InputControlValueTypeStringConvertible<T>::inputCellId;
    static constexpr double cellHeight = 47;

    GUID id;
    std::string label;
    std::function<T()> value;
    // None: the field shows the value and cannot be edited.
    std::function<void(const T&)> onValueChange;
    LabelledInputStyle style = LabelledInputStyle::singleLine();
    // None: the value type's default format.
    std::shared_ptr<ValueFormat<T>> valueFormat;
    // Integer fields: what a typed value is clamped into.
    InputRange<T> range;
};

template <class T>
struct DualInputControl {
    static constexpr std::string_view cellId = InputControlValueTypeStringConvertible<T>::dualInputCellId;
    static constexpr double cellHeight = 47;

    GUID id;
    std::string leftLabel;
    std::string rightLabel;
    std::function<T()> leftValue;
    std::function<T()> rightValue;
    std::function<void(const T&)> onLeftValueChange;
    std::function<void(const T&)> onRightValueChange;
    // None: the field keeps the format it has.
    std::shared_ptr<ValueFormat<T>> leftFormat;
    std::shared_ptr<ValueFormat<T>> rightFormat;
    // Integer fields: what a typed value is clamped into (set at every configuration).
    InputRange<T> leftRange;
    InputRange<T> rightRange;
};

// A row hosting a segmented control the screen built (segments, selection, callback), with an
// optional small label above it.
struct SegmentControl {
    static constexpr std::string_view cellId = "segmentControl";

    GUID id;
    std::string label;  // empty: no label
    std::shared_ptr<SegmentedControlBase> control;

    [[nodiscard]] double cellHeight() const { return label.empty() ? 47 : 80; }
};

struct ButtonControl {
    static constexpr std::string_view cellId = "buttonControl";
    static constexpr double cellHeight = 50;

    GUID id;
    std::string label;
    std::function<void()> onPress;
    ui::Color backgroundColor = theme::colors().foreground_20;
    ui::Color tintColor = theme::colors().foreground_90;
    std::shared_ptr<const text::PlatformFont> font;  // none: the button's own
    std::shared_ptr<const ui::Image> icon;
    double iconTitleSpacing = 0;
    // None: the button's own placement and insets.
    std::optional<ui::ControlContentHorizontalAlignment> alignment;

    // The look and the action onto a button; a press calls the control applied last.
    void apply(Button& button) const;
};

// Buttons side by side; their own ids are not used.
struct ButtonStackControl {
    static constexpr std::string_view cellId = "buttonStackControl";

    double cellHeight = 50;
    double margin = 18;  // left and right inset of the buttons
    GUID id;
    std::vector<ButtonControl> buttons;
};

// A resource chosen from the asset library, pushed on the inspector's stack or shown as a sheet.
struct LibraryControl {
    static constexpr std::string_view cellId = "library";

    GUID id;
    std::string label;
    double cellHeight = 47;
    // The library's selection type; brushTexture (-2) also lets the user organise it.
    int64_t resourceType = 0;
    std::optional<std::string> libraryTitle;  // none: the label
    bool presentAsSheet = false;
    std::function<void(LibraryViewController&)> initLibrary;
    // Present for brush-texture choices: the thumbnail the row shows instead of the arrow.
    std::function<std::optional<BrushTextureThumbnailHandle>()> brushTextureThumbnailHandle;
    std::function<std::string()> current;
    std::function<void(const LibraryResourceHandle&)> onChange;
    std::function<void()> onDisappeared;
};

// A row that pushes a nested screen; a new one on every tap, none pushes nothing.
struct SubInspectorControl {
    static constexpr std::string_view cellId = "subinspector";
    static constexpr double cellHeight = 47;

    GUID id;
    std::string label;
    std::function<std::shared_ptr<ui::ViewController>()> createSubInspector;
};

// The shortcut bound to one action, recorded anew by tapping the row and pressing keys.
struct KeyboardShortcutControl {
    static constexpr std::string_view cellId = "shortcut";
    static constexpr double cellHeight = 47;

    struct Value {
        KeyboardShortcut shortcut;
        bool isCustomShortcut = false;  // false: the built-in default
    };

    GUID id;
    std::string label;
    std::function<Value()> value;
    // A recorded shortcut; none removes the custom one.
    std::function<void(const std::optional<KeyboardShortcut>&)> onValueChange;
};

// Starts a visual section inside a group: an optional bold title, an optional line at the top.
struct SectionSeparatorControl {
    static constexpr std::string_view cellId = "sectionSeparator";
    static constexpr double cellHeight = 44;

    GUID id;
    std::optional<std::string> titleLabel;
    bool showSeparatorLine = false;
};

// A paragraph of text that changes nothing: what a panel says where it has no control to show.
// cellHeight fits the text at the width of the side panel.
struct NoteControl {
    static constexpr std::string_view cellId = "note";

    GUID id;
    std::string text;
    double cellHeight = 44;
};

}  // namespace pemlark
