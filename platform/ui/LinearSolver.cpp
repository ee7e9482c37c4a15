/*
 * Solves linear constraints incrementally with a simplex tableau. Each entry of mRows writes a
 * basic symbol as a constant plus multiples of nonbasic symbols, which stand at zero, so a basic
 * symbol's value is its row's constant. addConstraint turns a constraint into such a row, picks a
 * symbol to be basic in it, and pivots until the weighted error in mObjective is least. A refusal
 * may leave the tableau half changed, so it is then rebuilt from the accepted constraints.
 */
#include "platform/ui/LinearSolver.hpp"

#include <cmath>
#include <limits>

namespace pemlark::ui {

namespace {

bool nearZero(double v) { return std::fabs(v) < 1.0e-8; }

// Pivots one optimisation may take before it gives up (a cycling tableau).
constexpr int PIVOT_LIMIT = 100000;

}  // namespace

void LinearSolver::Row::insert(const Symbol& s, double coefficient) {
    const auto [it, added] = cells.emplace(s, 0.0);
    it->second += coefficient;
    // Cancelled cells are erased, so a cell that is present has a usable coefficient and an empty
    // row really is a constant.
    if (nearZero(it->second)) cells.erase(it);
}

void LinearSolver::Row::insert(const Row& other, double coefficient) {
    constant += other.constant * coefficient;
    for (const auto& [s, c] : other.cells) insert(s, c * coefficient);
}

void LinearSolver::Row::reverseSign() {
    constant = -constant;
    for (auto& [s, c] : cells) c = -c;
}

// Reads the row as 0 = constant + cells and rewrites it as s = the rest. From 0 = -10 + 2x - e it
// makes x = 5 + 0.5e. s must be in the row, as the lookup is not checked.
void LinearSolver::Row::solveFor(const Symbol& s) {
    const auto it = cells.find(s);
    const double coefficient = -1.0 / it->second;
    cells.erase(it);
    constant *= coefficient;
    for (auto& [k, c] : cells) c *= coefficient;
}

// The row starts as lhs = row; adding -lhs makes it equal 0, and it can then be solved for rhs.
void LinearSolver::Row::solveFor(const Symbol& lhs, const Symbol& rhs) {
    insert(lhs, -1.0);
    solveFor(rhs);
}

double LinearSolver::Row::coefficientFor(const Symbol& s) const {
    const auto it = cells.find(s);
    return it == cells.end() ? 0.0 : it->second;
}

void LinearSolver::Row::substitute(const Symbol& s, const Row& row) {
    const auto it = cells.find(s);
    if (it == cells.end()) return;
    const double coefficient = it->second;
    cells.erase(it);
    insert(row, coefficient);
}

int LinearSolver::addVariable() {
    mVariables.push_back({});
    return int(mVariables.size()) - 1;
}

LinearSolver::Symbol LinearSolver::variableSymbol(int variable) {
    Symbol& s = mVariables[size_t(variable)];
    // Symbols are handed out on first use, which also lets rebuild reset them while callers'
    // variable indices stay valid.
    if (s.kind == Kind::invalid) s = newSymbol(Kind::external);
    return s;
}

LinearSolver::Row LinearSolver::createRow(std::span<const Term> terms, double constant, Relation relation,
                                          double weight, Tag& tag) {
    Row row;
    row.constant = constant;
    for (const Term& t : terms) {
        // Terms with a zero coefficient or an unknown variable index are dropped without failing
        // the constraint.
        if (nearZero(t.coefficient) || t.variable < 0 || size_t(t.variable) >= mVariables.size()) continue;
        const Symbol s = variableSymbol(t.variable);
        // A basic variable is replaced by its row, since basic symbols must not appear among the
        // cells of other rows.
        if (const auto it = mRows.find(s); it != mRows.end()) row.insert(it->second, t.coefficient);
        else row.insert(s, t.coefficient);
    }
    const bool required = weight >= REQUIRED;
    if (relation != Relation::equal) {
        // The slack, which is at least 0, takes up the room in the inequality: expr <= 0 becomes
        // expr + slack = 0, and expr >= 0 becomes expr - slack = 0.
        const double coefficient = relation == Relation::lessOrEqual ? 1.0 : -1.0;
        const Symbol slack = newSymbol(Kind::slack);
        tag.marker = slack;
        row.insert(slack, coefficient);
        if (!required) {
            // The error lets a weighted inequality be broken at a price. For x - 100 <= 0 with x
            // at 130, slack is 0 and error is 30, costing 30 times the weight.
            const Symbol error = newSymbol(Kind::error);
            tag.other = error;
            row.insert(error, -coefficient);
            mObjective.insert(error, weight);
        }
    } else if (!required) {
        // One error for each direction, as symbols other than variables cannot go negative: expr =
        // 5 is met by plus = 5, expr = -5 by minus = 5.
        const Symbol plus = newSymbol(Kind::error), minus = newSymbol(Kind::error);
        tag.marker = plus;
        tag.other = minus;
        row.insert(plus, -1.0);
        row.insert(minus, 1.0);
        mObjective.insert(plus, weight);
        mObjective.insert(minus, weight);
    } else {
        // The dummy only marks the row. enteringSymbol passes over dummies, so pivoting never
        // raises one from zero and the equality keeps holding.
        const Symbol dummy = newSymbol(Kind::dummy);
        tag.marker = dummy;
        row.insert(dummy, 1.0);
    }
    // With a constant of at least 0, solving for a symbol whose coefficient is negative gives it a
    // value of at least 0, which chooseSubject relies on.
    if (row.constant < 0) row.reverseSign();
    return row;
}

// A variable is preferred because it may take either sign. Otherwise a new slack or error serves
// if its coefficient is negative; a weighted row has two of opposite sign, so only required rows
// can come back with no subject.
LinearSolver::Symbol LinearSolver::chooseSubject(const Row& row, const Tag& tag) {
    for (const auto& [s, c] : row.cells)
        if (s.kind == Kind::external) return s;
    const auto pivotable = [](const Symbol& s) { return s.kind == Kind::slack || s.kind == Kind::error; };
    if (pivotable(tag.marker) && row.coefficientFor(tag.marker) < 0) return tag.marker;
    if (pivotable(tag.other) && row.coefficientFor(tag.other) < 0) return tag.other;
    return {};
}

bool LinearSolver::allDummies(const Row& row) {
    for (const auto& [s, c] : row.cells)
        if (s.kind != Kind::dummy) return false;
    return true;
}

bool LinearSolver::addConstraint(std::span<const Term> terms, double constant, Relation relation, double weight) {
    // Written as a negated comparison so that a NaN weight is refused too. These early refusals
    // leave the tableau untouched.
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

// Replays the accepted constraints in their original order on an empty tableau, so a refusal costs
// as much as adding them all again.
void LinearSolver::rebuild() {
    std::vector<Accepted> accepted = std::move(mAccepted);
    mAccepted.clear();
    mRows.clear();
    mObjective = {};
    for (Symbol& s : mVariables) s = {};
    for (const Accepted& a : accepted) add(a.terms, a.constant, a.relation, a.weight);
    mAccepted = std::move(accepted);
}

bool LinearSolver::add(std::span<const Term> terms, double constant, Relation relation, double weight) {
    Tag tag;
    Row row = createRow(terms, constant, relation, weight, tag);
    Symbol subject = chooseSubject(row, tag);
    if (subject.kind == Kind::invalid && allDummies(row)) {
        // Only required equalities are left in such a row. After x = 10, a second x = 10 leaves 0
        // and is accepted as redundant, while x = 20 leaves 10 and is refused.
        if (!nearZero(row.constant)) return false;  // contradicts the required ones before
        subject = tag.marker;
    }
    if (subject.kind == Kind::invalid) {
        if (!addWithArtificialVariable(row)) return false;
    } else {
        row.solveFor(subject);
        // Done before the row is stored, so the other rows and the objective lose the subject but
        // the row is not substituted into itself.
        substitute(subject, row);
        mRows[subject] = std::move(row);
    }
    optimize(mObjective);
    return true;
}

// Tests whether a required row can hold by making it the value of a temporary symbol and
// minimising that to 0. After y <= 50, y >= 60 gives 10 + s1 + s2, which cannot fall below 10, so
// it is refused.
bool LinearSolver::addWithArtificialVariable(const Row& row) {
    const Symbol art = newSymbol(Kind::slack);
    mRows[art] = row;
    Row artificial = row;
    // Lets substitute update this local objective along with the tableau during the pivots; it is
    // cleared before any return.
    mArtificial = &artificial;
    optimize(artificial);
    const bool success = nearZero(artificial.constant);
    mArtificial = nullptr;
    // The temporary symbol can still be basic, at zero when the row fits, and has to be pivoted
    // out before it is dropped.
    if (const auto it = mRows.find(art); it != mRows.end()) {
        Row basic = std::move(it->second);
        mRows.erase(it);
        if (basic.cells.empty()) return success;
        const Symbol entering = anyPivotableSymbol(basic);
        if (entering.kind == Kind::invalid) return false;
        basic.solveFor(art, entering);
        substitute(entering, basic);
        mRows[entering] = std::move(basic);
    }
    // Nonbasic traces go as well, or a later optimisation could bring the symbol back and loosen
    // the constraint.
    for (auto& [s, r] : mRows) r.remove(art);
    mObjective.remove(art);
    return success;
}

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
        // The leaving row is taken out first, so substitution rewrites only the remaining rows.
        Row row = std::move(mRows[leaving]);
        mRows.erase(leaving);
        row.solveFor(leaving, entering);
        substitute(entering, row);
        mRows[entering] = std::move(row);
    }
}

