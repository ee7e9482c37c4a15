#pragma once
// The general layout of the program's lists and grids: items left to right in rows that wrap at
// the content width, top-aligned, section after section, with optional section titles,
// backgrounds and separator lines, a drop placeholder during drags, and dragged items hidden or
// dimmed. Main thread only.
#include "engine/toolkit/collection/CollectionLayout.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/core/View.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace pemlark {

namespace text {
class PlatformFont;
}
namespace ui {
class PushButton;
class Label;
}  // namespace ui
class CollectionFlowLayout;

struct SectionTitleConfig {
    std::string title;
    double height = 0;  // the whole height the title takes in its section
    std::shared_ptr<const text::PlatformFont> font;
    ui::Color color;
    ui::EdgeInsets inset;  // of the title view inside that height
    std::shared_ptr<ui::PushButton> button;  // at the trailing end
    double trailingButtonPadding = 0;
    std::function<void(ui::View&)> onTap;
};

struct SectionBackgroundConfig {
    ui::Color color = ui::Color::white(1.0 / 3.0);
    double cornerRadius = 0;
    ui::EdgeInsets inset;
};

// The delegate's defaults answer as a flow layout without a delegate would.
class CollectionFlowLayoutDelegate {
public:
    virtual ~CollectionFlowLayoutDelegate() = default;
    virtual graphics::Size sizeForItem(PMIndexPath indexPath) = 0;
    // The width of the collection view's bounds.
    virtual double contentWidth(CollectionFlowLayout& layout);
    virtual double heightForEmptySection(CollectionFlowLayout& layout);
    virtual double rowSpacing(CollectionFlowLayout& layout);
    // Extra spacing above the row that indexPath starts (with usesPerItemRowSpacing).
    virtual double rowSpacingBefore(PMIndexPath indexPath, CollectionFlowLayout& layout);
    virtual double itemSpacing(CollectionFlowLayout& layout);
    virtual bool collectionFlowLayoutShouldShowSeparatorAfterSection(int64_t section);
    virtual double collectionFlowLayoutSeparatorPaddingAfterSection(int64_t section);
    virtual double collectionFlowLayoutSeparatorLineHeightAfterSection(int64_t section);
    virtual ui::Color collectionFlowLayoutSeparatorColorAfterSection(int64_t section);
    virtual std::optional<SectionBackgroundConfig> collectionFlowLayoutSectionBackgroundForSection(int64_t section);
    virtual std::optional<SectionTitleConfig> collectionFlowLayoutTitleForSection(int64_t section);
};

class CollectionFlowLayout : public CollectionLayout {
public:
    // How items held by a drag show: dimmed to an alpha in their place, or left out.
    struct ReduceOpacity {
        double alpha = 0.3;
    };
    struct Hide {};
    using HiddenCellMode = std::variant<Hide, ReduceOpacity>;

    struct SectionTitleAttributes : SupplementaryItemLayoutAttributes {
        std::string title;
        std::shared_ptr<const text::PlatformFont> font;
        ui::Color color;
        std::shared_ptr<ui::PushButton> button;
        double trailingButtonPadding = 0;
        std::function<void(ui::View&)> onTap;
    };
    struct SectionBackgroundAttributes : SupplementaryItemLayoutAttributes {
        ui::Color color;
        double cornerRadius = 0;
    };
    struct SeparatorAttributes : SupplementaryItemLayoutAttributes {
        double lineHeight = 1;
        double padding = 0;
        ui::Color color;
    };

    static constexpr const char* SEPARATOR_CELL = "cl_separatorCell";
    static constexpr const char* SECTION_BACKGROUND_CELL = "cl_sectionBackgroundCell";
    static constexpr const char* SECTION_TITLE_CELL = "cl_sectionTitle";

    class Separator;
    class SectionBackground;
    class SectionTitle;

    // The platform's separator grey, in light and dark.
    static ui::Color separatorColor();

    std::weak_ptr<CollectionFlowLayoutDelegate> delegate;
    std::optional<double> contentWidth;
    std::optional<graphics::Size> itemSize;
    HiddenCellMode hiddenCellMode = Hide{};
    bool showDropPlaceholders = true;
    bool usesPerItemRowSpacing = false;

    graphics::Size sizeForItem(PMIndexPath indexPath) override;
    void registerSupplementaryCells() override;
    std::shared_ptr<CollectionViewProSupplementaryCell> supplementaryCell(
        const SupplementaryAttributesPtr& attributes) override;
    bool areEqual(const SupplementaryItemLayoutAttributes& a, const SupplementaryItemLayoutAttributes& b) override;
    void performLayout(Layout& layout) override;
};

class CollectionFlowLayout::Separator final : public CollectionViewProSupplementaryCell {
public:
    using CollectionViewProSupplementaryCell::CollectionViewProSupplementaryCell;
    void draw(graphics::BitmapContext& context) override;
    void attributesDidChange() override { setNeedsDisplay(); }
};

class CollectionFlowLayout::SectionBackground final : public CollectionViewProSupplementaryCell {
public:
    using CollectionViewProSupplementaryCell::CollectionViewProSupplementaryCell;
    void attributesDidChange() override;
};

class CollectionFlowLayout::SectionTitle final : public CollectionViewProSupplementaryCell {
public:
    explicit SectionTitle(graphics::Rect frame = {});
    void setUp() override;
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<ui::PushButton> button;  // the one shown
    std::function<void(ui::View&)> onTap;
    void attributesDidChange() override;
    void layoutSubviews() override;
    std::shared_ptr<ui::View> hitTest(graphics::Point p, const ui::Event* event = nullptr) override;
    bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    std::weak_ptr<TapGestureRecognizer> mTapRec;
};

}  // namespace pemlark
