#pragma once
// An item of the editor's expanding tool-options bar: a view with a title under its contents and
// closures that the bar evaluates on every refresh for its highlight, its enabled state, its
// width and its contents. Collapsed it is 40 points high with its title hidden; expanded 60 with
// the title shown. Tools make items (through make or a kind's create, which build the contents
// after the constructor) and hand them to the editor screen in their controls; the bar holds
// them, an item holds its bar weakly. Main thread only.
#include "platform/ui/core/View.hpp"

#include <functional>
#include <memory>
#include <string>

namespace pemlark {

class ExpandingToolbar;

namespace ui {
class Animator;
class Label;
class LayoutConstraint;
}  // namespace ui

class ExpandingToolbarItem : public ui::View {
public:
    static constexpr double COLLAPSED_HEIGHT = 40;
    static constexpr double EXPANDED_HEIGHT = 60;
    static constexpr double TITLE_FONT_SIZE = 16;
    static constexpr double COMPACT_TITLE_FONT_SIZE = 12;
    static constexpr double CORNER_RADIUS = 8;

    // A plain item of the frame's size.
    static std::shared_ptr<ExpandingToolbarItem> make(graphics::Rect frame);
    // preferredWidth is the frame's width. Use make or a kind's create, which build the parts.
    explicit ExpandingToolbarItem(graphics::Rect frame);
    ~ExpandingToolbarItem() override;

    bool compactMode = false;
    double preferredWidth = 0;
    // Replaces preferredWidth when set.
    std::function<double()> dynamicPreferredWidth;
    double compactWidthFactor = 0.6;
    std::function<bool()> tintCondition;
    std::function<bool()> enabledCondition;
    std::function<void()> onRefreshContents;

    [[nodiscard]] std::shared_ptr<ExpandingToolbar> expandingToolbar() const { return mToolbar.lock(); }
    void setExpandingToolbar(const std::shared_ptr<ExpandingToolbar>& toolbar) { mToolbar = toolbar; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& label() const { return mLabel; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& heightConstraint() const { return mHeight; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& widthConstraint() const { return mWidth; }
    [[nodiscard]] const std::shared_ptr<ui::Animator>& animator() const { return mAnimator; }

    // The label's text.
    [[nodiscard]] std::string title() const;
    // Setters return the item, for chaining.
    ExpandingToolbarItem& setTitle(std::string title);
    // Highlighted: the accent background and the selected foreground for the title.
    virtual ExpandingToolbarItem& setTinted(bool tinted);
    ExpandingToolbarItem& setTintCondition(std::function<bool()> condition);
    ExpandingToolbarItem& setEnabledCondition(std::function<bool()> condition);
    ExpandingToolbarItem& setOnRefreshContents(std::function<void()> refresh);
    // Stores it, then updateWidth.
    ExpandingToolbarItem& setPreferredWidth(double width);

    // The width the bar gives the item: the dynamic width (else the preferred one), times the
    // compact factor in compact mode.
    [[nodiscard]] double width() const;
    // The width constraint takes width() when it differs.
    void updateWidth();
    // To 60 points with the title shown, or 40 with it hidden; animated over the bar's duration
    // while the item belongs to a bar, else left to the next layout. Nothing once there.
    virtual void expand();
    virtual void collapse();
    // For buttons inside items: the bar re-evaluates every item (nothing without a bar).
    void refreshAllButtonTints();

protected:
    // The kind's contents, built after the label exists.
    virtual void setUpContents() {}
    // Runs an ease-in-ease-out animation of the bar's duration in the slot, replacing the one
    // running there (stopped where it stands); false, and nothing run, outside a bar.
    bool animateInToolbar(std::shared_ptr<ui::Animator>& slot, std::function<void()> animations);
    // The shared part of create: setUpContents once the item is shared.
    template <class T>
    static std::shared_ptr<T> built(std::shared_ptr<T> item) {
        static_cast<ExpandingToolbarItem&>(*item).setUpBase();
        static_cast<ExpandingToolbarItem&>(*item).setUpContents();
        return item;
    }

private:
    // The constraints and the label, once the item is shared.
    void setUpBase();
    void moveTo(double height, double labelAlpha);

    std::weak_ptr<ExpandingToolbar> mToolbar;
    std::shared_ptr<ui::LayoutConstraint> mHeight, mWidth;
    std::shared_ptr<ui::Animator> mAnimator;
    std::shared_ptr<ui::Label> mLabel;
};

}  // namespace pemlark
