#pragma once
// A linear constraint solver of the simplex kind the layout of constraints needs: equalities
// and inequalities over variables, each required or weighted. Required ones hold exactly (one
// that cannot is refused and leaves the solution as before); weighted ones are met as well as
// their weights allow, the heavier first. Variables take the values of the optimum (0 where
// nothing says otherwise). Read by the ui layer's own files; any thread, one at a time.
#include <cstdint>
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
        uint32_t id = 0;  // 0: none; otherwise the index of its slot
        Kind kind = Kind::invalid;
    };
    struct Cell {
        Symbol symbol;
        double coefficient;
    };
    // Σ cells + constant, the cells by symbol id, none of them zero.
    struct Row {
        std::vector<Cell> cells;
        double constant = 0;
        [[nodiscard]] const Cell* find(const Symbol& s) const;
        void insert(const Symbol& s, double coefficient);
        void remove(const Symbol& s);
        void reverseSign();
        void solveFor(const Symbol& s);
        void solveFor(const Symbol& lhs, const Symbol& rhs);
        [[nodiscard]] double coefficientFor(const Symbol& s) const;
    };
    struct Tag {
        Symbol marker, other;
    };
    // Per symbol: its row while it is basic, and the basic rows that may hold it in their cells
    // (every one that does, and possibly some that no longer do).
    struct Slot {
        Row row;
        std::vector<uint32_t> column;
        Kind kind = Kind::invalid;
        bool basic = false;
    };

    Symbol newSymbol(Kind kind);
    Symbol variableSymbol(int variable);
    Row createRow(std::span<const Term> terms, double constant, Relation relation, double weight, Tag& tag);
    static Symbol chooseSubject(const Row& row, const Tag& tag);
    static bool allDummies(const Row& row);
    bool addWithArtificialVariable(const Row& row);
    void optimize(Row& objective);
    [[nodiscard]] Symbol enteringSymbol(const Row& objective) const;
    [[nodiscard]] Symbol leavingSymbol(const Symbol& entering) const;
    [[nodiscard]] static Symbol anyPivotableSymbol(const Row& row);
    // target += other × coefficient; basic: target's basic symbol, whose column entries follow.
    void insertRow(Row& target, const Row& other, double coefficient, uint32_t basic);
    void insertFewCells(Row& target, const Row& other, double coefficient, uint32_t basic);
    // Replaces s by row in every row that holds it.
    void substitute(const Symbol& s, const Row& row);
    void substituteIn(Row& target, const Symbol& s, const Row& row, uint32_t basic);
    void makeBasic(const Symbol& s, Row row);
    Row takeBasic(const Symbol& s);
    void reindex();

    struct Accepted {
        std::vector<Term> terms;
        double constant;
        Relation relation;
        double weight;
    };
    bool add(std::span<const Term> terms, double constant, Relation relation, double weight);
    void rebuild();

    std::vector<Accepted> mAccepted;  // to build the tableau again after a refused constraint
    std::vector<Symbol> mVariables;   // by index; invalid until first used
    std::vector<Slot> mSlots;         // by symbol id; slot 0 unused
    std::vector<Cell> mScratch;       // the cells of a sum being formed
    size_t mColumnEntries = 0;        // in all columns, stale ones included
    size_t mIndexedCells = 0;         // cells of the basic rows at the last reindex
    Row mObjective;
    Row* mArtificial = nullptr;
    bool mPivotLimitReached = false;
};

}  // namespace pemlark::ui
