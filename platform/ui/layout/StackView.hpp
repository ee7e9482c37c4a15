#pragma once
// A view that lines up its arranged subviews along an axis by constraints of its own: one after
// another from the leading (top) edge to the trailing (bottom) edge, or its layout margins, with
// the spacing (or a custom spacing after a view) between them, sized by the distribution along
// the axis (fill by their hugging and compression, equally, in proportion to their intrinsic
// sizes, with equal spaces, or with their centres equally spaced) and placed by the alignment
// across it. Hidden arranged views collapse: they take no room and no spacing. Arranged views
// are laid out by constraints from then on. Main thread only.
#include "platform/ui/core/View.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <map>
#include <memory>
#include <vector>

namespace pemlark::ui {

enum class StackViewDistribution : uint8_t { fill, fillEqually, fillProportionally, equalSpacing, equalCentering };
// Leading is top for a horizontal stack's cross axis, trailing bottom; the baselines are taken as
// the top and bottom edges.
enum class StackViewAlignment : uint8_t {
    fill, leading, top = leading, firstBaseline, center, trailing, bottom = trailing, lastBaseline,
};

class StackView : public View {
public:
    explicit StackView(std::vector<std::shared_ptr<View>> arranged = {});
    ~StackView() override;

    [[nodiscard]] const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return mArranged; }
    // Also a subview (added at the end of the subviews when it is not one).
    void addArrangedSubview(const std::shared_ptr<View>& view);
    void insertArrangedSubview(const std::shared_ptr<View>& view, size_t index);
    // Stays a subview.
    void removeArrangedSubview(const View& view);

    [[nodiscard]] LayoutAxis axis() const { return mAxis; }
    void setAxis(LayoutAxis axis);
    [[nodiscard]] StackViewDistribution distribution() const { return mDistribution; }
    void setDistribution(StackViewDistribution distribution);
    [[nodiscard]] StackViewAlignment alignment() const { return mAlignment; }
    void setAlignment(StackViewAlignment alignment);
    [[nodiscard]] double spacing() const { return mSpacing; }
    void setSpacing(double spacing);
    // The spacing after the arranged view in place of the stack's; a negative one unsets it.
    void setCustomSpacing(double spacing, const View& after);
    [[nodiscard]] double customSpacing(const View& after) const;
    [[nodiscard]] bool isLayoutMarginsRelativeArrangement() const { return mMarginsRelative; }
    void setLayoutMarginsRelativeArrangement(bool relative);

    // The constraints the stack keeps active now (for tests).
    [[nodiscard]] const std::vector<std::shared_ptr<LayoutConstraint>>& stackConstraints() const { return mConstraints; }

protected:
    void subviewVisibilityDidChange(View& subview) override;
    void didRemoveSubview(View& subview) override;
    void didMoveToSuperview() override;

private:
    void rebuild();

    std::vector<std::shared_ptr<View>> mArranged;
    std::vector<std::shared_ptr<LayoutConstraint>> mConstraints;
    std::vector<std::shared_ptr<LayoutGuide>> mSpacers;
    std::map<const View*, double> mCustomSpacing;
    LayoutAxis mAxis = LayoutAxis::horizontal;
    StackViewDistribution mDistribution = StackViewDistribution::fill;
    StackViewAlignment mAlignment = StackViewAlignment::fill;
    double mSpacing = 0;
    bool mMarginsRelative = false;
};

}  // namespace pemlark::ui
