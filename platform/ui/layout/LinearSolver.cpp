/*
 * Solves weighted linear constraints with an incremental simplex tableau. Each addConstraint turns
 * its terms into a row over the symbols that are not basic, picks a symbol to solve the row for,
 * substitutes that symbol everywhere else and then pivots until the weighted error in mObjective
 * can fall no further. A basic symbol's value is its row's constant and any other symbol stands at
 * 0, which is how value reads the result. Each slot's column lists the rows that may hold its
 * symbol, so a substitution visits those rows alone. A refused constraint is undone by replaying
 * the accepted ones.
 */
#include "platform/ui/layout/LinearSolver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace pemlark::ui {

namespace {

// The one tolerance of the solver: cells this small are dropped from rows, and constants this
// small count as zero when a required constraint is checked.
bool nearZero(double v) { return std::fabs(v) < 1.0e-8; }

// Pivots one optimisation may take before it gives up (a cycling tableau).
constexpr int PIVOT_LIMIT = 100000;

}  // namespace

// Rows

const LinearSolver::Cell* LinearSolver::Row::find(const Symbol& s) const {
    // Relies on the cells being sorted by id. The pointer returned is good only until the row's
    // cells change.
    const auto it = std::lower_bound(cells.begin(), cells.end(), s.id,
                                     [](const Cell& c, uint32_t id) { return c.symbol.id < id; });
    return it != cells.end() && it->symbol.id == s.id ? &*it : nullptr;
}

// Adds to a cell that is already there, and takes it out when the sum cancels: 2 and then -2 leave
// no cell.
void LinearSolver::Row::insert(const Symbol& s, double coefficient) {
    const auto it = std::lower_bound(cells.begin(), cells.end(), s.id,
                                     [](const Cell& c, uint32_t id) { return c.symbol.id < id; });
    if (it != cells.end() && it->symbol.id == s.id) {
        it->coefficient += coefficient;
        if (nearZero(it->coefficient)) cells.erase(it);
        return;
    }
    const double sum = 0.0 + coefficient;
    if (!nearZero(sum)) cells.insert(it, {s, sum});
}

void LinearSolver::Row::remove(const Symbol& s) {
    if (const Cell* c = find(s)) cells.erase(cells.begin() + (c - cells.data()));
}

// The row stands for an equation equal to 0, so flipping every sign keeps its meaning.
void LinearSolver::Row::reverseSign() {
    constant = -constant;
    for (Cell& c : cells) c.coefficient = -c.coefficient;
}

// Reads the row as equal to 0 and rewrites it as the value of s, which the row must hold. From 2x
// + 4y - 6 = 0 the factor is -0.5, giving x = -2y + 3.
void LinearSolver::Row::solveFor(const Symbol& s) {
    const Cell* cell = find(s);
    const double coefficient = -1.0 / cell->coefficient;
    cells.erase(cells.begin() + (cell - cells.data()));
    constant *= coefficient;
    for (Cell& c : cells) c.coefficient *= coefficient;
}

// The row is the value of lhs; moving lhs to the other side lets it be solved for rhs. From s = 10
// - 2e comes e = 5 - 0.5s.
void LinearSolver::Row::solveFor(const Symbol& lhs, const Symbol& rhs) {
    insert(lhs, -1.0);
    solveFor(rhs);
}

double LinearSolver::Row::coefficientFor(const Symbol& s) const {
    const Cell* c = find(s);
    return c ? c->coefficient : 0.0;
}

// The tableau

LinearSolver::Symbol LinearSolver::newSymbol(Kind kind) {
    // Id 0 means no symbol, so the first slot is filled before any id is handed out. Growing
    // mSlots moves its slots, so no Slot reference may be held across this call.
    if (mSlots.empty()) mSlots.emplace_back();
    const Symbol s{uint32_t(mSlots.size()), kind};
    mSlots.emplace_back().kind = kind;
    return s;
}

