#pragma once
// Declarative toolbars: a screen describes a toolbar as groups of items whose enabled, hidden
// and highlighted states, labels, widths, actions and popovers are closures; every refresh()
// evaluates them again and lays the items out in a row (or a column), back to back, with fixed
// and flexible spaces and an optional item kept at the middle. A press runs the item's action
// (or opens its popover) and refreshes its toolbar. The toolbar holds its groups and its view;
// items hold their toolbar weakly. Main thread only.
#include "engine/toolkit/popovers/Popover.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace text {
class PlatformFont;
}
namespace ui {
class Image;
class Label;
class ScrollView;
}  // namespace ui

class Button;
class HoverGestureRecognizer;
class LongPressGestureRecognizer;
class Toolbar;
class ToolbarTooltip;

class ToolbarItem : public std::enable_shared_from_this<ToolbarItem> {
public:
    using Condition = std::function<bool()>;

    // Where a button's extent comes from: its own frame, or the toolbar's cross size (a toolbar
    // width in a horizontal toolbar makes the button as wide as the toolbar is high).
    enum class DimensionSource : uint8_t { ownFrame, toolbar };
    struct Size {
        DimensionSource width = DimensionSource::toolbar;
        DimensionSource height = DimensionSource::toolbar;
    };
    struct ItemType {
        enum class Kind : uint8_t { button, fixedSpace, flexibleSpace };
        Kind kind = Kind::flexibleSpace;
        std::shared_ptr<Button> button;  // button
        Size size;                       // button
        double length = 0;               // fixedSpace, points
    };
    struct HighlightStyle {
        std::optional<ui::Color> color;
        std::optional<double> cornerRadius;
        std::optional<ui::EdgeInsets> insets;
    };
    // highlightedIf(bool), or style(optional HighlightStyle): a style highlights when it has one.
    struct HighlightStyleConditionResult {
        bool isStyle = false;
        bool highlighted = false;
        std::optional<HighlightStyle> style;
        static HighlightStyleConditionResult highlightedIf(bool on) { return {false, on, std::nullopt}; }
        static HighlightStyleConditionResult styled(std::optional<HighlightStyle> s) { return {true, false, std::move(s)}; }
    };
    using HighlightCondition = std::function<HighlightStyleConditionResult()>;
    // What a popover shows: the controller that presents it (none shows nothing), the content
    // and options replacing the popover's.
    struct PopoverContent {
        std::shared_ptr<ui::ViewController> presenting;
        std::shared_ptr<ui::ViewController> popover;
        std::optional<Popover::Options> options;
    };
    using PopoverProvider = std::function<std::optional<PopoverContent>()>;

    static bool True() { return true; }
    static bool False() { return false; }
    static HighlightStyleConditionResult NotHighlighted() { return HighlightStyleConditionResult::highlightedIf(false); }

    // The arguments of the button items.
    struct ButtonOptions {
        HighlightCondition highlighted;
        Condition enabledIf;  // none: always
        Condition hiddenIf;   // none: never
        std::function<void(Button&)> action;
        Condition if_;  // whether the popover may show; none: never
        PopoverProvider popover;
        std::string label;                     // the button's accessibility label
        std::function<std::string()> tooltip;  // none, or an empty text: no tooltip
    };
    struct TitleOptions {
        std::shared_ptr<const text::PlatformFont> font;
        std::function<std::string()> dynamicLabel;
        std::optional<double> fixedButtonWidth;
        std::function<std::optional<double>()> dynamicButtonWidth;
        // dx is added to the width, dy to the height of the label button.
        std::optional<graphics::Point> buttonInsets;
        HighlightCondition highlighted;
        Condition enabledIf;
        Condition hiddenIf;
        std::function<void(Button&)> action;
        Condition if_;
        PopoverProvider popover;
    };

