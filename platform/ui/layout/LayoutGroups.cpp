/*
 * Splits the rows of one axis into independent sets by union-find and solves each apart through
 * solveTogether. A set is first rewritten with variables numbered from 0, and the bytes of the
 * rewritten rows become its cache key. Values, refusals and the pivot-limit flag are then mapped
 * back to the caller's numbering. mKept carries results from one solve to the next, so an object
 * gains only when it is fed the same axis each time.
 */
#include "platform/ui/layout/LayoutGroups.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace pemlark::ui {

namespace {

// Halves the path as it walks, so later lookups along the same chain are shorter. A root is its
// own parent.
int groupRoot(std::vector<int>& parent, int v) {
    while (parent[size_t(v)] != v) {
        parent[size_t(v)] = parent[size_t(parent[size_t(v)])];
        v = parent[size_t(v)];
    }
    return v;
}

// Raw bytes make the comparison exact: 0.0 and -0.0 give different keys. Fields go in one at a
// time, since a whole struct could bring padding bytes along.
template <typename T>
void appendKeyBytes(std::string& key, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

bool inRange(const LinearSolver::Term& t, int variableCount) { return t.variable >= 0 && t.variable < variableCount; }

}  // namespace

LayoutGroups::Solution LayoutGroups::solveTogether(std::span<const LayoutRow> rows, int variableCount) {
    LinearSolver solver;
    for (int i = 0; i < variableCount; ++i) solver.addVariable();
    Solution s;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!solver.addConstraint(rows[i].terms, rows[i].constant, rows[i].relation, rows[i].weight))
            s.refused.push_back(i);
    s.values.resize(size_t(std::max(0, variableCount)));
    for (int i = 0; i < variableCount; ++i) s.values[size_t(i)] = solver.value(i);
    s.pivotLimitReached = solver.reachedPivotLimit();
    return s;
}

LayoutGroups::Solution LayoutGroups::solve(std::span<const LayoutRow> rows, int variableCount) {
    variableCount = std::max(0, variableCount);
    std::vector<int> parent(static_cast<size_t>(variableCount));
    std::iota(parent.begin(), parent.end(), 0);
    for (const LayoutRow& row : rows) {
        int first = -1;
        for (const LinearSolver::Term& t : row.terms) {
            if (!inRange(t, variableCount)) continue;
            const int r = groupRoot(parent, t.variable);
            // The row's first root stays the root of whatever joins it, so first holds for the
            // whole row. Rows over {0, 1}, {1, 2} and {3} leave two groups: 0 to 2, and 3.
            if (first < 0) first = r;
            else if (r != first) parent[size_t(r)] = first;
        }
    }
    // The rows of each group in order; a row without variables is a group of its own.
    std::vector<std::vector<size_t>> groups;
    std::vector<int> groupOfRoot(static_cast<size_t>(variableCount), -1);
    for (size_t i = 0; i < rows.size(); ++i) {
        int root = -1;
        for (const LinearSolver::Term& t : rows[i].terms)
            if (inRange(t, variableCount)) {
                root = groupRoot(parent, t.variable);
                break;
            }
        if (root < 0) {
            groups.push_back({i});
            continue;
        }
        int& g = groupOfRoot[size_t(root)];
        if (g < 0) {
            g = int(groups.size());
            groups.emplace_back();
        }
        // Indices go in ascending, so a group adds its rows in the caller's order, on which
        // refusals depend.
        groups[size_t(g)].push_back(i);
    }

    mShape = {rows.size(), groups.size(), 0};
    for (const auto& g : groups) mShape.largestGroupRows = std::max(mShape.largestGroupRows, g.size());

    Solution s;
    s.values.assign(size_t(variableCount), 0.0);
    std::unordered_map<std::string, Kept> kept;
    std::vector<int> local(static_cast<size_t>(variableCount), -1);
    std::vector<int> globals;  // by local number
    std::vector<LayoutRow> localRows;
    std::string key;
    for (const std::vector<size_t>& group : groups) {
        // The group's variables numbered in the order its rows first name them: the same rows
        // anywhere in the window make the same key.
        globals.clear();
        localRows.clear();
        key.clear();
        for (const size_t i : group) {
            const LayoutRow& row = rows[i];
            LayoutRow& l = localRows.emplace_back(LayoutRow{{}, row.constant, row.relation, row.weight});
            appendKeyBytes(key, row.constant);
            appendKeyBytes(key, row.relation);
            appendKeyBytes(key, row.weight);
            // The term count marks where a row ends; without it, different rows could run together
            // into equal bytes.
            appendKeyBytes(key, uint32_t(row.terms.size()));
            for (const LinearSolver::Term& t : row.terms) {
                int v = -1;
                if (inRange(t, variableCount)) {
                    int& n = local[size_t(t.variable)];
                    if (n < 0) {
                        n = int(globals.size());
                        globals.push_back(t.variable);
                    }
                    v = n;
                }
                l.terms.push_back({v, t.coefficient});
                appendKeyBytes(key, v);
                appendKeyBytes(key, t.coefficient);
            }
        }
        // Resets just the entries this group used, which costs less than clearing the whole table
        // per group.
        for (const int g : globals) local[size_t(g)] = -1;

        Kept* k = nullptr;
        // This solve's results are searched first: extract takes the entry out of mKept, so a
        // second identical group finds it only in kept.
        if (const auto it = kept.find(key); it != kept.end()) {
            k = &it->second;
        } else if (auto old = mKept.extract(key)) {
            k = &kept.insert(std::move(old)).position->second;
        } else {
            Solution one = solveTogether(localRows, int(globals.size()));
            ++mGroupSolves;
            k = &kept.emplace(key, Kept{std::move(one.values), std::move(one.refused), one.pivotLimitReached})
                     .first->second;
        }
        for (size_t n = 0; n < globals.size(); ++n) s.values[size_t(globals[n])] = k->values[n];
        for (const size_t r : k->refused) s.refused.push_back(group[r]);
        s.pivotLimitReached = s.pivotLimitReached || k->pivotLimitReached;
    }
    // Groups may interleave: {0, 2} refusing row 2 and {1, 3} refusing row 1 give 2, 1 before the
    // sort.
    std::sort(s.refused.begin(), s.refused.end());
    mKept = std::move(kept);
    return s;
}

}  // namespace pemlark::ui
