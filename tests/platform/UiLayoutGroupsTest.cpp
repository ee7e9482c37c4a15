// The layout solved group by group, with the groups a change leaves alone kept, held to one
// solver over every row, bit for bit: seeded random systems of rows, and seeded random trees of
// views changed step by step (constants, priorities, activation, intrinsic sizes, the root's
// size). And the layout state of one tree is its root's alone.
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/layout/LayoutEngine.hpp"
#include "platform/ui/layout/LayoutGroups.hpp"
#include "tests/platform/IntrinsicView.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace pemlark::ui {
namespace {

using graphics::Rect;
using graphics::Size;
using Rel = LinearSolver::Relation;
constexpr double REQUIRED = LinearSolver::REQUIRED;

bool sameDoubleBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

void expectSameSolution(const LayoutGroups::Solution& grouped, const LayoutGroups::Solution& together) {
    ASSERT_EQ(grouped.values.size(), together.values.size());
    for (size_t i = 0; i < grouped.values.size(); ++i)
        EXPECT_TRUE(sameDoubleBits(grouped.values[i], together.values[i]))
            << "variable " << i << ": " << grouped.values[i] << " grouped, " << together.values[i] << " together";
    EXPECT_EQ(grouped.refused, together.refused);
    EXPECT_EQ(grouped.pivotLimitReached, together.pivotLimitReached);
}

// Rows over clusters of variables, most rows inside one cluster, a few joining two; constants
// with fractions, multipliers of a half, conflicting required rows and empty ones. As in a
// layout, each variable also tends weakly to a value of its own (a stay, added last).
// Multipliers are exact in binary: with a third, rounding can end an optimisation as unbounded,
// and one solver then leaves every later row unoptimised where the groups confine the stop to
// the group that met it.
std::vector<LayoutRow> randomRows(std::mt19937& rng, int variables, int rows) {
    std::uniform_int_distribution<int> var(0, variables - 1), percent(0, 99);
    std::uniform_real_distribution<double> constant(-400, 400), weight(1, 9);
    const int cluster = std::max(2, variables / 6);
    std::vector<LayoutRow> out;
    for (int r = 0; r < rows; ++r) {
        LayoutRow row{{}, std::round(constant(rng) * 8) / 8, Rel::equal, REQUIRED};
        const int a = var(rng);
        const int base = a / cluster * cluster;
        const int b = percent(rng) < 10 ? var(rng) : std::min(variables - 1, base + var(rng) % cluster);
        static constexpr double COEFFICIENTS[] = {1, -1, 0.5, -0.5, 2, 0.25};
        row.terms.push_back({a, 1});
        if (percent(rng) < 80 && b != a) row.terms.push_back({b, -COEFFICIENTS[size_t(percent(rng)) % 6]});
        if (percent(rng) < 5) row.terms.clear();
        const int kind = percent(rng);
        row.relation = kind < 50 ? Rel::equal : kind < 75 ? Rel::lessOrEqual : Rel::greaterOrEqual;
        const int w = percent(rng);
        row.weight = w < 55 ? REQUIRED : w < 90 ? std::pow(10.0, weight(rng)) : 1e-3;
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<LayoutRow> randomSystem(std::mt19937& rng, int variables, int rows) {
    std::vector<LayoutRow> out = randomRows(rng, variables, rows);
    std::uniform_real_distribution<double> at(-100, 500);
    for (int v = 0; v < variables; ++v) out.push_back({{{v, 1}}, -std::round(at(rng)), Rel::equal, 1e-3});
    return out;
}

TEST(LayoutGroups, RandomSystemsSolveAsOneSolverDoesBeforeAndAfterChanges) {
    struct Case {
        int variables, rows, seeds;
    };
    for (const Case c : {Case{4, 6, 40}, Case{24, 40, 40}, Case{60, 120, 20}, Case{200, 360, 5}}) {
        for (int seed = 0; seed < c.seeds; ++seed) {
            SCOPED_TRACE(::testing::Message() << c.variables << " variables, seed " << seed);
            std::mt19937 rng(uint32_t(seed * 7919 + c.variables));
            std::vector<LayoutRow> rows = randomSystem(rng, c.variables, c.rows);
            LayoutGroups groups;
            expectSameSolution(groups.solve(rows, c.variables), LayoutGroups::solveTogether(rows, c.variables));
            const uint64_t first = groups.groupSolves();
            EXPECT_EQ(groups.solve(rows, c.variables).values.size(), size_t(c.variables));
            EXPECT_EQ(groups.groupSolves(), first) << "the same rows again solve nothing";
            // Changes step by step: a constant, a weight, a row gone, a row added.
            std::uniform_int_distribution<size_t> pick(0, size_t(c.rows) - 1);
            for (int step = 0; step < 6; ++step) {
                SCOPED_TRACE(step);
                LayoutRow& row = rows[pick(rng)];
                switch (step % 4) {
                case 0: row.constant += 12.5; break;
                case 1: row.weight = row.weight >= REQUIRED ? 1000.0 : REQUIRED; break;
                case 2: rows.erase(rows.begin() + std::ptrdiff_t(pick(rng))); break;
                case 3: {
                    const auto more = randomRows(rng, c.variables, 1);
                    rows.insert(rows.begin() + std::ptrdiff_t(pick(rng)), more.front());
                    break;
                }
                }
                const uint64_t before = groups.groupSolves();
                expectSameSolution(groups.solve(rows, c.variables), LayoutGroups::solveTogether(rows, c.variables));
                // A change touches at most the groups it joins or splits, never all of a big system.
                if (c.variables >= 60) {
                    EXPECT_LT(groups.groupSolves() - before, 6u);
                }
            }
        }
    }
}

TEST(LayoutGroups, OnlyTheChangedGroupIsSolvedAgainAndIdenticalGroupsOnce) {
    // Two independent pairs, x0 − x1 = 10 with x0 = 5 and the same over x2, x3: one group's rows
    // twice, solved once; a changed constant solves that group alone.
    std::vector<LayoutRow> rows{
        {{{0, 1}}, -5, Rel::equal, REQUIRED},
        {{{0, 1}, {1, -1}}, -10, Rel::equal, REQUIRED},
        {{{2, 1}}, -5, Rel::equal, REQUIRED},
        {{{2, 1}, {3, -1}}, -10, Rel::equal, REQUIRED},
        {{}, 3, Rel::equal, REQUIRED},  // 3 = 0: given way
    };
    LayoutGroups groups;
    auto s = groups.solve(rows, 5);
    EXPECT_EQ(s.values, (std::vector<double>{5, -5, 5, -5, 0}));
    EXPECT_EQ(s.refused, (std::vector<size_t>{4}));
    EXPECT_EQ(groups.groupSolves(), 2u) << "the pairs alike, and the empty row";
    rows[3].constant = -20;
    s = groups.solve(rows, 5);
    EXPECT_EQ(s.values, (std::vector<double>{5, -5, 5, -15, 0}));
    EXPECT_EQ(s.refused, (std::vector<size_t>{4}));
    EXPECT_EQ(groups.groupSolves(), 3u);
}

using test::IntrinsicView;

// The reference is solved before the layout, on the frames the layout reads (views tend weakly
// to stay where they are).
void layOutAndCompare(View& root) {
    const LayoutFrames together = LayoutEngine::framesSolvedTogether(root);
    root.layoutIfNeeded();
    const LayoutFrames grouped = LayoutEngine::solvedFrames(root);
    ASSERT_EQ(grouped.size(), together.size());
    for (const auto& [view, frame] : together) {
        const auto it = grouped.find(view);
        ASSERT_NE(it, grouped.end());
        const Rect& g = it->second;
        EXPECT_TRUE(sameDoubleBits(g.minX(), frame.minX()) && sameDoubleBits(g.minY(), frame.minY()) &&
                    sameDoubleBits(g.width(), frame.width()) && sameDoubleBits(g.height(), frame.height()))
            << view->accessibilityIdentifier() << ": (" << g.minX() << ", " << g.minY() << ", " << g.width() << ", "
            << g.height() << ") grouped, (" << frame.minX() << ", " << frame.minY() << ", " << frame.width() << ", "
            << frame.height() << ") together";
    }
}

// Panels pinned in the root, rows of labels and icons in them, some centred or halved, some
// placed by the panel's margins or by a guide of its own, some panels right to left, and a few
// constraints across panels, at random priorities; some required ones conflict.
struct RandomTree {
    std::shared_ptr<View> root;
    std::vector<std::shared_ptr<View>> views;
    std::vector<std::shared_ptr<IntrinsicView>> sized;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints;

    explicit RandomTree(std::mt19937& rng) : root(std::make_shared<View>(Rect{{0, 0}, {1200, 800}})) {
        std::uniform_int_distribution<int> percent(0, 99), count(2, 6);
        std::uniform_real_distribution<double> length(0, 300);
        const auto some = [&] { return std::round(length(rng) * 4) / 4; };
        const int panels = count(rng);
        for (int p = 0; p < panels; ++p) {
            auto panel = std::make_shared<View>(Rect{{double(p) * 10, 0}, {100, 100}});
            panel->setAccessibilityIdentifier("panel" + std::to_string(p));
            root->addSubview(panel);
            views.push_back(panel);
            add(panel->topAnchor().constraint(root->topAnchor(), some()));
            add(panel->heightAnchor().constraint(root->heightAnchor(), 0.5, -some()));
            if (percent(rng) < 70) add(panel->leftAnchor().constraint(root->leftAnchor(), some()));
            add(panel->widthAnchor().constraintEqualToConstant(some()));
            if (percent(rng) < 30) panel->setSemanticContentAttribute(SemanticContentAttribute::forceRightToLeft);
            std::shared_ptr<LayoutGuide> column;
            if (percent(rng) < 50) {
                column = std::make_shared<LayoutGuide>();
                panel->addLayoutGuide(column);
                add(column->leadingAnchor().constraint(panel->layoutMarginsGuide()->leadingAnchor(), some() / 10));
                add(column->widthAnchor().constraint(panel->widthAnchor(), 0.5));
            }
            std::shared_ptr<View> previous;
            const int rows = count(rng);
            for (int r = 0; r < rows; ++r) {
                std::shared_ptr<View> v;
                if (percent(rng) < 50) {
                    auto s = std::make_shared<IntrinsicView>(Size{some(), percent(rng) < 50 ? 20.0 : -1.0});
                    sized.push_back(s);
                    v = s;
                } else {
                    v = std::make_shared<View>(Rect{{5, 5}, {some(), some()}});
                }
                v->setAccessibilityIdentifier("panel" + std::to_string(p) + "/row" + std::to_string(r));
                panel->addSubview(v);
                views.push_back(v);
                if (column && percent(rng) < 50) add(v->leadingAnchor().constraint(column->trailingAnchor(), 2));
                else add(v->leadingAnchor().constraint(panel->leadingAnchor(), some() / 10));
                if (percent(rng) < 60) add(v->trailingAnchor().constraintLessThanOrEqual(panel->trailingAnchor(), -4));
                if (percent(rng) < 30) add(v->centerXAnchor().constraint(panel->centerXAnchor()));
                add(previous ? v->topAnchor().constraint(previous->bottomAnchor(), some() / 20)
                             : v->topAnchor().constraint(panel->topAnchor(), 4));
                if (percent(rng) < 40) add(v->heightAnchor().constraint(panel->heightAnchor(), 0.5));
                if (percent(rng) < 40) add(v->widthAnchor().constraintEqualToConstant(some()));
                previous = v;
            }
        }
        for (int i = 0; i < panels; ++i)
            if (percent(rng) < 50) {
                const auto& a = views[size_t(percent(rng)) % views.size()];
                const auto& b = views[size_t(percent(rng)) % views.size()];
                if (a != b) add(a->widthAnchor().constraint(b->widthAnchor(), 1, some() / 10));
            }
        for (const auto& c : constraints) {
            const int p = percent(rng);
            if (p < 30) c->setPriority(float(1 + percent(rng) * 10));
        }
        LayoutConstraint::activate(constraints);
    }

    void add(const std::shared_ptr<LayoutConstraint>& c) {
        if (c) constraints.push_back(c);
    }
};

TEST(LayoutGroups, RandomTreesLayOutAsOneSolverDoesThroughChanges) {
    for (int seed = 0; seed < 30; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng{uint32_t(seed)};
        RandomTree t(rng);
        layOutAndCompare(*t.root);
        std::uniform_int_distribution<size_t> pick(0, t.constraints.size() - 1);
        for (int step = 0; step < 10; ++step) {
            SCOPED_TRACE(step);
            auto& c = t.constraints[pick(rng)];
            switch (step % 5) {
            case 0: c->setConstant(c->constant() + 7.25); break;
            case 1: c->setPriority(c->priority() >= 1000 ? 250 : 1000); break;
            case 2: c->setActive(!c->isActive()); break;
            case 3:
                if (!t.sized.empty()) t.sized[pick(rng) % t.sized.size()]->setIntrinsic({33.5, 17});
                break;
            case 4: t.root->setFrame({{0, 0}, {1200.0 - step * 13, 800.0 + step * 7}}); break;
            }
            layOutAndCompare(*t.root);
        }
    }
}

TEST(LayoutGroups, AChangeInOnePanelSolvesThatPanelAloneAndOnlyItsAxis) {
    auto root = std::make_shared<View>(Rect{{0, 0}, {600, 400}});
    std::vector<std::shared_ptr<LayoutConstraint>> widths;
    for (int p = 0; p < 3; ++p) {
        auto panel = std::make_shared<View>(Rect{});
        root->addSubview(panel);
        fill(root, panel, {10, 10 + p * 200.0, 10, 400 - (p + 1) * 200.0});
        auto label = std::make_shared<IntrinsicView>(Size{50, 20});
        panel->addSubview(label);
        auto w = label->widthAnchor().constraintEqualToConstant(80);
        LayoutConstraint::activate({label->leftAnchor().constraint(panel->leftAnchor(), 4),
                                    label->topAnchor().constraint(panel->topAnchor(), 4), w});
        widths.push_back(w);
    }
    root->layoutIfNeeded();
    // The first change after views moved from where they were made solves them all again: the
    // views' weak wishes to stay changed with them.
    widths[1]->setConstant(85);
    root->layoutIfNeeded();
    const uint64_t first = LayoutEngine::groupSolves(*root);
    widths[1]->setConstant(90);
    layOutAndCompare(*root);
    EXPECT_EQ(LayoutEngine::groupSolves(*root), first + 1) << "the middle panel's x group";
    EXPECT_EQ(widths[1]->firstItem().view.lock()->frame().width(), 90);
    EXPECT_EQ(widths[0]->firstItem().view.lock()->frame().width(), 80);
    // Nothing changed: nothing solved, though the root lays out again.
    root->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(LayoutEngine::groupSolves(*root), first + 1);
}

TEST(LayoutGroups, EachTreeKeepsItsOwnLayoutState) {
    auto a = std::make_shared<View>(Rect{{0, 0}, {300, 200}});
    auto b = std::make_shared<View>(Rect{{0, 0}, {300, 200}});
    auto va = std::make_shared<View>(Rect{}), vb = std::make_shared<View>(Rect{});
    a->addSubview(va);
    b->addSubview(vb);
    fill(a, va, {1, 1, 1, 1});
    fill(b, vb, {2, 2, 2, 2});
    a->layoutIfNeeded();
    b->layoutIfNeeded();
    const uint64_t aRequests = LayoutEngine::requestCount(*a), bRequests = LayoutEngine::requestCount(*b);
    const uint64_t bSolves = LayoutEngine::groupSolves(*b);
    va->constraints().front()->setConstant(5);
    EXPECT_NE(LayoutEngine::requestCount(*a), aRequests);
    EXPECT_EQ(LayoutEngine::requestCount(*b), bRequests) << "a change in one tree asks nothing of another";
    a->layoutIfNeeded();
    b->layoutIfNeeded();
    EXPECT_EQ(va->frame(), (Rect{{5, 1}, {294, 198}}));
    EXPECT_EQ(LayoutEngine::groupSolves(*b), bSolves);
    // A tree laid out alone, then put in another, is placed by the tree it joins.
    auto panel = std::make_shared<View>(Rect{{0, 0}, {100, 100}});
    auto inner = std::make_shared<View>(Rect{});
    panel->addSubview(inner);
    fill(panel, inner, {3, 3, 3, 3});
    panel->layoutIfNeeded();
    EXPECT_EQ(inner->frame(), (Rect{{3, 3}, {94, 94}}));
    b->addSubview(panel);
    fill(b, panel, {20, 20, 20, 20});
    b->layoutIfNeeded();
    EXPECT_EQ(panel->frame(), (Rect{{20, 20}, {260, 160}}));
    EXPECT_EQ(inner->frame(), (Rect{{3, 3}, {254, 154}}));
    // And taken out again, it lays out on its own.
    panel->removeFromSuperview();
    panel->setFrame({{0, 0}, {50, 40}});
    panel->layoutIfNeeded();
    EXPECT_EQ(inner->frame(), (Rect{{3, 3}, {44, 34}}));
}

}  // namespace
}  // namespace pemlark::ui