void LinearSolver::makeBasic(const Symbol& s, Row row) {
    Slot& slot = mSlots[s.id];
    for (const Cell& c : row.cells) mSlots[c.symbol.id].column.push_back(s.id);
    mColumnEntries += row.cells.size();
    slot.row = std::move(row);
    slot.basic = true;
    // Stale entries are dropped once they outnumber the live ones: a long run of pivots keeps
    // the index within a few times the tableau's size.
    if (mColumnEntries > 2 * mIndexedCells + 4096) reindex();
}

void LinearSolver::reindex() {
    for (Slot& slot : mSlots) {
        // A column that grew large gives its memory back; small ones keep theirs for the refill.
        if (slot.column.capacity() > 64) std::vector<uint32_t>().swap(slot.column);
        else slot.column.clear();
    }
    size_t cells = 0;
    for (uint32_t id = 1; id < mSlots.size(); ++id) {
        if (!mSlots[id].basic) continue;
        for (const Cell& c : mSlots[id].row.cells) mSlots[c.symbol.id].column.push_back(id);
        cells += mSlots[id].row.cells.size();
    }
    mIndexedCells = mColumnEntries = cells;
}

LinearSolver::Row LinearSolver::takeBasic(const Symbol& s) {
    // Its column entries go stale; readers of a column check the row.
    Slot& slot = mSlots[s.id];
    slot.basic = false;
    return std::exchange(slot.row, {});
}

void LinearSolver::insertRow(Row& target, const Row& other, double coefficient, uint32_t basic) {
    // Per symbol the same sum, in the same order, as adding other's cells one by one.
    target.constant += other.constant * coefficient;
    // Three cells going into a row of 25 or more take the search path, as 24 < 25; into 24 cells
    // they are merged.
    if (other.cells.size() * 8 < target.cells.size()) {
        insertFewCells(target, other, coefficient, basic);
        return;
    }
    // About as many cells each: the merge of two sorted rows.
    mScratch.clear();
    mScratch.reserve(target.cells.size() + other.cells.size());
    auto a = target.cells.begin();
    const auto aEnd = target.cells.end();
    for (const Cell& b : other.cells) {
        while (a != aEnd && a->symbol.id < b.symbol.id) mScratch.push_back(*a++);
        const double term = b.coefficient * coefficient;
        if (a != aEnd && a->symbol.id == b.symbol.id) {
            const double sum = a->coefficient + term;
            if (!nearZero(sum)) mScratch.push_back({a->symbol, sum});
            ++a;
        } else {
            const double sum = 0.0 + term;
            if (!nearZero(sum)) {
                mScratch.push_back({b.symbol, sum});
                // A basic of 0 means the target has no slot: the objective, the artificial row or
                // a row still being built. Those are never listed in columns.
                if (basic) {
                    mSlots[b.symbol.id].column.push_back(basic);
                    ++mColumnEntries;
                }
            }
        }
    }
    mScratch.insert(mScratch.end(), a, aEnd);
    // The swap hands the old cells' storage to mScratch for the next sum.
    target.cells.swap(mScratch);
}

void LinearSolver::insertFewCells(Row& target, const Row& other, double coefficient, uint32_t basic) {
    // A long row and a short one (the objective and a substituted row): the long one's cells are
    // found by search and changed in place, and it is moved only where cells come or go.
    std::vector<Cell>& cells = target.cells;
    mScratch.clear();  // the new cells, by id
    bool cancelled = false;
    auto at = cells.begin();
    for (const Cell& b : other.cells) {
        // Both rows are sorted, so each search can start where the last one ended.
        at = std::lower_bound(at, cells.end(), b.symbol.id, [](const Cell& c, uint32_t id) { return c.symbol.id < id; });
        const double term = b.coefficient * coefficient;
        if (at != cells.end() && at->symbol.id == b.symbol.id) {
            at->coefficient += term;
            if (nearZero(at->coefficient)) {
                // Marked rather than erased, so the iterator and the ids used by the following
                // searches stay good.
                at->symbol.kind = Kind::invalid;  // to go below
                cancelled = true;
            }
            ++at;
        } else if (const double sum = 0.0 + term; !nearZero(sum)) {
            mScratch.push_back({b.symbol, sum});
            if (basic) {
                mSlots[b.symbol.id].column.push_back(basic);
                ++mColumnEntries;
            }
        }
    }
    if (cancelled) std::erase_if(cells, [](const Cell& c) { return c.symbol.kind == Kind::invalid; });
    if (mScratch.empty()) return;
    // Merged from the back, in place.
    size_t i = cells.size(), j = mScratch.size();
    cells.resize(i + j);
    // The write position is i + j, never below the next unread cell, so nothing is overwritten
    // early. Once j is 0 the remaining cells are already in place.
    for (size_t w = cells.size(); j > 0;) {
        if (i > 0 && cells[i - 1].symbol.id > mScratch[j - 1].symbol.id) cells[--w] = cells[--i];
        else cells[--w] = mScratch[--j];
    }
}

