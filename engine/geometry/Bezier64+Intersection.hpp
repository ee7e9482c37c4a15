#pragma once
// Results and helper values of the cubic–cubic intersection search (bezier clipping).
#include "engine/geometry/Bezier64.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace pemlark {

// Up to ten parameter pairs (t on the receiver, t on the other curve), kept in ascending order
// of the first value; a fixed-size value so that a search never allocates.
struct Bezier64::IntersectionParameters {
    using Pair = std::pair<double, double>;
    static constexpr int64_t MAX_CAPACITY = 10;

    std::array<Pair, MAX_CAPACITY> t{};
    int64_t count = 0;

    bool operator==(const IntersectionParameters&) const = default;

    [[nodiscard]] bool empty() const { return count == 0; }
    [[nodiscard]] int64_t size() const { return count; }
    [[nodiscard]] const Pair* begin() const { return t.data(); }
    [[nodiscard]] const Pair* end() const { return t.data() + count; }
    Pair* begin() { return t.data(); }
    Pair* end() { return t.data() + count; }
    // Slot i of 0…9, also at or beyond count; any other index stops the program.
    [[nodiscard]] const Pair& operator[](int64_t i) const;
    // Writing outside 0…9 does nothing.
    void set(int64_t i, Pair pair) {
        if (i >= 0 && i < MAX_CAPACITY) t[static_cast<size_t>(i)] = pair;
    }
    // Inserts after every pair whose first value is ≤ pair.first; ignored when full.
    void insertSorted(Pair pair);

    // "[(0.5, 0.25), (0.75, 0.5)]".
    [[nodiscard]] std::string debugDescription() const;
};

struct Bezier64::IntersectionResult {
    IntersectionParameters t;
    bool overlap = false;  // the curves coincide over a stretch
    std::optional<std::pair<double, double>> overlapStart;
    std::optional<std::pair<double, double>> overlapEnd;

    bool operator==(const IntersectionResult&) const = default;
};

// The band a·x + b·y + c ∈ [dMin, dMax]·√(a² + b²) that encloses `curve`.
struct Bezier64::FatLine {
    double a = 0, b = 0, c = 0;
    double dMin = 0, dMax = 0;
    Double2 p0, p1;  // first and last control point of curve
    Bezier64 curve;

    // Along the chord; the band width comes from the controls' distances.
    static FatLine along(const Bezier64& q);
    // Through the chord's midpoint, perpendicular to it, spanning all four control points.
    static FatLine perpendicular(const Bezier64& q);
};

// A cubic P as the quadratic (p0, m, p2) whose middle control m moves from p1_0 (t = 0) to
// p1_1 (t = 1): P lies within the region swept by the quadratics with m on that segment.
struct Bezier64::GeometricInterval {
    Double2 p0, p1_0, p1_1, p2;

    explicit GeometricInterval(const Bezier64& c)
        : p0(c.p0), p1_0((c.p1 * 3.0 - c.p0) * 0.5), p1_1((c.p2 * 3.0 - c.p3) * 0.5), p2(c.p3) {}
};

// The parameter at which a straight curve whose controls lie at the fractions a and b (0…1) of
// its chord reaches the fraction f of the chord.
double parameterAlongChord(double a, double b, double f);

// How two straight curves meet where their lines alone decide it, as intersect() without a gap
// decides it: one clear crossing (well inside both, at an angle), one shared end point (joined
// at an angle), or clearly apart.
struct StraightMeeting {
    // Curves with a coordinate beyond ±this are left to intersect().
    static constexpr double MAX_COORDINATE = 1e9;

    bool crosses = false;
    bool atSharedEnd = false;  // the crossing is an end point of both, fractions 0 or 1
    double selfFraction = 0, otherFraction = 0;  // of each chord, at the crossing
    std::pair<double, double> selfControls, otherControls;  // the controls' fractions of each chord
    double chordCross = 0;  // cross(self chord, other chord) at a crossing

    [[nodiscard]] double selfParameter() const;
    [[nodiscard]] double otherParameter() const;
};
// A straight curve (controls on its chord, in order) whose controls keep a tenth of the chord
// from its ends and from each other, with a chord of at most 1e4 and coordinates within
// ±MAX_COORDINATE: it runs along its chord at 0.3 chords per unit of t or faster.
bool runsSteadilyAlongChord(const Bezier64& c);
// Nothing when a curve is not straight or too far out, or the lines leave it open (nearly
// parallel, near an end, nearly touching): then intersect() must search.
std::optional<StraightMeeting> straightMeeting(const Bezier64& self, const Bezier64& other);

}  // namespace pemlark
