#pragma once
// The base of every control cell: a horizontal stack with 18-point side margins, optionally a
// label first in it and a content background behind it lined up with the section background,
// and the hooks through which the inspector drives the cell. A cell keeps its own copy of the
// control it shows and re-reads the control's state on every refresh. Made by the inspector's
// collection view (make builds the views once the cell is shared); main thread only.
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/toolkit/inspector/InspectorControl.hpp"

#include <memory>

namespace pemlark {

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
class StackView;
}  // namespace ui
class Editor;
class InspectorViewController;
class PropertyInspectorView;
class PropertyInspectorDelegate;

class InspectorControlCell : public CollectionViewProCell {
public:
    static constexpr double MARGIN = 18;
    static constexpr double LABEL_FONT_SIZE = 14;

    explicit InspectorControlCell(graphics::Rect frame = {});
    ~InspectorControlCell() override;

    template <class Cell>
    static std::shared_ptr<Cell> make() {
        auto cell = std::make_shared<Cell>(graphics::Rect{});
        cell->setUp();
        cell->build();
        return cell;
    }

    std::weak_ptr<InspectorViewController> inspector;
    [[nodiscard]] std::shared_ptr<ui::StackView> stackView() const { return mStackView.lock(); }
    [[nodiscard]] std::shared_ptr<ui::Label> label() const { return mLabel.lock(); }
    [[nodiscard]] std::shared_ptr<ui::View> contentBackground() const { return mContentBackground.lock(); }

    [[nodiscard]] virtual bool hasLabel() const { return false; }
    [[nodiscard]] virtual bool hasContentBackground() const { return false; }
    // Takes the control to show; each cell class takes its one control type.
    virtual void configure(const AnyInspectorControl& control);
    virtual void applyLabelStyle();
    // False while the cell is busy with a gesture of its own.
    [[nodiscard]] virtual bool allowsScrolling() const { return true; }
    // Margins and the content background's insets again.
    void refresh() override;
    // The label measures its text within the row, not within the width an earlier text had.
    void layoutSubviews() override;

    // The owning inspector view, its delegate and the delegate's editor; none when a link is gone.
    [[nodiscard]] std::shared_ptr<PropertyInspectorView> inspectorView() const;
    [[nodiscard]] std::shared_ptr<PropertyInspectorDelegate> inspectorDelegate() const;
    [[nodiscard]] std::shared_ptr<Editor> editor() const;
    // The owning view's disabledAlpha (the default without one).
    [[nodiscard]] double disabledAlpha() const;

    // Builds the views; subclasses call the base first.
    virtual void build();

protected:
    // The control as the cell's own type; a control of another type is a programming error.
    template <InspectorControl C>
    [[nodiscard]] static const C& expect(const AnyInspectorControl& control) {
        const C* typed = control.as<C>();
        if (!typed) wrongControlType(control);
        return *typed;
    }
    [[noreturn]] static void wrongControlType(const AnyInspectorControl& control);
    // The left and right margins of the stack that refresh sets.
    [[nodiscard]] virtual double stackSideMargin() const { return MARGIN; }
    // Touch feedback of tappable rows: "Foreground" at 5 % on the content background.
    void setHighlighted(bool highlighted);

private:
    std::weak_ptr<ui::StackView> mStackView;
    std::weak_ptr<ui::Label> mLabel;
    std::weak_ptr<ui::View> mContentBackground;
    std::shared_ptr<ui::LayoutConstraint> mContentBackgroundLeft, mContentBackgroundRight;
};

// A dropdown's disclosure arrow added at the end of a control row's stack, centred in a container
// as tall as the stack.
std::shared_ptr<ui::ImageView> addDisclosureArrow(ui::StackView& stack);

}  // namespace pemlark
