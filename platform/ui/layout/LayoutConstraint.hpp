#pragma once
// Layout constraints between the anchors of views and layout guides: item1.attribute relation
// multiplier × item2.attribute + constant (or a constant alone), with a priority (1 to 1000,
// 1000 required). Active constraints of a tree are resolved once a layout pass, each axis on its
// own: required equalities first, in the order that resolves them, then inequalities and lower
// priorities, then the views' intrinsic sizes (hugging and compression resistance). Of
// conflicting or cyclic constraints the lower priority, or the later, gives way: it is dropped
// from that pass and logged, never a hang or a fatal error. Leading and trailing are left and
// right, right and left under a forced right-to-left direction. Views laid out by constraints
// stop translating their autoresizing masks. A constraint holds its items weakly and is kept
// while active. Main thread only.
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::ui {

enum class LayoutAttribute : uint8_t {
    notAnAttribute, left, right, top, bottom, leading, trailing, width, height, centerX, centerY,
};
enum class LayoutRelation : int8_t { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };

// A rectangle laid out by constraints without a view of its own, in its owning view's
// coordinates.
class LayoutGuide : public std::enable_shared_from_this<LayoutGuide> {
public:
    LayoutGuide();
    ~LayoutGuide();
    LayoutGuide(const LayoutGuide&) = delete;
    LayoutGuide& operator=(const LayoutGuide&) = delete;

    [[nodiscard]] std::shared_ptr<View> owningView() const { return mOwner.lock(); }
    // As of the last layout pass.
    [[nodiscard]] graphics::Rect layoutFrame() const { return mFrame; }
    std::string identifier;

    [[nodiscard]] LayoutXAxisAnchor leftAnchor();
    [[nodiscard]] LayoutXAxisAnchor rightAnchor();
    [[nodiscard]] LayoutXAxisAnchor leadingAnchor();
    [[nodiscard]] LayoutXAxisAnchor trailingAnchor();
    [[nodiscard]] LayoutXAxisAnchor centerXAnchor();
    [[nodiscard]] LayoutYAxisAnchor topAnchor();
    [[nodiscard]] LayoutYAxisAnchor bottomAnchor();
    [[nodiscard]] LayoutYAxisAnchor centerYAnchor();
    [[nodiscard]] LayoutDimension widthAnchor();
    [[nodiscard]] LayoutDimension heightAnchor();

private:
    friend class View;
    friend class LayoutEngine;
    enum class Kind : uint8_t { free, margins, safeArea };
    std::weak_ptr<View> mOwner;
    Kind mKind = Kind::free;
    graphics::Rect mFrame;
};

// What a constraint names: a view or a guide, held weakly.
struct LayoutItem {
    std::weak_ptr<View> view;
    std::weak_ptr<LayoutGuide> guide;
    [[nodiscard]] bool isEmpty() const { return view.expired() && guide.expired(); }
    [[nodiscard]] bool refersTo(const void* object) const {
        return (object && view.lock().get() == object) || (object && guide.lock().get() == object);
    }
};

class LayoutAnchor {
public:
    LayoutAnchor(LayoutItem item, LayoutAttribute attribute) : mItem(std::move(item)), mAttribute(attribute) {}
    [[nodiscard]] const LayoutItem& item() const { return mItem; }
    [[nodiscard]] LayoutAttribute attribute() const { return mAttribute; }

protected:
    LayoutItem mItem;
    LayoutAttribute mAttribute;
};

// Inactive constraints, to activate (alone or in a batch).
class LayoutXAxisAnchor : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    [[nodiscard]] std::shared_ptr<LayoutConstraint> constraint(const LayoutXAxisAnchor& other, double constant = 0) const;
    [[nodiscard]] std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqual(const LayoutXAxisAnchor& other,
                                                                               double constant = 0) const;
    [[nodiscard]] std::shared_ptr<LayoutConstraint> constraintLessThanOrEqual(const LayoutXAxisAnchor& other,
                                                                            double constant = 0) const;
};

class LayoutYAxisAnchor : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    [[nodiscard]] std::shared_ptr<LayoutConstraint> constraint(const LayoutYAxisAnchor& other, double constant = 0) const;
    [[nodiscard]] std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqual(const LayoutYAxisAnchor& other,
                                                                               double constant = 0) const;
    [[nodiscard]] std::shared_ptr<LayoutConstraint> constraintLessThanOrEqual(const LayoutYAxisAnchor& other,
                                                                            double constant = 0) const;
};

