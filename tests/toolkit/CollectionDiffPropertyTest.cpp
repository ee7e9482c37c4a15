// Seeded random programs of reloads, scrolls, resizes and selections on a list and a grid, on
// the stepped clock. After the animations: the live cells are exactly the window (visible area
// ± the padding) plus the selection, each shows its layout's frame and alpha, no cell is live
// twice or pooled while live, pools keep to their capacity, frames match a reference layout,
// and every reload's updates equal a reference diff by identifier sets.
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "platform/ui/core/Layer.hpp"
#include "tests/toolkit/CollectionTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace pemlark {
namespace {

using collectiontest::Fixture;
using collectiontest::Item;

// The grid flag and the seed fix the whole program, so a failure can be replayed from the two
// values in its trace.
struct DiffProgram {
    bool grid;
    uint64_t seed;
};

// One random program and its checks. step() makes a change and checks each reload's diff at once,
// often with animations still running; checkSettled() lets them finish and then compares layout,
// live cells and pool with values computed here from the model.
class DiffRun : public Fixture {
public:
    explicit DiffRun(DiffProgram p) : Fixture({320, 400}), rng(p.seed), grid(p.grid) {
        // A small pool, so that scrolling and reloading can fill it and cells get dropped as well
        // as reused.
        view->options.maxPooledCellsPerType = 8;
        view->registerCell<collectiontest::TestCell>("cell");
        // Three sections of 0 to 24 items. Sections may be empty, but none is added or removed
        // later, which keeps the modulo in someSection() valid.
        for (int s = 0; s < 3; ++s) model->addSection(int(rng() % 25), itemSize(), "s" + std::to_string(s) + "-");
        view->reloadData(false);
    }

    // Grid items are all 80 by 60, four to a row at width 320. List rows take the full width and a
    // random height from 20 to 59.
    graphics::Size itemSize() { return grid ? graphics::Size{80, 60} : graphics::Size{view->bounds().size.width, double(20 + rng() % 40)}; }
    Item newItem() {
        // The counter never goes back, so a new identifier can't collide with one that was used
        // earlier in the run.
        const std::string name = "n" + std::to_string(next++);
        return {GUID(name), itemSize(), name};
    }
    std::vector<Item>& someSection() { return model->sections[rng() % model->sections.size()]; }

    void mutate() {
        const int changes = 1 + int(rng() % 4);
        for (int i = 0; i < changes; ++i) {
            auto& s = someSection();
            switch (rng() % 5) {
            // The + 1 allows insertion at the end and keeps the modulo from being zero in an empty
            // section.
            case 0: s.insert(s.begin() + long(rng() % (s.size() + 1)), newItem()); break;
            case 1:
                if (!s.empty()) s.erase(s.begin() + long(rng() % s.size()));
                break;
            case 2:
                if (!s.empty()) {
                    // The item is copied before the erase destroys it. Its identifier survives, so
                    // the diff must not report a deletion and an insertion. The target may be the
                    // same section, and the insertion index is drawn after the erase so that it
                    // fits the shorter list.
                    Item it = s[rng() % s.size()];
                    std::erase_if(s, [&](const Item& x) { return x.id == it.id; });
                    auto& to = someSection();
                    to.insert(to.begin() + long(rng() % (to.size() + 1)), it);
                }
                break;
            case 3:
                // A new identifier in the same place has to count as one deletion plus one
                // insertion. The title stays, so failure messages can show an older name.
                if (!s.empty()) s[rng() % s.size()].id = GUID("n" + std::to_string(next++));
                break;
            default:
                // A taller or shorter row also shifts the rows below it, so one change can produce
                // many moves. Grid items keep their size.
                if (!s.empty() && !grid) s[rng() % s.size()].size.height = double(20 + rng() % 40);
                break;
            }
        }
    }