    // A flexible space, hidden while spaceHiddenIf holds.
    static std::shared_ptr<ToolbarItem> flexibleSpace(Condition spaceHiddenIf = {});
    // A fixed space of the length in points.
    static std::shared_ptr<ToolbarItem> space(float length, Condition hiddenIf = {});
    // A system button showing the image; as large as the toolbar's cross size both ways.
    static std::shared_ptr<ToolbarItem> image(std::shared_ptr<const ui::Image> image, ButtonOptions options = {});
    // A system button showing the view (which takes no touches); its accessibility identifier
    // becomes the item's.
    static std::shared_ptr<ToolbarItem> buttonView(const std::shared_ptr<ui::View>& view, ButtonOptions options = {});
    // A system button showing the title, as wide as its title (or the widths given).
    static std::shared_ptr<ToolbarItem> title(const std::string& title, TitleOptions options = {});

    // Made by the factories above, or by a subclass that then calls configure.
    explicit ToolbarItem(ItemType type);
    // A tooltip still shown leaves the window with the item.
    virtual ~ToolbarItem();
    ToolbarItem(const ToolbarItem&) = delete;
    ToolbarItem& operator=(const ToolbarItem&) = delete;

    std::weak_ptr<Toolbar> toolbar;
    std::shared_ptr<ui::View> highlightView;
    HighlightCondition highlightedCondition;
    Condition popoverCondition;
    PopoverProvider popover;
    std::function<void(Button&)> action;
    std::function<std::string()> dynamicLabel;
    Condition enabledCondition = &ToolbarItem::True;
    Condition hiddenCondition = &ToolbarItem::False;
    std::optional<double> fixedButtonWidth;
    std::function<std::optional<double>()> dynamicButtonWidth;
    std::optional<double> maxButtonWidth;
    std::optional<graphics::Point> labelButtonInsets;
    bool shouldTryToKeepCentered = false;
    ItemType type;
    std::optional<ui::Color> tintColor;
    std::optional<std::string> accessibilityId;
    // The text shown beside the button while the pointer rests on it, asked when the pointer
    // comes and after every refresh while it stays.
    std::function<std::string()> tooltip;

    // Builders: change one setting and give the item back.
    virtual std::shared_ptr<ToolbarItem> set(double maxWidth);
    virtual std::shared_ptr<ToolbarItem> tryToKeepCentered();
    // Gives the item back unchanged, storing nothing: only the button-view form fills
    // accessibilityId.
    virtual std::shared_ptr<ToolbarItem> withAccessibilityId(const std::string& id);

    // A press: the action with the button, else the popover; then the toolbar refreshes.
    virtual void pressed();
    // A long press opens the popover of an item that has both an action and a popover.
    virtual void longPressed(LongPressGestureRecognizer& rec);
    // Shows the popover when its condition holds and it names a presenter.
    virtual void presentPopover();
    // Wires the button to the item (press, hover, long press) and gives it the 50 × 50 frame.
    virtual void configure(Button& button, const std::shared_ptr<const text::PlatformFont>& font);
    // A label button's frame from its title, widths and insets.
    virtual void updateButtonFrame(Button& button);
    // The tooltip while the pointer is on the button: its text again, beside the button where it
    // is now; gone when the text is empty or the button is hidden or out of a window.
    void updateTooltip();

    // The recogniser of the long press, when the item has an action and a popover.
    [[nodiscard]] const std::shared_ptr<LongPressGestureRecognizer>& longPressRecognizer() const { return mLongPress; }

private:
    static std::shared_ptr<ToolbarItem> makeButton(std::shared_ptr<Button> button, ItemType::Kind kind, Size size,
                                                  ButtonOptions options);
    std::shared_ptr<LongPressGestureRecognizer> mLongPress;
    std::shared_ptr<HoverGestureRecognizer> mTooltipHover;
    std::shared_ptr<ToolbarTooltip> mTooltip;
    bool mPointerOnButton = false;
};