class LayoutDimension : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    [[nodiscard]] std::shared_ptr<LayoutConstraint> constraint(const LayoutDimension& other, double multiplier = 1,
                                                             double constant = 0) const;
    [[nodiscard]] std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqual(const LayoutDimension& other,
                                                                               double multiplier = 1,
                                                                               double constant = 0) const;
    [[nodiscard]] std::shared_ptr<LayoutConstraint> constraintLessThanOrEqual(const LayoutDimension& other,
                                                                            double multiplier = 1,
                                                                            double constant = 0) const;
    [[nodiscard]] std::shared_ptr<LayoutConstraint> constraintEqualToConstant(double constant) const;
    [[nodiscard]] std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToConstant(double constant) const;
    [[nodiscard]] std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToConstant(double constant) const;
};

class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
    struct Passkey {};

public:
    // An inactive constraint. Attributes of different axes, or a location against a size, make
    // none; so does a location without a second item.
    static std::shared_ptr<LayoutConstraint> make(LayoutItem first, LayoutAttribute firstAttribute,
                                                  LayoutRelation relation, LayoutItem second,
                                                  LayoutAttribute secondAttribute, double multiplier, double constant);
    LayoutConstraint(Passkey, LayoutItem first, LayoutAttribute firstAttribute, LayoutRelation relation,
                     LayoutItem second, LayoutAttribute secondAttribute, double multiplier, double constant);
    ~LayoutConstraint();
    LayoutConstraint(const LayoutConstraint&) = delete;
    LayoutConstraint& operator=(const LayoutConstraint&) = delete;

    [[nodiscard]] bool isActive() const { return mActive; }
    // Activating turns off the first item's autoresizing translation when it is a view.
    void setActive(bool active);
    static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

    [[nodiscard]] double constant() const { return mConstant; }
    void setConstant(double constant);
    [[nodiscard]] float priority() const { return mPriority; }
    // Clamped to 1 to 1000.
    void setPriority(float priority);
    [[nodiscard]] double multiplier() const { return mMultiplier; }
    [[nodiscard]] LayoutRelation relation() const { return mRelation; }
    [[nodiscard]] const LayoutItem& firstItem() const { return mFirst; }
    [[nodiscard]] LayoutAttribute firstAttribute() const { return mFirstAttribute; }
    [[nodiscard]] const LayoutItem& secondItem() const { return mSecond; }
    [[nodiscard]] LayoutAttribute secondAttribute() const { return mSecondAttribute; }
    std::string identifier;

    // The active constraints of the process (their items may be gone).
    [[nodiscard]] static std::vector<std::shared_ptr<LayoutConstraint>> activeConstraints();
    // The constraint as its items' names (a view's accessibility identifier, else its type inside
    // the nearest identified ancestor), attributes, relation, multiplier, constant and priority:
    // "LayoutGuide in "editor/view".top == Label in "settings".bottom + 10".
    [[nodiscard]] std::string description() const;

private:
    friend class LayoutEngine;
    LayoutItem mFirst, mSecond;
    LayoutAttribute mFirstAttribute, mSecondAttribute;
    LayoutRelation mRelation;
    double mMultiplier;
    double mConstant;
    float mPriority = LayoutPriority::required;
    bool mActive = false;
    uint64_t mOrder = 0;  // activation order: the later gives way
    const void* mListedUnder[2] = {};  // its items' addresses in the engine's index while active
    bool mConflictReported = false;  // its giving way is logged once
};

// Told of each required constraint that gives way (once per constraint, beside the log line);
// none by default. The test kit's screen fixtures make it a failure. Main thread only.
using LayoutConflictHandler = std::function<void(const LayoutConstraint& refused)>;
void setLayoutConflictHandler(LayoutConflictHandler handler);

// Pins view's four edges to parent's with the insets: view.left = parent.left + left, view.right =
// parent.right − right, view.top = parent.top + top, view.bottom = parent.bottom − bottom, made
// and activated in that order (the view stops translating its autoresizing mask). view should be
// in parent's tree already.
void fill(const std::shared_ptr<View>& parent, const std::shared_ptr<View>& view, EdgeInsets insets = {});
// Lays out root's tree now (constraints, then layoutSubviews top down).
void layoutPinnedViews(View& root);
// Whether view has active constraints to its superview on all four edges.
[[nodiscard]] bool isPinned(const View& view);

// The passes one layout may take before it stops (a layout that keeps invalidating itself).
inline constexpr int MAX_LAYOUT_PASSES = 8;

}  // namespace pemlark::ui