void LinearSolver::substituteIn(Row& target, const Symbol& s, const Row& row, uint32_t basic) {
    const Cell* cell = target.find(s);
    if (!cell) return;
    // Copied out first, as the erase below invalidates cell.
    const double coefficient = cell->coefficient;
    target.cells.erase(target.cells.begin() + (cell - target.cells.data()));
    insertRow(target, row, coefficient, basic);
}

void LinearSolver::substitute(const Symbol& s, const Row& row) {
    // row does not hold s, so no row gains s here and its column empties.
    std::vector<uint32_t> column = std::move(mSlots[s.id].column);
    // A row listed twice is changed once: the first visit removes s, and the second finds nothing.
    for (const uint32_t id : column) {
        Slot& slot = mSlots[id];
        if (slot.basic) substituteIn(slot.row, s, row, id);
    }
    mColumnEntries -= column.size();
    column.clear();
    mSlots[s.id].column = std::move(column);
    // The objective and the artificial row are in no column, so they are brought up to date by
    // hand. Missing one would leave a basic symbol among its cells.
    substituteIn(mObjective, s, row, 0);
    if (mArtificial) substituteIn(*mArtificial, s, row, 0);
}

// The solver

int LinearSolver::addVariable() {
    mVariables.push_back({});
    return int(mVariables.size()) - 1;
}

LinearSolver::Symbol LinearSolver::variableSymbol(int variable) {
    Symbol& s = mVariables[size_t(variable)];
    // The symbol is made at first use, so ids follow the order in which constraints name the
    // variables, and ids decide the pivot order.
    if (s.kind == Kind::invalid) s = newSymbol(Kind::external);
    return s;
}

// Builds the constraint as an equation equal to 0, with basic variables replaced by their rows.
// New symbols take up the slack or the error, and tag remembers them for chooseSubject. Terms with
// an unknown variable or a coefficient near zero are skipped.
LinearSolver::Row LinearSolver::createRow(std::span<const Term> terms, double constant, Relation relation,
                                          double weight, Tag& tag) {
    Row row;
    row.constant = constant;
    for (const Term& t : terms) {
        if (nearZero(t.coefficient) || t.variable < 0 || size_t(t.variable) >= mVariables.size()) continue;
        // Must come before slot is bound, since it may grow mSlots.
        const Symbol s = variableSymbol(t.variable);
        if (const Slot& slot = mSlots[s.id]; slot.basic) insertRow(row, slot.row, t.coefficient, 0);
        else row.insert(s, t.coefficient);
    }
    const bool required = weight >= REQUIRED;
    if (relation != Relation::equal) {
        // Slack is never negative, so it is added for lessOrEqual and subtracted for
        // greaterOrEqual. The error works against it at a cost: x - 100 <= 0 of weight 5 becomes x
        // - 100 + slack - error = 0, and x = 120 needs an error of 20, costing 100.
        const double coefficient = relation == Relation::lessOrEqual ? 1.0 : -1.0;
        const Symbol slack = newSymbol(Kind::slack);
        tag.marker = slack;
        row.insert(slack, coefficient);
        if (!required) {
            const Symbol error = newSymbol(Kind::error);
            tag.other = error;
            row.insert(error, -coefficient);
            mObjective.insert(error, weight);
        }
    } else if (!required) {
        // Two errors, one per direction, since neither can go below 0: a miss of 3 either way
        // costs 3 times the weight.
        const Symbol plus = newSymbol(Kind::error), minus = newSymbol(Kind::error);
        tag.marker = plus;
        tag.other = minus;
        row.insert(plus, -1.0);
        row.insert(minus, 1.0);
        mObjective.insert(plus, weight);
        mObjective.insert(minus, weight);
    } else {
        // A dummy is never chosen to enter the basis, so the optimiser cannot use it to loosen the
        // equality.
        const Symbol dummy = newSymbol(Kind::dummy);
        tag.marker = dummy;
        row.insert(dummy, 1.0);
    }
    // A constant of at least 0 lets the row start as a feasible value for a slack, error or
    // artificial symbol.
    if (row.constant < 0) row.reverseSign();
    return row;
}

