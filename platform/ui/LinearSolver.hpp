#pragma once
// A linear constraint solver of the simplex kind the layout of constraints needs: equalities
// and inequalities over variables, each required or weighted. Required ones hold exactly (one
// that cannot is refused and leaves the solution as before); weighted ones are met as well as
// their weights allow, the heavier first. Variables take the values of the optimum (0 where
// nothing says otherwise). Read by the ui layer's own files; any thread, one at a time.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace pemlark::ui {

class LinearSolver {
public:
    static constexpr double REQUIRED = 1001001000.0;
    enum class Relation : int8_t { lessOrEqual = -1, equal = 0, greaterOrEqual = 1 };
    struct Term {
        int variable;
        double coefficient;
    };

    // A new variable's index (0, 1, ...).
    int addVariable();
    // Σ terms + constant (relation) 0, of a weight up to REQUIRED. False, changing nothing, for a
    // required constraint the earlier ones leave no room for.
    bool addConstraint(std::span<const Term> terms, double constant, Relation relation, double weight);
    [[nodiscard]] double value(int variable) const;
    // Pivots of the last optimisation that stopped at the limit (never in practice).
    [[nodiscard]] bool reachedPivotLimit() const { return mPivotLimitReached; }

private:
    enum class Kind : uint8_t { invalid, external, slack, error, dummy };
    struct Symbol {
        uint64_t id = 0;
        Kind kind = Kind::invalid;
        bool operator<(const Symbol& o) const { return id < o.id; }
        bool operator==(const Symbol& o) const { return id == o.id; }
    };
    struct Row {
        std::map<Symbol, double> cells;
        double constant = 0;
        void insert(const Symbol& s, double coefficient);
        void insert(const Row& other, double coefficient);
        void remove(const Symbol& s) { cells.erase(s); }
        void reverseSign();
        void solveFor(const Symbol& s);
        void solveFor(const Symbol& lhs, const Symbol& rhs);
        [[nodiscard]] double coefficientFor(const Symbol& s) const;
        void substitute(const Symbol& s, const Row& row);
    };
    struct Tag {
        Symbol marker, other;
    };

    Symbol newSymbol(Kind kind) { return {++mTick, kind}; }
    Symbol variableSymbol(int variable);
    Row createRow(std::span<const Term> terms, double constant, Relation relation, double weight, Tag& tag);
    static Symbol chooseSubject(const Row& row, const Tag& tag);
    static bool allDummies(const Row& row);
    bool addWithArtificialVariable(const Row& row);
    void optimize(Row& objective);
    [[nodiscard]] Symbol enteringSymbol(const Row& objective) const;
    [[nodiscard]] Symbol leavingSymbol(const Symbol& entering) const;
    [[nodiscard]] static Symbol anyPivotableSymbol(const Row& row);
    void substitute(const Symbol& s, const Row& row);

    struct Accepted {
        std::vector<Term> terms;
        double constant;
        Relation relation;
        double weight;
    };
    bool add(std::span<const Term> terms, double constant, Relation relation, double weight);
    void rebuild();

    std::vector<Accepted> mAccepted;  // to build the tableau again after a refused constraint
    uint64_t mTick = 0;
    std::vector<Symbol> mVariables;  // by index; invalid until first used
    std::map<Symbol, Row> mRows;     // by basic symbol
    Row mObjective;
    Row* mArtificial = nullptr;
    bool mPivotLimitReached = false;
};

}  // namespace pemlark::ui
