// The pressure curve beside SciPy's natural cubic spline, and its degenerate points.
#include "engine/core/CubicSplineControlCurve.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace pemlark::cubic_spline_test {
namespace {

// Solves the curve once; the result then goes back into evaluate together with the same curve. The
// slope buffer is allocated here, zero filled and two entries longer than the point list, and
// makeEvaluationData fills it in place.
CubicSplitControlCurveEvaluationData solved(const CubicSplineControlCurve& curve) {
    CubicSplitControlCurveEvaluationData data{std::vector<float>(curve.controlPoints.size() + 2, 0.0f)};
    curve.makeEvaluationData(data);
    return data;
}

// Debian's interpreter, where python3-scipy installs.
std::string python() {
    return std::system("/usr/bin/python3 -c 'import scipy' > /dev/null 2>&1") == 0 ? "/usr/bin/python3" : "";
}

struct SplineCase {
    std::vector<Float2> points;
    std::vector<float> xs;
};

// SciPy's natural spline through each case's points, evaluated at its xs: one interpreter run.
std::vector<double> scipyNaturalSplines(const std::string& interpreter, const std::vector<SplineCase>& cases) {
    std::ostringstream script;
    // Nine significant digits are enough for any float to survive the trip through decimal text,
    // so SciPy sees the same points and xs as the curve under test.
    script.precision(9);
    script << "from scipy.interpolate import CubicSpline\n"
           << "for px, py, xs in [";
    for (const SplineCase& c : cases) {
        script << "([";
        // The comma after the last number stays in: Python accepts it in a list.
        for (const Float2& p : c.points) script << p.x << ",";
        script << "], [";
        for (const Float2& p : c.points) script << p.y << ",";
        script << "], [";
        for (float x : c.xs) script << x << ",";
        script << "]),";
    }
    script << "]:\n"
           << "    s = CubicSpline(px, py, bc_type='natural')\n"
           << "    for x in xs: print(repr(float(s(x))))\n";
    // The shell takes the script inside double quotes, which is why the Python text uses only
    // single ones.
    const std::string command = interpreter + " -c \"" + script.str() + "\"";
    std::vector<double> out;
    // If the pipe can't be opened, the result stays empty, and the caller's size check reports it.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, pipe)) out.push_back(std::strtod(line, nullptr));
        pclose(pipe);
    }
    return out;
}

TEST(CubicSplineControlCurve, MatchesSciPysNaturalSplineOnRandomAscendingPoints) {
    const std::string interpreter = python();
    if (interpreter.empty()) PEMLARK_MISSING() << "python3 with scipy is not installed (scripts/install-deps)";
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<SplineCase> cases;
    for (int round = 0; round < 24; ++round) {
        // 2 to 9 points, at least 0.04 apart in x, y anywhere in [0, 1].
        const int n = 2 + round % 8;
        SplineCase c;
        float x = 0.1f * unit(random);
        for (int i = 0; i < n; ++i) {
            c.points.push_back({x, unit(random)});
            // CubicSpline demands strictly increasing x; the constant part of the step guarantees
            // that even when the random part is 0.
            x += 0.04f + 0.25f * unit(random);
        }
        // 41 samples from the first point to the last, so extrapolation is not compared.
        for (int i = 0; i <= 40; ++i)
            c.xs.push_back(c.points.front().x +
                           (c.points.back().x - c.points.front().x) * static_cast<float>(i) / 40);
        cases.push_back(std::move(c));
    }
    const std::vector<double> expected = scipyNaturalSplines(interpreter, cases);
    // 24 cases of 41 values make 984. Stopping here on a short answer keeps expected[next++]
    // within the vector.
    ASSERT_EQ(expected.size(), cases.size() * 41) << "scipy gave no answer";
    // Runs on across the cases, since the script prints its values in the order of cases and xs.
    size_t next = 0;
    for (size_t round = 0; round < cases.size(); ++round) {
        const CubicSplineControlCurve curve{cases[round].points};
        const auto data = solved(curve);
        for (float x : cases[round].xs)
            EXPECT_NEAR(curve.evaluate(data, x), expected[next++], 1e-5) << "round " << round << ", x " << x;
    }
}

TEST(CubicSplineControlCurve, PointsSharingTheirXGiveFiniteSlopesAndValues) {
    // Every point on one x: every coefficient is infinite, every slope would be 0 / 0.
    const CubicSplineControlCurve stacked{{{0.5f, 0.1f}, {0.5f, 0.4f}, {0.5f, 0.9f}}};
    const auto stackedData = solved(stacked);
    for (float k : stackedData.ks) EXPECT_EQ(k, 0.0f);
    // Three heights share one x, so no single value is right; being finite is all that is asked.
    for (float x : {0.0f, 0.5f, 1.0f}) EXPECT_TRUE(std::isfinite(stacked.evaluate(stackedData, x))) << x;

    // One duplicated pair among ordinary points: the rest of the curve still interpolates.
    const CubicSplineControlCurve pair{{{0, 0}, {0.4f, 0.3f}, {0.4f, 0.5f}, {1, 1}}};
    const auto pairData = solved(pair);
    for (float k : pairData.ks) EXPECT_TRUE(std::isfinite(k));
    EXPECT_FLOAT_EQ(pair.evaluate(pairData, 1), 1);
    // The steps pass close to the doubled x of 0.4. Adding 0.05f accumulates rounding, so the end
    // point has its own check above.
    for (float x = 0; x <= 1; x += 0.05f) {
        const float y = pair.evaluate(pairData, x);
        EXPECT_TRUE(std::isfinite(y)) << x;
    }
}

}  // namespace
}  // namespace pemlark::cubic_spline_test