// A variable comes first, as it may take either sign. Otherwise one of the constraint's own new
// symbols will do if its coefficient is negative: 5 - s = 0 gives s = 5, while 5 + s = 0 would
// give a forbidden -5. An invalid result sends add to the other ways.
LinearSolver::Symbol LinearSolver::chooseSubject(const Row& row, const Tag& tag) {
    for (const Cell& c : row.cells)
        if (c.symbol.kind == Kind::external) return c.symbol;
    const auto pivotable = [](const Symbol& s) { return s.kind == Kind::slack || s.kind == Kind::error; };
    if (pivotable(tag.marker) && row.coefficientFor(tag.marker) < 0) return tag.marker;
    if (pivotable(tag.other) && row.coefficientFor(tag.other) < 0) return tag.other;
    return {};
}

bool LinearSolver::allDummies(const Row& row) {
    for (const Cell& c : row.cells)
        if (c.symbol.kind != Kind::dummy) return false;
    return true;
}

bool LinearSolver::addConstraint(std::span<const Term> terms, double constant, Relation relation, double weight) {
    // Written as a negation so that a NaN weight is turned away along with zero and negative ones.
    if (!std::isfinite(constant) || !(weight > 0)) return false;
    for (const Term& t : terms)
        if (!std::isfinite(t.coefficient)) return false;
    weight = std::min(weight, REQUIRED);
    if (!add(terms, constant, relation, weight)) {
        // The refused constraint may have pivoted the tableau: it is built again without it.
        rebuild();
        return false;
    }
    mAccepted.push_back({std::vector<Term>(terms.begin(), terms.end()), constant, relation, weight});
    return true;
}

void LinearSolver::rebuild() {
    // Symbols are made again in the order they were first, so their ids order them as before.
    std::vector<Accepted> accepted = std::move(mAccepted);
    mAccepted.clear();
    mSlots.clear();
    mColumnEntries = mIndexedCells = 0;
    mObjective = {};
    for (Symbol& s : mVariables) s = {};
    // Replayed through add, which records nothing, so the saved list can be put back whole.
    // Reading values needs no new indices, since mVariables keeps its length.
    for (const Accepted& a : accepted) add(a.terms, a.constant, a.relation, a.weight);
    mAccepted = std::move(accepted);
}

bool LinearSolver::add(std::span<const Term> terms, double constant, Relation relation, double weight) {
    Tag tag;
    Row row = createRow(terms, constant, relation, weight, tag);
    Symbol subject = chooseSubject(row, tag);
    // Only required equalities are left in such a row. After x = 10, adding x = 12 leaves a
    // constant of 2 and is refused; adding x = 10 again leaves 0 and is kept as redundant.
    if (subject.kind == Kind::invalid && allDummies(row)) {
        if (!nearZero(row.constant)) return false;  // contradicts the required ones before
        subject = tag.marker;
    }
    if (subject.kind == Kind::invalid) {
        if (!addWithArtificialVariable(row)) return false;
    } else {
        row.solveFor(subject);
        // Every other row must lose the subject before it becomes basic, because basic symbols may
        // not appear in the cells of any row.
        substitute(subject, row);
        makeBasic(subject, std::move(row));
    }
    optimize(mObjective);
    return true;
}