class ToolbarItemGroup {
public:
    ToolbarItemGroup(ToolbarItem::Condition condition, std::vector<std::shared_ptr<ToolbarItem>> items);
    static std::shared_ptr<ToolbarItemGroup> make(ToolbarItem::Condition condition,
                                                  std::vector<std::shared_ptr<ToolbarItem>> items) {
        return std::make_shared<ToolbarItemGroup>(std::move(condition), std::move(items));
    }

    // A group whose condition returns false is left out, as if it had no items.
    ToolbarItem::Condition condition;
    std::vector<std::shared_ptr<ToolbarItem>> items;
    // The tint of its items that have none of their own.
    std::optional<ui::Color> tintColor;

    // Sets the tint and gives the group back.
    ToolbarItemGroup& tint(ui::Color color);
};

// What a toolbar is made with besides its direction.
struct ToolbarOptions {
    // Called at the start of every refresh (the owner updates there what the closures read).
    std::function<void()> refreshContext;
    // Items beyond the view's end can be scrolled to.
    bool scrollable = false;
    std::vector<std::shared_ptr<ToolbarItemGroup>> groups;
};

class Toolbar : public std::enable_shared_from_this<Toolbar> {
    struct Passkey {};

public:
    enum class Direction : uint8_t { vertical, horizontal };
    using Options = ToolbarOptions;
    static constexpr double TITLE_INSET = 14;  // points from the leading margin
    // Points along a column too short for its buttons: a 24-point icon and a point either side; a
    // scrollable column scrolls to the buttons that do not fit even so.
    static constexpr double MINIMUM_SQUEEZED_BUTTON = 26;
    static constexpr double LABEL_PADDING = 12;  // added to a title's width

    // The tint of items without one of their own or from their group: "Foreground" until set;
    // read at every refresh.
    [[nodiscard]] static ui::Color defaultTintColor();
    static void setDefaultTintColor(ui::Color color);

    static std::shared_ptr<Toolbar> make(Direction direction, Options options = {});
    Toolbar(Passkey, Direction direction, Options options);
    Toolbar(const Toolbar&) = delete;
    Toolbar& operator=(const Toolbar&) = delete;

    // The view of the toolbar, placed by the owner with constraints ("Background 2").
    [[nodiscard]] const std::shared_ptr<ui::View>& view() const { return mView; }
    [[nodiscard]] Direction direction() const { return mDirection; }
    [[nodiscard]] bool scrollable() const { return mScrollable; }
    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& scrollView() const { return mScrollView; }
    [[nodiscard]] const std::vector<std::shared_ptr<ToolbarItemGroup>>& groups() const { return mGroups; }
    // Only the leading and trailing margins along the axis count.
    ui::EdgeInsets layoutMargins;
    std::function<void()> refreshContext;
    double titleTopInset = 0;

    // Stores the groups, points their items at this toolbar and refreshes.
    void setGroups(std::vector<std::shared_ptr<ToolbarItemGroup>> groups);
    // Evaluates every closure again and lays the items out.
    void refresh();

    void setTitle(std::optional<std::string> title);
    void setTitleColor(std::optional<ui::Color> color);
    void setTitleFont(std::shared_ptr<const text::PlatformFont> font);
    [[nodiscard]] const std::shared_ptr<ui::Label>& titleLabel() const { return mTitleLabel; }
    // The width kept for the title beside the items (0 without one).
    [[nodiscard]] std::optional<double> titleSpacerWidth() const { return mTitleSpacerWidth; }

private:
    void layoutTitle();

    std::shared_ptr<ui::View> mView;
    std::vector<std::shared_ptr<ToolbarItemGroup>> mGroups;
    Direction mDirection;
    bool mScrollable;
    std::shared_ptr<ui::ScrollView> mScrollView;
    std::shared_ptr<const text::PlatformFont> mTitleFont;
    std::optional<ui::Color> mTitleColor;
    std::shared_ptr<ui::Label> mTitleLabel;
    std::optional<double> mTitleSpacerWidth;
};

}  // namespace pemlark