LinearSolver::Symbol LinearSolver::enteringSymbol(const Row& objective) const {
    // Nonbasic symbols can only rise from zero, so a negative coefficient is one that lowers the
    // cost; when there is none, the optimum is reached. The lowest id is taken, not the steepest.
    for (const auto& [s, c] : objective.cells)
        if (s.kind != Kind::dummy && c < 0.0) return s;
    return {};
}

// Finds the row that reaches zero first as entering grows: 20 - 2e allows 10 and 6 - e allows 6,
// so the second leaves. A larger step would make its symbol negative. Variables are skipped
// because they may be negative.
LinearSolver::Symbol LinearSolver::leavingSymbol(const Symbol& entering) const {
    double ratio = std::numeric_limits<double>::max();
    Symbol found;
    for (const auto& [s, row] : mRows) {
        if (s.kind == Kind::external) continue;
        const double c = row.coefficientFor(entering);
        if (c < 0.0) {
            const double r = -row.constant / c;
            if (r < ratio) {
                ratio = r;
                found = s;
            }
        }
    }
    return found;
}

LinearSolver::Symbol LinearSolver::anyPivotableSymbol(const Row& row) {
    for (const auto& [s, c] : row.cells)
        if (s.kind == Kind::slack || s.kind == Kind::error) return s;
    return {};
}

void LinearSolver::substitute(const Symbol& s, const Row& row) {
    for (auto& [k, r] : mRows) r.substitute(s, row);
    mObjective.substitute(s, row);
    if (mArtificial) mArtificial->substitute(s, row);
}

double LinearSolver::value(int variable) const {
    if (variable < 0 || size_t(variable) >= mVariables.size()) return 0;
    const Symbol& s = mVariables[size_t(variable)];
    if (s.kind == Kind::invalid) return 0;
    const auto it = mRows.find(s);
    return it == mRows.end() ? 0.0 : it->second.constant;
}

}  // namespace pemlark::ui
