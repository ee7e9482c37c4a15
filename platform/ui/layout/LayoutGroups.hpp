#pragma once
// The rows of one layout axis solved apart in the groups of variables they join (union-find over
// the rows): a group shares no variable, symbol or pivot with another, so its values are the
// same, bit for bit, as those of one solver over every row. A group whose rows are the same as
// at the last solve keeps its values without a solve. Read by the ui layer's own files; main
// thread only.
#include "platform/ui/layout/LinearSolver.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace pemlark::ui {

struct LayoutRow {
    std::vector<LinearSolver::Term> terms;
    double constant;
    LinearSolver::Relation relation;
    double weight;
};

class LayoutGroups {
public:
    struct Solution {
        std::vector<double> values;   // by variable; 0 where no row names it
        std::vector<size_t> refused;  // the rows given way, by index, in order
        bool pivotLimitReached = false;
    };

    // The rows in the order they are added, over variables 0 to variableCount − 1. Groups not
    // among this solve's are forgotten.
    Solution solve(std::span<const LayoutRow> rows, int variableCount);
    // One solver over every row, in order.
    static Solution solveTogether(std::span<const LayoutRow> rows, int variableCount);
    // Groups solved (not kept) since this object was made.
    [[nodiscard]] uint64_t groupSolves() const { return mGroupSolves; }
    // The last solve's rows, groups, and rows of its largest group.
    struct Shape {
        size_t rows = 0, groups = 0, largestGroupRows = 0;
    };
    [[nodiscard]] Shape lastShape() const { return mShape; }

private:
    struct Kept {
        std::vector<double> values;   // by the group's own variable numbers
        std::vector<size_t> refused;  // by the group's own row numbers
        bool pivotLimitReached = false;
    };
    std::unordered_map<std::string, Kept> mKept;  // by the group's rows, variables renumbered
    uint64_t mGroupSolves = 0;
    Shape mShape;
};

}  // namespace pemlark::ui
