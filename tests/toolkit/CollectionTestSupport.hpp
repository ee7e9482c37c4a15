#pragma once
// What the collection view tests share: a data source of sections of identified items with
// fixed sizes, a cell that records what it was told and shows its title, and a collection view
// in a headless window on the stepped clock.
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::collectiontest {

struct Item {
    GUID id;
    graphics::Size size{100, 40};
    std::string title;
};

// Cells show their title on a tinted ground; selection turns them to the accent colour.
class TestCell : public CollectionViewProCell {
public:
    explicit TestCell(graphics::Rect frame = {}) : CollectionViewProCell(frame) {
        label = std::make_shared<ui::Label>();
        addSubview(label);
        setBackgroundColor(ground());
    }
    static ui::Color ground() { return ui::Color::pair(ui::Color::white(1), ui::Color::white(0.3)); }
    static ui::Color ink() { return ui::Color::pair(ui::Color::white(0.1), ui::Color::white(0.92)); }
    void layoutSubviews() override {
        CollectionViewProCell::layoutSubviews();
        label->setFrame({{8, 0}, {bounds().size.width - 16, bounds().size.height}});
    }
    void setSelected(bool s, bool secondary) override {
        selected = s;
        this->secondary = secondary;
        ++selectionCalls;
        setBackgroundColor(s ? ui::Color(0.25, 0.5, 0.95, secondary ? 0.5 : 1.0)
                             : ground());
    }
    // The ink as this cell's look resolves it, once it is in its window.
    void refresh() override {
        ++refreshes;
        label->setTextColor(resolvedColor(ink()));
    }
    std::shared_ptr<ui::Label> label;
    bool selected = false, secondary = false;
    int selectionCalls = 0, refreshes = 0;
};

class SwipeCell : public TestCell {
public:
    using TestCell::TestCell;
    [[nodiscard]] bool supportsSwipeActions() const override { return true; }
};

class Model : public CollectionViewProDataSource, public CollectionFlowLayoutDelegate {
public:
    std::vector<std::vector<Item>> sections;
    std::string reuseIdentifier = "cell";
    double itemSpacingValue = 0, rowSpacingValue = 0;
    bool identified = true;  // false: the data source supplies no identifiers

    Item& at(PMIndexPath p) { return sections[size_t(p.section)][size_t(p.item)]; }
    int64_t numberOfSections(CollectionViewPro&) override { return int64_t(sections.size()); }
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t section) override {
        return section < int64_t(sections.size()) ? int64_t(sections[size_t(section)].size()) : 0;
    }
    GUID collectionViewProIdForItemAt(CollectionViewPro& view, PMIndexPath p) override {
        if (!identified) return CollectionViewProDataSource::collectionViewProIdForItemAt(view, p);
        return at(p).id;
    }
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& view,
                                                                         PMIndexPath p) override {
        auto c = view.dequeueReusableCell(reuseIdentifier, p);
        if (auto t = std::dynamic_pointer_cast<TestCell>(c)) {
            t->label->setText(at(p).title);
            t->setAccessibilityIdentifier("list.cell." + at(p).title);
        }
        return c;
    }
    graphics::Size sizeForItem(PMIndexPath p) override { return at(p).size; }
    double itemSpacing(CollectionFlowLayout&) override { return itemSpacingValue; }
    double rowSpacing(CollectionFlowLayout&) override { return rowSpacingValue; }

    // n items of size in a new section, titled prefix0, prefix1 ...
    void addSection(int n, graphics::Size size, const std::string& prefix) {
        auto& s = sections.emplace_back();
        for (int i = 0; i < n; ++i) s.push_back({GUID(prefix + std::to_string(i)), size, prefix + std::to_string(i)});
    }
};

// Drags every row and proposes insertion in front of or after the hovered row along axis; the
// drop is the deriving owner's.
class InsertingOwner : public CollectionViewProDragDelegate, public CollectionViewProDropDelegate {
public:
    CollectionViewInsertAtProposal::Axis axis = CollectionViewInsertAtProposal::Axis::vertical;
    std::shared_ptr<DragData> collectionViewProDragDataFor(CollectionViewPro&, CollectionViewProCell& cell,
                                                           graphics::Point) override {
        return std::make_shared<DragData>(cell.id.text());
    }
    std::shared_ptr<CollectionViewDropProposal> collectionViewProDropProposalFor(CollectionViewPro&,
                                                                                CollectionViewProCell&,
                                                                                CollectionDragSession&) override {
        return std::make_shared<CollectionViewInsertAtProposal>(axis);
    }
};

// The dragged rows leave whichever of the models holds them and go where the drop says in `to`:
// in front of or after the destination row, else at the end of the destination section.
inline void moveDraggedRows(const CollectionViewProDropCoordinator& c, Model& to, std::initializer_list<Model*> from) {
    std::vector<Item> moved;
    for (const auto& d : c.dragSession.dragItems)
        for (Model* m : from)
            for (auto& s : m->sections)
                if (auto it = std::find_if(s.begin(), s.end(), [&](const Item& i) { return i.id == d->id; }); it != s.end()) {
                    moved.push_back(*it);
                    s.erase(it);
                }
    auto& section = to.sections[size_t(c.destinationSection)];
    auto at = section.end();
    if (c.destinationCellId) {
        at = std::find_if(section.begin(), section.end(), [&](const Item& i) { return i.id == *c.destinationCellId; });
        if (at != section.end() && c.dropIntent == CollectionViewDropIntent::insertAfter) ++at;
    }
    section.insert(at, moved.begin(), moved.end());
}

// A collection view filling a headless window, its model as data source and layout delegate.
struct Fixture {
    explicit Fixture(graphics::Size size = {300, 400}, double scale = 1) {
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(size, scale);
        view = CollectionViewPro::make({{0, 0}, size});
        view->setAccessibilityIdentifier("list");
        window->addSubview(view);
        view->registerCell<TestCell>("cell");
        view->registerCell<SwipeCell>("swipe");
        model = std::make_shared<Model>();
        view->dataSource = model;
        flow().delegate = model;
    }
    CollectionFlowLayout& flow() { return static_cast<CollectionFlowLayout&>(view->layout()); }
    void wait(double seconds) { testkit::advanceAndDrainSeconds(clock, seconds); }
    std::shared_ptr<TestCell> cell(const std::string& id) {
        return std::dynamic_pointer_cast<TestCell>(view->cell(GUID(id)));
    }

    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<CollectionViewPro> view;
    std::shared_ptr<Model> model;
};

}  // namespace pemlark::collectiontest