    void step() {
        switch (rng() % 6) {
        case 0:
        case 1: {
            mutate();
            const bool animated = rng() % 2;
            view->reloadData(animated);
            checkUpdates();
            if (rng() % 2) {
                // The second reload comes 0.05 s after the first, with the opposite animation
                // flag, so it can catch cells halfway through their animation.
                wait(0.05);
                mutate();
                view->reloadData(!animated);
                checkUpdates();
            }
            break;
        }
        case 2: {
            const double maxY = std::max(0.0, view->layoutState().contentSize.height - view->bounds().size.height);
            // The offset stays between 0 and the furthest scroll position. With content shorter
            // than the view, maxY is 0 and the + 1 leaves 0 as the one choice.
            view->scrollView()->setContentOffset({0, double(rng() % uint64_t(maxY + 1))});
            break;
        }
        case 3: {
            // Widths from 200 to 399 make the grid reflow between two and four columns. List rows
            // are given the new width before the reload so that each still fills its line.
            const double w = 200 + double(rng() % 200);
            view->setFrame({{0, 0}, {w, 400}});
            view->scrollView()->setFrame(view->bounds());
            for (auto& s : model->sections)
                for (auto& it : s)
                    if (!grid) it.size.width = w;
            view->reloadData(rng() % 2);
            checkUpdates();
            break;
        }
        case 4: {
            const auto& ids = view->layoutState().attributes;
            // Leaving early on an empty layout avoids a modulo by zero below.
            if (ids.empty()) break;
            auto it = ids.begin();
            std::advance(it, long(rng() % ids.size()));
            view->selectCell(it->first, rng() % 2);
            break;
        }
        default:
            if (rng() % 2 && view->primarySelection())
                view->deselectCell(GUID(*view->primarySelection()));
            else
                view->resetSecondarySelection();
            break;
        }
        // The pause is short on purpose: the next step may start while this one's animations are
        // still under way.
        wait(0.03);
    }

    // Must run right after a reload, since it compares the view's previous and current layout. An
    // identifier in both counts as moved when its attributes differ in any way, not just in
    // position.
    void checkUpdates() {
        const LayoutState& a = view->oldLayoutState();
        const LayoutState& b = view->layoutState();
        std::set<std::string> ins, del, mov;
        for (const auto& [id, x] : b.attributes)
            if (!a.attributes.contains(id)) ins.insert(id.text());
        for (const auto& [id, x] : a.attributes) {
            const auto it = b.attributes.find(id);
            if (it == b.attributes.end())
                del.insert(id.text());
            else if (!(it->second == x))
                mov.insert(id.text());
        }
        std::set<std::string> gotIns, gotDel, gotMov;
        for (const auto& u : view->lastUpdates().insertions) gotIns.insert(u.id.text());
        for (const auto& u : view->lastUpdates().deletions) gotDel.insert(u.id.text());
        for (const auto& u : view->lastUpdates().moves) gotMov.insert(u.id.text());
        EXPECT_EQ(gotIns, ins);
        EXPECT_EQ(gotDel, del);
        EXPECT_EQ(gotMov, mov);
        // The sets above swallow duplicates, so the list's length is compared as well.
        EXPECT_EQ(view->lastUpdates().insertions.size(), ins.size()) << "no identifier listed twice";
        seen += ins.size() + del.size() + mov.size();
    }

    // The frames a flow of the model gives, computed row by row.
    void checkLayout() {
        const double W = view->bounds().size.width;
        double y = 0;
        std::set<std::string> laidOut;
        for (size_t s = 0; s < model->sections.size(); ++s) {
            double x = 0, rowHeight = 0;
            for (size_t i = 0; i < model->sections[s].size(); ++i) {
                const Item& it = model->sections[s][i];
                // Wraps when the item would pass the right edge: at width 320 the fifth 80-wide
                // item would end at 400, so it starts a new row 60 lower. An item too wide for an
                // empty row changes nothing here, because rowHeight is still 0.
                if (x + it.size.width > W) {
                    y += rowHeight;
                    x = 0;
                    rowHeight = 0;
                }
                rowHeight = std::max(rowHeight, it.size.height);
                const ItemAttributes* a = view->layoutState().find(it.id);
                ASSERT_NE(a, nullptr) << it.title;
                EXPECT_EQ(a->frame, (graphics::Rect{{x, y}, it.size})) << it.title;
                EXPECT_EQ(a->indexPath, (PMIndexPath{int64_t(i), int64_t(s)}));
                x += it.size.width;
                laidOut.insert(it.id.text());
            }
            // A section closes its last row, so the next one starts at the left edge below it. An
            // empty section adds no height.
            y += rowHeight;
        }
        // Equal counts rule out attributes left over from items that are gone from the model.
        EXPECT_EQ(laidOut.size(), view->layoutState().attributes.size());
    }

