// The constraint solver on systems whose solution is known by construction, added in shuffled
// orders so that every constraint substitutes into rows made before it: required equalities that
// fix every variable, bounds that hold or are refused (the tableau built again), and weighted
// wishes against each other and against required bounds.
#include "platform/ui/layout/LinearSolver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace pemlark::ui {
namespace {

using Rel = LinearSolver::Relation;
using Term = LinearSolver::Term;
constexpr double REQUIRED = LinearSolver::REQUIRED;

struct Constraint {
    std::vector<Term> terms;
    double constant;
    Rel relation;
    double weight;
};

TEST(LinearSolver, ShuffledTriangularSystemsReachTheirKnownSolutionThroughRefusalsAndRebuilds) {
    struct Case {
        int variables;
        int links;  // earlier variables each equation also holds
        unsigned seed;
    };
    const Case cases[] = {{1, 0, 1}, {5, 1, 2}, {40, 2, 3}, {40, 5, 4}, {120, 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.variables << " variables, seed " << c.seed);
        std::mt19937 rng(c.seed);
        const auto below = [&](int n) { return int(rng() % unsigned(n)); };
        LinearSolver solver;
        std::vector<double> want;
        for (int i = 0; i < c.variables; ++i) {
            EXPECT_EQ(solver.addVariable(), i);
            want.push_back(double(below(200) - 100));
        }
        // Weak wishes first, away from the solution, so that the equalities pivot them out.
        std::vector<Constraint> all;
        for (int i = 0; i < c.variables; ++i)
            all.push_back({{{i, 1}}, -double(below(50)), Rel::equal, 1.0 + below(1000)});
        // Equation k holds x_k and a few earlier ones: together they fix every variable.
        std::vector<Constraint> equalities;
        for (int k = 0; k < c.variables; ++k) {
            Constraint e{{{k, double(1 + below(3))}}, 0, Rel::equal, REQUIRED};
            for (int l = 0; l < c.links && k > 0; ++l) e.terms.push_back({below(k), double(below(5) - 2)});
            for (const Term& t : e.terms) e.constant -= t.coefficient * want[size_t(t.variable)];
            equalities.push_back(e);
        }
        std::shuffle(equalities.begin(), equalities.end(), rng);
        all.insert(all.end(), equalities.begin(), equalities.end());
        for (const Constraint& k : all) EXPECT_TRUE(solver.addConstraint(k.terms, k.constant, k.relation, k.weight));
        const auto expectSolution = [&](const char* when) {
            SCOPED_TRACE(when);
            for (int i = 0; i < c.variables; ++i) ASSERT_NEAR(solver.value(i), want[size_t(i)], 1e-6) << "x" << i;
        };
        expectSolution("equalities");

        // Bounds over sums of two variables: those the solution meets are kept, the others refused.
        for (int n = 0; n < 30; ++n) {
            const int a = below(c.variables), b = below(c.variables);
            const double sum = want[size_t(a)] + want[size_t(b)], slack = double(below(7) - 3);
            const bool upper = below(2) != 0;
            const std::vector<Term> terms{{a, 1}, {b, 1}};
            // sum - bound <= 0 or sum - bound >= 0.
            const double bound = sum + (upper ? slack : -slack);
            const bool holds = slack >= 0;
            EXPECT_EQ(solver.addConstraint(terms, -bound, upper ? Rel::lessOrEqual : Rel::greaterOrEqual, REQUIRED), holds)
                << "x" << a << " + x" << b << (upper ? " <= " : " >= ") << bound;
        }
        // A contradicting equality is refused too, and a variable added afterwards is still free.
        EXPECT_FALSE(solver.addConstraint(std::vector<Term>{{0, 1}}, -(want[0] + 1), Rel::equal, REQUIRED));
        const int extra = solver.addVariable();
        EXPECT_TRUE(solver.addConstraint(std::vector<Term>{{extra, 1}, {0, -1}}, -7, Rel::equal, REQUIRED));
        EXPECT_DOUBLE_EQ(solver.value(extra), want[0] + 7);
        expectSolution("after refusals");
        EXPECT_FALSE(solver.reachedPivotLimit());
    }
}

TEST(LinearSolver, WeightedWishesGiveWayToHeavierOnesAndToRequiredBounds) {
    struct Case {
        const char* name;
        std::vector<Constraint> constraints;  // over x0, x1
        double x0, x1;
    };
    const Case cases[] = {
        {"the heavier of two wishes wins, in either order",
         {{{{0, 1}}, -10, Rel::equal, 1}, {{{0, 1}}, -30, Rel::equal, 1000}}, 30, 0},
        {"a required upper bound caps a wish",
         {{{{0, 1}}, -80, Rel::equal, 1000}, {{{0, 1}}, -50, Rel::lessOrEqual, REQUIRED}}, 50, 0},
        {"a bound through another variable: x0 <= x1 - 5, x1 = 20",
         {{{{0, 1}}, -100, Rel::equal, 10},
          {{{0, 1}, {1, -1}}, 5, Rel::lessOrEqual, REQUIRED},
          {{{1, 1}}, -20, Rel::equal, REQUIRED}},
         15, 20},
        {"a weak inequality bends, a heavier one holds",
         {{{{0, 1}}, -40, Rel::greaterOrEqual, 1}, {{{0, 1}}, -25, Rel::lessOrEqual, 100}, {{{1, 1}, {0, -2}}, 0, Rel::equal, REQUIRED}},
         25, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool reversed : {false, true}) {
            LinearSolver solver;
            solver.addVariable();
            solver.addVariable();
            std::vector<Constraint> ordered = c.constraints;
            if (reversed) std::reverse(ordered.begin(), ordered.end());
            for (const Constraint& k : ordered) EXPECT_TRUE(solver.addConstraint(k.terms, k.constant, k.relation, k.weight));
            EXPECT_NEAR(solver.value(0), c.x0, 1e-9) << (reversed ? "reversed" : "in order");
            EXPECT_NEAR(solver.value(1), c.x1, 1e-9) << (reversed ? "reversed" : "in order");
        }
    }
}

}  // namespace
}  // namespace pemlark::ui