// Used when no symbol can start the row. An extra symbol stands for the row's whole value and is
// minimised; if it reaches 0 the constraint can hold together with the earlier ones.
bool LinearSolver::addWithArtificialVariable(const Row& row) {
    const Symbol art = newSymbol(Kind::slack);
    makeBasic(art, row);
    Row artificial = row;
    // While this is set, substitute keeps the temporary objective in step with each pivot.
    mArtificial = &artificial;
    optimize(artificial);
    const bool success = nearZero(artificial.constant);
    mArtificial = nullptr;
    // The extra symbol may still be basic, so it is pivoted out in exchange for a slack or error.
    if (mSlots[art.id].basic) {
        Row basic = takeBasic(art);
        if (basic.cells.empty()) return success;
        const Symbol entering = anyPivotableSymbol(basic);
        if (entering.kind == Kind::invalid) return false;
        basic.solveFor(art, entering);
        substitute(entering, basic);
        makeBasic(entering, std::move(basic));
    }
    // Cleared from every row that still holds it, so later pivots cannot bring it back.
    for (const uint32_t id : mSlots[art.id].column)
        if (Slot& slot = mSlots[id]; slot.basic) slot.row.remove(art);
    mColumnEntries -= mSlots[art.id].column.size();
    mSlots[art.id].column.clear();
    mObjective.remove(art);
    return success;
}

// Each round exchanges one symbol for another until none can lower the objective. At the limit it
// stops where it is, and the values read are those of that tableau.
void LinearSolver::optimize(Row& objective) {
    for (int pivots = 0;; ++pivots) {
        if (pivots >= PIVOT_LIMIT) {
            mPivotLimitReached = true;
            return;
        }
        const Symbol entering = enteringSymbol(objective);
        if (entering.kind == Kind::invalid) return;
        const Symbol leaving = leavingSymbol(entering);
        if (leaving.kind == Kind::invalid) return;  // unbounded: weighted rows keep it from happening
        Row row = takeBasic(leaving);
        row.solveFor(leaving, entering);
        substitute(entering, row);
        makeBasic(entering, std::move(row));
    }
}

LinearSolver::Symbol LinearSolver::enteringSymbol(const Row& objective) const {
    // Symbols outside the basis stand at 0, so raising one with a negative coefficient lowers the
    // objective. Cells are sorted, so the lowest id wins, which keeps the choice repeatable.
    for (const Cell& c : objective.cells)
        if (c.symbol.kind != Kind::dummy && c.coefficient < 0.0) return c.symbol;
    return {};
}

LinearSolver::Symbol LinearSolver::leavingSymbol(const Symbol& entering) const {
    // The smallest ratio; among equal ones the lowest id, as a walk of the rows by id that takes
    // only a strictly smaller ratio would. A row listed twice gives the same ratio twice.
    double ratio = std::numeric_limits<double>::max();
    Symbol found;
    for (const uint32_t id : mSlots[entering.id].column) {
        const Slot& slot = mSlots[id];
        // Variables may go below 0 and so set no limit on the entering symbol.
        if (!slot.basic || slot.kind == Kind::external) continue;
        const double c = slot.row.coefficientFor(entering);
        if (c < 0.0) {
            // How far the entering symbol can rise before this row reaches 0. With 10 - 2e and 12
            // - 3e the ratios are 5 and 4, so the second leaves; taking the first would make the
            // second negative.
            const double r = -slot.row.constant / c;
            if (r < ratio || (r == ratio && found.id != 0 && id < found.id)) {
                ratio = r;
                found = {id, slot.kind};
            }
        }
    }
    return found;
}

LinearSolver::Symbol LinearSolver::anyPivotableSymbol(const Row& row) {
    for (const Cell& c : row.cells)
        if (c.symbol.kind == Kind::slack || c.symbol.kind == Kind::error) return c.symbol;
    return {};
}

double LinearSolver::value(int variable) const {
    if (variable < 0 || size_t(variable) >= mVariables.size()) return 0;
    const Symbol& s = mVariables[size_t(variable)];
    // A variable that no constraint has named has no slot to read.
    if (s.kind == Kind::invalid) return 0;
    const Slot& slot = mSlots[s.id];
    return slot.basic ? slot.row.constant : 0.0;
}

}  // namespace pemlark::ui