    void checkSettled() {
        wait(1.0);
        view->setNeedsLayout();
        view->layoutIfNeeded();
        EXPECT_EQ(view->runningAnimationCount(), 0u);
        checkLayout();
        const auto& scroll = *view->scrollView();
        // The visible area grown by 100 points on each side: at offset 0 a 400-point view covers y
        // from -100 to 500.
        const graphics::Rect area{{scroll.contentOffset().x - 100, scroll.contentOffset().y - 100},
                                  {scroll.bounds().size.width + 200, scroll.bounds().size.height + 200}};
        std::set<std::string> expected;
        for (const auto& [id, a] : view->layoutState().attributes) {
            // Selected cells are expected to stay live however far they have scrolled away.
            const bool selected = (view->primarySelection() && *view->primarySelection() == id) ||
                                  view->secondarySelection().contains(id);
            const graphics::Rect f = a.frame;
            // The comparisons are strict: an item that merely touches the edge of the area, or has
            // no width or height, doesn't belong to the window.
            const bool meets = f.minX() < area.maxX() && area.minX() < f.maxX() && f.minY() < area.maxY() &&
                               area.minY() < f.maxY() && f.width() > 0 && f.height() > 0;
            if (selected || meets) expected.insert(id.text());
        }
        std::set<std::string> live;
        std::set<const CollectionViewProCell*> cells;
        for (const auto& [id, c] : view->cells()) {
            live.insert(id.text());
            // The insertion fails when the same cell object already stands under another
            // identifier.
            EXPECT_TRUE(cells.insert(c.get()).second) << "live twice: " << id.text();
            const ItemAttributes* a = view->layoutState().find(id);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(c->frame(), a->frame) << id.text();
            EXPECT_EQ(c->alpha(), a->alpha);
            EXPECT_EQ(c->id, id);
            EXPECT_EQ(c->superview().get(), view->scrollView().get());
            EXPECT_EQ(c->layer().zPosition(), 0);
        }
        EXPECT_EQ(live, expected);
        const auto* pool = view->cellPool("cell");
        EXPECT_LE(int64_t(pool->pooledElements().size()), pool->capacity());
        for (const auto& p : pool->pooledElements()) {
            EXPECT_FALSE(cells.contains(p.get())) << "pooled while live";
            EXPECT_FALSE(p->superview()) << "a pooled cell left in the view";
        }
        size_t inScroll = 0;
        for (const auto& v : view->scrollView()->subviews())
            if (dynamic_cast<CollectionViewProCell*>(v.get())) ++inScroll;
        EXPECT_EQ(inScroll, live.size()) << "no stray cells in the scroll view";
    }

    std::mt19937_64 rng;
    bool grid;
    int next = 0;
    size_t seen = 0;  // updates checked
};

// Grid seeds 74 and 76 drop pooled cells in the middle of a window update: the compositor once
// went on drawing its tiles with a Cairo context it had freed.
TEST(CollectionDiffProperty, RandomProgramsOnAListAndAGrid) {
    for (uint64_t seed = 1; seed <= 80; ++seed)
        for (bool grid : {false, true}) {
            SCOPED_TRACE((grid ? "grid, seed " : "list, seed ") + std::to_string(seed));
            DiffRun run({grid, seed});
            // A run stops at its first failure, since later steps would just repeat its
            // consequences. It settles after each fifth step; in between, changes pile up on
            // unfinished animations.
            for (int i = 0; i < 25 && !::testing::Test::HasFailure(); ++i) {
                run.step();
                if (i % 5 == 4) run.checkSettled();
            }
            run.checkSettled();
            // Guards against a program whose checks all pass because no reload had any update to
            // report.
            EXPECT_GT(run.seen, 0u) << "the program changed nothing";
            if (::testing::Test::HasFailure()) return;
        }
}

}  // namespace
}  // namespace pemlark
