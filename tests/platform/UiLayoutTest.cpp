// Layout by constraints: the per-axis resolution against kiwisolver (the Cassowary solver) on
// random acyclic sets, conflicts and cycles giving way, the pass limit, guides, intrinsic sizes
// and autoresizing masks.
#include "platform/foundation/Log.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/platform/IntrinsicView.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace pemlark::ui {
namespace {

using graphics::Rect;
using graphics::Size;
using A = LayoutAttribute;
using R = LayoutRelation;

using Sized = test::IntrinsicView;

// kiwisolver given the same problem, translated on its own: each view's left (top) in the
// root's coordinates and its width (height) are variables; constraints go in the order the
// resolver documents (required equalities, then the rest by weight, then intrinsic sizes, then
// the frames as they stand), and a required one that cannot hold is left out.
constexpr const char* KIWI_SCRIPT = R"PY(
import json, sys, kiwisolver as kiwi
p = json.load(open(sys.argv[1]))
REQUIRED = 1001001000.0
def weight(priority):
    return REQUIRED if priority >= 1000 else 10 ** (9 * (max(1.0, priority) - 1) / 998)
out = []
for axis in (0, 1):
    s = kiwi.Solver()
    views = p["views"]
    mins = [kiwi.Variable("m%d" % i) for i in range(len(views))]
    sizes = [kiwi.Variable("s%d" % i) for i in range(len(views))]
    root = p["root"][axis]
    def place(item):
        return (0, root) if item < 0 else (mins[item], sizes[item])
    def attribute(item, a):
        m, z = place(item)
        if a in ("left", "top", "leading"): return m + 0
        if a in ("right", "bottom", "trailing"): return m + z
        if a in ("centerX", "centerY"): return m + 0.5 * z
        return z + 0
    eqs, rest = [], []
    for c in p["constraints"]:
        if c["axis"] != axis: continue
        e = attribute(c["a"][0], c["a"][1])
        if c["b"] is not None: e = e - c["m"] * attribute(c["b"][0], c["b"][1])
        e = e - c["c"]
        w = weight(c["p"])
        if c["rel"] == 0: k = (e == 0)
        elif c["rel"] > 0: k = (e >= 0)
        else: k = (e <= 0)
        (eqs if (w >= REQUIRED and c["rel"] == 0) else rest).append((w, k))
    rest.sort(key=lambda t: (0 if t[0] >= REQUIRED else 1, -t[0]))
    after = []
    for i, v in enumerate(views):
        size = v["intrinsic"][axis]
        if size >= 0:
            after.append((weight(v["comp"][axis]), sizes[i] >= size))
            after.append((weight(v["hug"][axis]), sizes[i] <= size))
        parent = v["parent"]
        pm = 0 if parent < 0 else mins[parent]
        after.append((1e-3, mins[i] - pm == v["frame"][axis]))
        after.append((1e-3, sizes[i] == v["frame"][2 + axis]))
    # A refused constraint can leave kiwi's tableau in a state that breaks accepted ones (the
    # Cassowary family's known fault, kiwi.js issue 31): the solver is built again from those.
    accepted = []
    for w, k in eqs + rest + after:
        try:
            s.addConstraint(k | min(w, REQUIRED))
            accepted.append((w, k))
        except kiwi.UnsatisfiableConstraint:
            s = kiwi.Solver()
            for aw, ak in accepted: s.addConstraint(ak | min(aw, REQUIRED))
    s.updateVariables()
    out.append([[mins[i].value() - (0 if v["parent"] < 0 else mins[v["parent"]].value()), max(0.0, sizes[i].value())]
                for i, v in enumerate(views)])
for i in range(len(p["views"])):
    print(out[0][i][0], out[1][i][0], out[0][i][1], out[1][i][1])
)PY";

// One side of a constraint, held as an index rather than a pointer, so that the same record can
// become a LayoutItem for the resolver and a number in the JSON for the script. An index of 0 or
// more counts into the test's views, in the order they were made.
struct Spec {
    int item;  // -1: the root
    A attribute;
};
// The plain copy of what one constraint was made from, written out as JSON once the layout has
// run. The axis is 0 for horizontal and 1 for vertical, and the script solves each axis on its
// own, so both attributes must belong to the axis named here.
struct Made {
    int axis;
    Spec a;
    R relation;
    // Without a second item the JSON holds null, and the script then leaves the multiplier out of
    // its expression, so the multiplier of 0 passed with such constraints has no effect on its
    // side.
    std::optional<Spec> b;
    double multiplier, constant;
    float priority;
};

// The names must match the strings that the script's attribute() compares. It lists the edges and
// the centres and takes any other name as the size, which is how "width" and "height" get through;
// "none" would silently be read as a size too.
const char* attributeName(A a) {
    switch (a) {
    case A::left: return "left";
    case A::right: return "right";
    case A::top: return "top";
    case A::bottom: return "bottom";
    case A::leading: return "leading";
    case A::trailing: return "trailing";
    case A::width: return "width";
    case A::height: return "height";
    case A::centerX: return "centerX";
    case A::centerY: return "centerY";
    default: return "none";
    }
}

// The parameter is added to the random seed, so each value stands for one whole problem.
class LayoutAgainstKiwi : public ::testing::TestWithParam<int> {};

// Builds one random view tree with its constraints, lays it out with the resolver, then hands the
// same numbers to the script and compares frames view by view. The set has no cycles because a
// constraint of view i refers only to the root or to views before i.
TEST_P(LayoutAgainstKiwi, RandomAcyclicSetsResolveAsCassowaryDoes) {
    if (pemlark::test::runShell("/usr/bin/python3 -c 'import kiwisolver'") != 0)
        PEMLARK_MISSING() << "python3-kiwisolver is missing (scripts/install-deps)";
    // A fixed seed repeats a failing problem on the next run. That holds within one toolchain
    // only: the standard fixes the output of mt19937, but not that of the distributions, nor the
    // order in which the arguments of a call are evaluated.
    std::mt19937 random(uint32_t(9000 + GetParam()));
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    // Gives 0 to n - 1, since the distribution includes both its ends; n must be at least 1.
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Rounds to quarters, which binary floating point holds exactly: 12.37 becomes 49.48, then 49,
    // then 12.25. Multipliers go through it as well, so the range 0.2 to 0.9 yields 0.25, 0.5,
    // 0.75 or 1.
    const auto round = [](double v) { return std::round(v * 4) / 4; };

    auto root = std::make_shared<View>(Rect{{0, 0}, {400, 300}});
    std::vector<std::shared_ptr<View>> views;
    std::vector<int> parents;
    // Runs parallel to views and parents: entry i of each belongs to the same view.
    std::vector<Rect> before;
    std::vector<Made> made;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints;
    // Looks the view up when called, so every view an index names must already be in the list.
    // This is why the constraints are made in a second loop, after all the views.
    const auto itemOf = [&](int i) { return LayoutItem{i < 0 ? root : views[size_t(i)], {}}; };
    // Makes a constraint and its record in one step, so that constraints and made keep the same
    // length and order. The order matters: it is the activation order here, and the script breaks
    // ties between equal weights by it.
    const auto add = [&](int axis, Spec a, R rel, std::optional<Spec> b, double m, double c, float priority) {
        auto k = LayoutConstraint::make(itemOf(a.item), a.attribute, rel, b ? itemOf(b->item) : LayoutItem{},
                                        b ? b->attribute : A::notAnAttribute, m, c);
        // A fatal assertion in a lambda leaves the lambda only, not the test. It stands before
        // both push_backs, so a constraint that could not be made enters neither list.
        ASSERT_TRUE(k);
        k->setPriority(priority);
        constraints.push_back(k);
        made.push_back({axis, a, rel, b, m, c, priority});
    };
    // 3 to 8 views.
    const int count = 3 + below(6);
    for (int i = 0; i < count; ++i) {
        // For view 0 this is below(1) - 1, which can only be -1, the root; for view 3 it is -1 to
        // 2. The parent therefore exists before its child does.
        const int parent = below(i + 1) - 1;  // the root or an earlier view
        const bool intrinsic = below(3) == 0;
        auto v = intrinsic ? std::shared_ptr<View>(std::make_shared<Sized>(Size{round(uniform(20, 120)), round(uniform(10, 60))}))
                           : std::make_shared<View>(Rect{});
        // This frame is not just a placeholder: it goes to the script as the weakest wish of all,
        // with weight 0.001, for whatever the constraints and the intrinsic size leave open.
        v->setFrame({{round(uniform(0, 50)), round(uniform(0, 50))}, {round(uniform(5, 80)), round(uniform(5, 80))}});
        (parent < 0 ? root : views[size_t(parent)])->addSubview(v);
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Hugging varies from 200 to 699 and only horizontally, compression resistance from 300 to
        // 899 and only vertically. The other two keep their defaults, which are read back from the
        // view when the JSON is written, so the script needs no defaults of its own.
        if (intrinsic && below(2) == 0) v->setContentHuggingPriority(float(200 + below(500)), LayoutAxis::horizontal);
        if (intrinsic && below(2) == 0) v->setContentCompressionResistancePriority(float(300 + below(600)), LayoutAxis::vertical);
        views.push_back(v);
        parents.push_back(parent);
        // Must be taken before the layout, after which frame() gives the result under test instead
        // of the starting point.
        before.push_back(v->frame());
    }
    // Each axis of each view placed by required equalities on the root or earlier views; a view
    // with an intrinsic size sometimes only positioned.
    for (int i = 0; i < count; ++i) {
        // The two axes are drawn independently, so a view may be pinned by both edges across and
        // by its centre down. Picking the attribute names by axis lets the cases below be written
        // once for both.
        for (int axis = 0; axis < 2; ++axis) {
            const A lo = axis ? A::top : A::left, hi = axis ? A::bottom : A::right, mid = axis ? A::centerY : A::centerX,
                    size = axis ? A::height : A::width;
            // Anything from -1 to i - 1, so a view refers neither to itself nor to a later one.
            // The target need not be an ancestor or a sibling, which makes the resolver translate
            // between the coordinates of different superviews.
            const auto ref = [&] { return below(i + 1) - 1; };
            const auto anyLocation = [&] {
                const A options[] = {lo, hi, mid};
                return options[below(3)];
            };
            const bool intrinsic = std::dynamic_pointer_cast<Sized>(views[size_t(i)]) != nullptr;
            // Case 4 gives no size of its own and so is open only to views that have an intrinsic
            // one; for a plain view nothing but its old frame would then decide the size.
            switch (below(intrinsic ? 5 : 4)) {
            case 0:
                add(axis, {i, lo}, R::equal, Spec{ref(), anyLocation()}, 1, round(uniform(-20, 40)), 1000);
                add(axis, {i, size}, R::equal, std::nullopt, 0, round(uniform(10, 90)), 1000);
                break;
            case 1:
                // The size follows from the two edges and may come out negative: a reference 10
                // wide with insets of 20 and 15 leaves 10 - 20 - 15 = -25. The script prints such
                // a size as 0, so the view's frame is expected to show 0 as well.
                add(axis, {i, lo}, R::equal, Spec{ref(), lo}, 1, round(uniform(0, 30)), 1000);
                add(axis, {i, hi}, R::equal, Spec{ref(), hi}, 1, -round(uniform(0, 30)), 1000);
                break;
            case 2: {
                // Drawn once and used twice, so that the centre and the size refer to the same
                // item; two calls of ref() could name two different ones.
                const int r = ref();
                add(axis, {i, mid}, R::equal, Spec{r, mid}, 1, round(uniform(-20, 20)), 1000);
                add(axis, {i, size}, R::equal, Spec{r, size}, round(uniform(0.2, 0.9)), round(uniform(-5, 5)), 1000);
                break;
            }
            case 3:
                // A size that gives way to a required bound.
                add(axis, {i, hi}, R::equal, Spec{ref(), anyLocation()}, 1, round(uniform(-20, 60)), 1000);
                add(axis, {i, size}, R::equal, std::nullopt, 0, round(uniform(40, 120)), float(300 + below(600)));
                // With a wish of 100 and a cap of 50 the view ends 50 wide; with a wish of 45 and
                // a cap of 60 it keeps 45. The far edge is the fixed one, so it is the near edge
                // that moves with the size.
                add(axis, {i, size}, R::lessThanOrEqual, std::nullopt, 0, round(uniform(20, 70)), 1000);
                break;
            case 4:
                // The intrinsic size speaks, against a weaker or stronger bound.
                add(axis, {i, mid}, R::equal, Spec{ref(), anyLocation()}, 1, round(uniform(-20, 60)), 1000);
                // The priority runs from 100 to 999 and so stays below required. Against an
                // intrinsic width of 80, a cap of 50 gives 50 if it outweighs the compression
                // resistance, and 80 if the resistance is heavier.
                if (below(2)) add(axis, {i, size}, R::lessThanOrEqual, std::nullopt, 0, round(uniform(10, 100)), float(100 + below(900)));
                break;
            }
            // Now and then one more that conflicts: it gives way (required: dropped; else bent).
            if (below(4) == 0) {
                // Inequalities only, so that the extra constraint may also happen to hold already
                // and change nothing. When it is required, it still comes after the required
                // equalities, whatever its place in the list, and loses to them.
                const R rel = below(2) ? R::greaterThanOrEqual : R::lessThanOrEqual;
                // One in three is required; the others get a priority from 100 to 899. The
                // reference again comes from ref(), so the extra constraint adds no cycle.
                add(axis, {i, anyLocation()}, rel, Spec{ref(), anyLocation()}, 1, round(uniform(-30, 30)),
                    below(3) == 0 ? 1000.0f : float(100 + below(800)));
            }
        }
    }
    // Logged, not fatal: some required ones give way.
    LayoutConstraint::activate(constraints);
    // Resolves the whole tree under the root in one call; the frames read at the end of the test
    // come from here.
    root->layoutIfNeeded();

    std::ostringstream json;
    // 17 significant digits bring a double back unchanged when it is read in again, so both
    // solvers work on the same numbers.
    json.precision(17);
    json << "{\"root\": [400, 300], \"views\": [";
    for (int i = 0; i < count; ++i) {
        const View& v = *views[size_t(i)];
        // The script takes a negative width or height as no intrinsic size on that axis and then
        // adds neither the hugging nor the compression constraint.
        const Size in = v.intrinsicContentSize();
        // The position is relative to the parent, and the script states its wish in the same way,
        // as the view's minimum less its parent's.
        const Rect f = before[size_t(i)];
        json << (i ? ", " : "") << "{\"parent\": " << parents[size_t(i)] << ", \"intrinsic\": [" << in.width << ", "
             << in.height << "], \"hug\": [" << v.contentHuggingPriority(LayoutAxis::horizontal) << ", "
             << v.contentHuggingPriority(LayoutAxis::vertical) << "], \"comp\": ["
             << v.contentCompressionResistancePriority(LayoutAxis::horizontal) << ", "
             << v.contentCompressionResistancePriority(LayoutAxis::vertical) << "], \"frame\": [" << f.minX() << ", " << f.minY() << ", " << f.width() << ", " << f.height() << "]}";
    }
    json << "], \"constraints\": [";
    for (size_t k = 0; k < made.size(); ++k) {
        const Made& m = made[k];
        // The relation travels as its enumerator's number: the script reads 0 as equal, a positive
        // number as greater or equal and a negative one as less or equal. Renumbering
        // LayoutRelation would change the problem the script solves.
        json << (k ? ", " : "") << "{\"axis\": " << m.axis << ", \"a\": [" << m.a.item << ", \"" << attributeName(m.a.attribute)
             << "\"], \"rel\": " << int(m.relation) << ", \"b\": ";
        if (m.b) json << "[" << m.b->item << ", \"" << attributeName(m.b->attribute) << "\"]";
        else json << "null";
        json << ", \"m\": " << m.multiplier << ", \"c\": " << m.constant << ", \"p\": " << m.priority << "}";
    }
    json << "]}";
    testing::TempDirectory dir;
    const auto problem = dir.write("problem.json", json.str());
    const auto script = dir.write("kiwi.py", KIWI_SCRIPT);
    std::string output;
    // With stderr joined to stdout, a Python traceback ends up in the failure message. The price
    // is that a mere warning would land among the numbers and upset the reading below.
    ASSERT_EQ(pemlark::test::runShell("/usr/bin/python3 " + script.string() + " " + problem.string() + " 2>&1", &output), 0)
        << output;
    std::istringstream lines(output);
    for (int i = 0; i < count; ++i) {
        double x = 0, y = 0, w = 0, h = 0;
        // One line for each view, in the order x, y, width, height and relative to the parent,
        // just as frame() gives it. The extraction fails, rather than leaving zeros to be
        // compared, if the script printed too little.
        ASSERT_TRUE(lines >> x >> y >> w >> h) << output;
        const Rect f = views[size_t(i)]->frame();
        // Puts the whole problem into the failure message, so that it can be run through the
        // script by hand.
        SCOPED_TRACE("view " + std::to_string(i) + " of " + json.str());
        // The two solvers reach the same answer by different sums, and the script's weights span
        // many orders of magnitude, so the results are compared with a tolerance and not for
        // equality.
        EXPECT_NEAR(f.minX(), x, 1e-6);
        EXPECT_NEAR(f.minY(), y, 1e-6);
        EXPECT_NEAR(f.width(), w, 1e-6);
        EXPECT_NEAR(f.height(), h, 1e-6);
    }
}

// Range leaves out its end: the parameters are 0 to 39 and the seeds 9000 to 9039.
INSTANTIATE_TEST_SUITE_P(Seeds, LayoutAgainstKiwi, ::testing::Range(0, 40));

// The layout log's entries while it lives.
struct LayoutLog {
    // Declared before the observation on purpose. Members are built in this order and destroyed in
    // reverse, so the vector exists for as long as the callback may write to it.
    std::vector<std::string> entries;
    // The callback holds this, so the struct has to stay where it was built: a copied or moved one
    // would still be written to at the old address.
    LogObservation observation = observeLog([this](const LogEntry& e) {
        if (e.log.subsystem == "ui" && e.log.category == "layout") entries.push_back(e.message);
    });
};

// Gives a subview with an empty frame whose size and place are left to constraints, because its
// autoresizing mask is no longer translated into any.
std::shared_ptr<View> child(const std::shared_ptr<View>& parent) {
    auto v = std::make_shared<View>(Rect{});
    parent->addSubview(v);
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

// Each case is laid out twice. The first layout checks the frame of a and the number of log
// entries, the second that the same conflicts, met again, add no entry.
TEST(Layout, ConflictsAndCyclesGiveWayToTheEarlierOrHeavierAndAreLoggedOnce) {
    struct Case {
        // Shown in the trace of a failure, as all cases run in one test.
        const char* name;
        // Makes the constraints of a (a child of a 200 × 100 root), in activation order.
        std::function<std::vector<std::shared_ptr<LayoutConstraint>>(View& root, View& a, View& b)> make;
        // The expected frame of a in the root's coordinates; b serves only as something for a to
        // refer to, and its own frame is not checked.
        Rect a;
        int logged;
    };
    const Case cases[] = {
        {"two required widths: the later gives way",
         [](View& root, View& a, View&) {
             // Both widths are required, so weight cannot decide between them and the activation
             // order does: 50 comes before 80.
             return std::vector{a.leftAnchor().constraint(root.leftAnchor(), 10), a.topAnchor().constraint(root.topAnchor()),
                                a.heightAnchor().constraintEqualToConstant(20), a.widthAnchor().constraintEqualToConstant(50),
                                a.widthAnchor().constraintEqualToConstant(80)};
         },
         {{10, 0}, {50, 20}}, 1},
        {"a lower priority bends, unlogged",
         [](View& root, View& a, View&) {
             // The left edge is at 10 and the right edge at most at 200 - 90 = 110, so of the
             // wished 150 only 100 remain. Bending a constraint that is not required is normal and
             // leaves no entry.
             auto wish = a.widthAnchor().constraintEqualToConstant(150);
             wish->setPriority(LayoutPriority::defaultHigh);
             return std::vector{a.leftAnchor().constraint(root.leftAnchor(), 10), a.topAnchor().constraint(root.topAnchor()),
                                a.heightAnchor().constraintEqualToConstant(20), wish,
                                a.rightAnchor().constraintLessThanOrEqual(root.rightAnchor(), -90)};
         },
         {{10, 0}, {100, 20}}, 0},
        {"of two priorities the heavier holds",
         [](View& root, View& a, View&) {
             // The lighter constraint is activated first, so the expected 60 shows that weight
             // counts before order.
             auto low = a.widthAnchor().constraintEqualToConstant(30);
             low->setPriority(300);
             auto high = a.widthAnchor().constraintEqualToConstant(60);
             high->setPriority(700);
             return std::vector{low, high, a.leftAnchor().constraint(root.leftAnchor()), a.topAnchor().constraint(root.topAnchor()),
                                a.heightAnchor().constraintEqualToConstant(20)};
         },
         {{0, 0}, {60, 20}}, 0},
        {"a cycle: the later of the two gives way",
         [](View& root, View& a, View& b) {
             // Together the first two would ask for a.left = a.left + 20. The second is dropped,
             // the third puts b at 5, and the first then puts a at 5 + 10 = 15.
             return std::vector{a.leftAnchor().constraint(b.leftAnchor(), 10), b.leftAnchor().constraint(a.leftAnchor(), 10),
                                b.leftAnchor().constraint(root.leftAnchor(), 5), a.topAnchor().constraint(root.topAnchor()),
                                a.widthAnchor().constraintEqualToConstant(10), a.heightAnchor().constraintEqualToConstant(10),
                                b.topAnchor().constraint(root.topAnchor()), b.widthAnchor().constraintEqualToConstant(10),
                                b.heightAnchor().constraintEqualToConstant(10)};
         },
         {{15, 0}, {10, 10}}, 1},
        {"an inequality against an equality: the inequality gives way",
         [](View& root, View& a, View&) {
             // The inequality is activated first and still loses, since required equalities are
             // settled before it: the left edge at 0 and the right one at the root's centre, 100,
             // fix the width at 100.
             return std::vector{a.widthAnchor().constraintGreaterThanOrEqualToConstant(120), a.leftAnchor().constraint(root.leftAnchor()),
                                a.rightAnchor().constraint(root.centerXAnchor()), a.topAnchor().constraint(root.topAnchor()),
                                a.heightAnchor().constraintEqualToConstant(20)};
         },
         {{0, 0}, {100, 20}}, 1},
        {"a multiplier of another's size",
         [](View& root, View& a, View& b) {
             // b is 200 × 0.5 - 20 = 80 wide and 4 high at the origin. So a starts at 80 + 2 = 82
             // and at 4, and measures 80 × 0.25 = 20 by 100 × 0.5 = 50.
             return std::vector{b.leftAnchor().constraint(root.leftAnchor()), b.topAnchor().constraint(root.topAnchor()),
                                b.widthAnchor().constraint(root.widthAnchor(), 0.5, -20), b.heightAnchor().constraintEqualToConstant(4),
                                a.leftAnchor().constraint(b.rightAnchor(), 2), a.topAnchor().constraint(b.bottomAnchor()),
                                a.widthAnchor().constraint(b.widthAnchor(), 0.25), a.heightAnchor().constraint(root.heightAnchor(), 0.5)};
         },
         {{82, 4}, {20, 50}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up before the constraints are activated, so that an entry made at any step from
        // there on is counted; a new one for each case starts again from none.
        LayoutLog log;
        auto root = std::make_shared<View>(Rect{{0, 0}, {200, 100}});
        auto a = child(root), b = child(root);
        auto constraints = c.make(*root, *a, *b);
        for (const auto& k : constraints) ASSERT_TRUE(k);
        LayoutConstraint::activate(constraints);
        root->layoutIfNeeded();
        EXPECT_EQ(a->frame(), c.a);
        EXPECT_EQ(int(log.entries.size()), c.logged);
        // Without this the second call would have nothing to do and the check after it would prove
        // nothing.
        root->setNeedsLayout();
        root->layoutIfNeeded();
        EXPECT_EQ(int(log.entries.size()), c.logged) << "logged once, not at every pass";
        // The active constraints are kept in one list for the whole program, so each case takes
        // its own out again.
        LayoutConstraint::deactivate(constraints);
    }
}

// A view laid out on its own, before it joins a tree, keeps the frame its owner gave it: its
// constraints on its own size neither conflict with that frame nor change it, and its subviews
// are placed in it; in a tree the same constraints size it.
TEST(Layout, AViewLaidOutAloneKeepsItsFrameAndItsOwnSizeConstraintsWaitForATree) {
    LayoutLog log;
    auto item = std::make_shared<View>(Rect{{0, 0}, {206, 50}});
    item->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto label = child(item);
    // These stay active through both halves of the test. The first two ask for 120 × 40 while the
    // item stands at 206 × 50, so they would show at once if they were applied too early.
    const std::vector constraints{item->heightAnchor().constraintEqualToConstant(40),
                                  item->widthAnchor().constraintEqualToConstant(120),
                                  label->leftAnchor().constraint(item->leftAnchor(), 4),
                                  label->rightAnchor().constraint(item->rightAnchor(), -4),
                                  label->bottomAnchor().constraint(item->bottomAnchor(), -3),
                                  label->heightAnchor().constraintEqualToConstant(19)};
    LayoutConstraint::activate(constraints);
    item->layoutIfNeeded();
    // The message is evaluated only when the check fails, that is, when there is an entry, so
    // front() is not called on an empty vector.
    EXPECT_TRUE(log.entries.empty()) << log.entries.front();
    EXPECT_EQ(item->frame(), (Rect{{0, 0}, {206, 50}}));
    // Placed in the item's given frame: the width is 206 - 4 - 4 = 198, the bottom is at 50 - 3 =
    // 47, and the top at 47 - 19 = 28.
    EXPECT_EQ(label->frame(), (Rect{{4, 28}, {198, 19}}));

    auto root = std::make_shared<View>(Rect{{0, 0}, {300, 100}});
    root->addSubview(item);
    // Only the position is added here; the size of 120 × 40 comes from the constraints activated
    // earlier, which take effect now that the item has a superview.
    LayoutConstraint::activate({item->leftAnchor().constraint(root->leftAnchor()), item->topAnchor().constraint(root->topAnchor())});
    root->layoutIfNeeded();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(item->frame(), (Rect{{0, 0}, {120, 40}}));
    // The label follows the new size: 120 - 8 = 112 wide, with its top at 40 - 3 - 19 = 18.
    EXPECT_EQ(label->frame(), (Rect{{4, 18}, {112, 19}}));
}

// A view whose layout asks for another layout every time.
class Restless final : public View {
public:
    using View::View;
    // Counts the calls of layoutSubviews; the test sets it back to 0 between turns.
    int passes = 0;
    void layoutSubviews() override {
        View::layoutSubviews();
        ++passes;
        setNeedsLayout();
        // The superview is marked too, so the layout finds new work on both levels after each pass
        // and ends only by the limit.
        if (auto s = superview()) s->setNeedsLayout();
    }
};

TEST(Layout, LayoutThatKeepsInvalidatingStopsAfterEightPassesAndIsLogged) {
    LayoutLog log;
    auto window = std::make_shared<Window>(Size{200, 100}, 1);
    auto restless = std::make_shared<Restless>(Rect{{0, 0}, {50, 50}});
    window->addSubview(restless);
    window->update();
    // Equality, not an upper bound: stopping early would be as wrong as running on.
    EXPECT_EQ(restless->passes, MAX_LAYOUT_PASSES);
    ASSERT_FALSE(log.entries.empty());
    // Looks for the limit as a literal digit in the message. A change of MAX_LAYOUT_PASSES needs a
    // change here as well, and in the test's name.
    EXPECT_NE(log.entries.front().find("8"), std::string::npos) << log.entries.front();
    // The next turn is a new layout with passes of its own: no hang, no fatal error.
    restless->passes = 0;
    restless->setNeedsLayout();
    window->update();
    EXPECT_EQ(restless->passes, MAX_LAYOUT_PASSES);
}

TEST(Layout, FillMakesFourConstraintsInOrderAndPins) {
    auto root = std::make_shared<View>(Rect{{0, 0}, {300, 200}});
    auto v = std::make_shared<View>(Rect{});
    root->addSubview(v);
    // Constraints that are already active keep their places at the front of the list, so the four
    // new ones are found from this index on.
    const size_t before = LayoutConstraint::activeConstraints().size();
    // The insets are in the order top, left, bottom, right. All four differ, so a mix-up of two
    // sides would show in the constants below.
    fill(root, v, {1, 2, 3, 4});
    const auto active = LayoutConstraint::activeConstraints();
    ASSERT_EQ(active.size(), before + 4);
    const A expected[] = {A::left, A::right, A::top, A::bottom};
    for (size_t i = 0; i < 4; ++i) {
        const auto& k = active[before + i];
        EXPECT_EQ(k->firstAttribute(), expected[i]);
        EXPECT_EQ(k->secondAttribute(), expected[i]);
        EXPECT_TRUE(k->firstItem().refersTo(v.get()));
        EXPECT_TRUE(k->secondItem().refersTo(root.get()));
        EXPECT_EQ(k->relation(), R::equal);
    }
    EXPECT_EQ(active[before + 0]->constant(), 2);
    // The right and bottom constants are negative because each edge equals the superview's edge
    // plus the constant, and an inset has to move it inwards.
    EXPECT_EQ(active[before + 1]->constant(), -4);
    EXPECT_EQ(active[before + 2]->constant(), 1);
    EXPECT_EQ(active[before + 3]->constant(), -3);
    // The test did not turn the translation off itself; fill did.
    EXPECT_FALSE(v->translatesAutoresizingMaskIntoConstraints());
    EXPECT_TRUE(isPinned(*v));
    // Places pinned views directly, without a call of layoutIfNeeded. The result is what the four
    // constraints ask for: 300 - 2 - 4 = 294 by 200 - 1 - 3 = 196.
    layoutPinnedViews(*root);
    EXPECT_EQ(v->frame(), (Rect{{2, 1}, {294, 196}}));
    root->setFrame({{0, 0}, {100, 50}});
    root->layoutIfNeeded();
    // The same pins through the ordinary layout after a resize: 100 - 6 = 94 by 50 - 4 = 46.
    EXPECT_EQ(v->frame(), (Rect{{2, 1}, {94, 46}}));
    v->removeFromSuperview();
    EXPECT_EQ(LayoutConstraint::activeConstraints().size(), before) << "leaving the tree deactivates them";
}

// A view moved to another superview leaves its constraints to the old one, as it does when it is
// removed: pinned into a pooled cell and then into another, it answers to the second alone. Its
// own tree's constraints move with it.
TEST(Layout, AViewMovedToAnotherSuperviewLeavesTheConstraintsToTheOldOne) {
    auto root = std::make_shared<View>(Rect{{0, 0}, {300, 200}});
    auto first = std::make_shared<View>(Rect{{0, 0}, {100, 40}});
    auto second = std::make_shared<View>(Rect{{0, 100}, {200, 80}});
    root->addSubview(first);
    root->addSubview(second);
    auto moved = std::make_shared<View>(Rect{});
    // Joined to the moved view before that view has a superview, so the inner tree travels as a
    // whole.
    auto inner = child(moved);
    first->addSubview(moved);
    fill(first, moved);
    fill(moved, inner, {5, 5, 5, 5});
    root->layoutIfNeeded();
    ASSERT_EQ(moved->frame(), (Rect{{0, 0}, {100, 40}}));
    std::vector<std::string> refused;
    // The handler is set for the whole program and refers to a local vector, so it has to be
    // cleared before the test returns. No fatal assertion stands between here and the reset that
    // could skip it.
    setLayoutConflictHandler([&](const LayoutConstraint& c) { refused.push_back(c.description()); });
    // Added to the second superview without being removed from the first. Were the old pins still
    // active, they would demand other edges than the new ones and be reported to the handler.
    second->addSubview(moved);
    fill(second, moved, {10, 10, 10, 10});
    root->layoutIfNeeded();
    setLayoutConflictHandler(nullptr);
    EXPECT_TRUE(refused.empty()) << refused.front();
    // Inset by 10 in the second view: 200 - 20 = 180 by 80 - 20 = 60. The inner view then loses 5
    // more on each side.
    EXPECT_EQ(moved->frame(), (Rect{{10, 10}, {180, 60}}));
    EXPECT_EQ(inner->frame(), (Rect{{5, 5}, {170, 50}})) << "its own tree's constraints went along";
    for (const auto& c : LayoutConstraint::activeConstraints())
        EXPECT_FALSE(c->firstItem().refersTo(first.get()) || c->secondItem().refersTo(first.get())) << c->description();
}

// A leaving tree takes along the constraints of its views' guides to the rest, keeps those
// inside it, and a view's constraints are listed in the order they were activated.
TEST(Layout, ALeavingTreeTakesItsGuidesConstraintsToTheRestAlong) {
    auto root = std::make_shared<View>(Rect{{0, 0}, {300, 200}});
    auto outside = child(root);
    auto leaving = child(root);
    auto inner = child(leaving);
    auto guide = std::make_shared<LayoutGuide>();
    leaving->addLayoutGuide(guide);
    // This constraint and the next reach the leaving tree only through a guide and do not name a
    // view of it, so on removal the owner of the guide has to be considered.
    const auto toMargins = outside->leftAnchor().constraint(leaving->layoutMarginsGuide()->rightAnchor());
    const auto fromGuide = guide->topAnchor().constraint(outside->bottomAnchor(), 3);
    const auto insideToGuide = inner->leftAnchor().constraint(guide->leftAnchor());
    const auto insideToMargins = inner->topAnchor().constraint(leaving->layoutMarginsGuide()->topAnchor());
    const auto ownWidth = leaving->heightAnchor().constraintEqualToConstant(50);
    const auto ownSpan = leaving->leftAnchor().constraint(leaving->rightAnchor(), -50);
    // Activated in another order than they were made, with ownSpan first and ownWidth last, so
    // that the lists checked below can only match the order of activation.
    LayoutConstraint::activate({ownSpan, toMargins, fromGuide, insideToGuide, insideToMargins, ownWidth});
    const auto listed = leaving->constraints();
    // Only constraints that name the view itself are listed; those on its guides are not. ownSpan
    // names it on both sides and would make the count 3 if each side were counted.
    ASSERT_EQ(listed.size(), 2u) << "a constraint naming the view twice is listed once";
    EXPECT_EQ(listed[0], ownSpan);
    EXPECT_EQ(listed[1], ownWidth);
    EXPECT_EQ(inner->constraints(), (std::vector{insideToGuide, insideToMargins}));
    leaving->removeFromSuperview();
    EXPECT_FALSE(toMargins->isActive());
    EXPECT_FALSE(fromGuide->isActive());
    // These join the leaving tree only to itself, so they stay active although it no longer has a
    // superview.
    for (const auto& kept : {insideToGuide, insideToMargins, ownWidth, ownSpan}) EXPECT_TRUE(kept->isActive()) << kept->description();
    // Both constraints of the outside view led into the leaving tree, so the view that stayed
    // behind is left with none.
    EXPECT_TRUE(outside->constraints().empty());
    LayoutConstraint::deactivate({insideToGuide, insideToMargins, ownWidth, ownSpan});
    EXPECT_TRUE(leaving->constraints().empty());
}

TEST(Layout, GuidesMarginsSafeAreaAndForcedRightToLeft) {
    auto window = std::make_shared<Window>(Size{400, 300}, 1);
    auto controller = std::make_shared<ViewController>();
    auto root = controller->view();
    // The controller's view takes the full 400 × 300 of the window; the frames expected below are
    // counted from that size.
    root->setFrame(window->bounds());
    window->addSubview(root);
    // Top 10, left 20, bottom 30, right 40: four different values, so swapped sides would show.
    controller->setAdditionalSafeAreaInsets({10, 20, 30, 40});
    EXPECT_EQ(root->safeAreaInsets(), (EdgeInsets{10, 20, 30, 40})) << "a desktop window's own safe area is 0";

    auto safe = child(root), margins = child(root), lead = child(root);
    LayoutConstraint::activate({
        safe->leftAnchor().constraint(root->safeAreaLayoutGuide()->leftAnchor()),
        safe->rightAnchor().constraint(root->safeAreaLayoutGuide()->rightAnchor()),
        safe->topAnchor().constraint(root->safeAreaLayoutGuide()->topAnchor()),
        safe->bottomAnchor().constraint(root->safeAreaLayoutGuide()->bottomAnchor()),
        margins->leftAnchor().constraint(root->layoutMarginsGuide()->leftAnchor()),
        margins->rightAnchor().constraint(root->layoutMarginsGuide()->rightAnchor()),
        margins->topAnchor().constraint(root->layoutMarginsGuide()->topAnchor()),
        margins->heightAnchor().constraintEqualToConstant(5),
        lead->leadingAnchor().constraint(root->leadingAnchor(), 7),
        lead->widthAnchor().constraintEqualToConstant(50),
        lead->topAnchor().constraint(root->topAnchor()),
        lead->heightAnchor().constraintEqualToConstant(5),
    });
    window->update();
    // 400 - 20 - 40 = 340 wide and 300 - 10 - 30 = 260 high.
    EXPECT_EQ(safe->frame(), (Rect{{20, 10}, {340, 260}}));
    // The default margin of 8 is added to the safe area: 20 + 8 = 28 and 10 + 8 = 18, with a width
    // of 340 - 16 = 324.
    EXPECT_EQ(margins->frame(), (Rect{{28, 18}, {324, 5}})) << "margins inside the safe area";
    EXPECT_EQ(lead->frame(), (Rect{{7, 0}, {50, 5}}));
    root->setSemanticContentAttribute(SemanticContentAttribute::forceRightToLeft);
    window->update();
    // The constant is mirrored along with the edge, so 7 still points inwards: 400 - 7 - 50 = 343.
    EXPECT_EQ(lead->frame(), (Rect{{343, 0}, {50, 5}})) << "leading is the right edge";
    // From here the margins are measured from the view's own bounds, so the safe area no longer
    // counts: the left edge is at 2 and the width is 400 - 2 - 4 = 394.
    root->setInsetsLayoutMarginsFromSafeArea(false);
    root->setLayoutMargins({1, 2, 3, 4});
    window->update();
    EXPECT_EQ(margins->frame(), (Rect{{2, 1}, {394, 5}}));
}

// The intrinsic width of 80 acts as two wishes: at most 80 with the hugging priority and at least
// 80 with the compression priority. Each case sets a third constraint, the room, against them, and
// the heaviest one that disagrees decides.
TEST(Layout, IntrinsicSizesHugAndResistByPriority) {
    struct Case {
        const char* name;
        double room;  // the width the constraints leave between the edges (≤ room, or = room)
        bool exact;
        // The first two belong to the view's intrinsic width, the last to the constraint on the
        // room.
        float hugging, compression, roomPriority;
        double width;
    };
    // An exact room of 120 at 500 beats hugging at 250 and stretches the view to 120, but loses to
    // hugging at 600, which keeps 80. An exact room of 40 at 500 beats compression at 300 and
    // squeezes the view to 40.
    const Case cases[] = {
        {"room to spare: hugs its 80", 120, false, 250, 750, 1000, 80},
        {"too little room: the bound wins over compression", 50, false, 250, 750, 1000, 50},
        {"a weak bound gives way to compression", 50, false, 250, 750, 500, 80},
        {"an exact room stronger than hugging stretches it", 120, true, 250, 750, 500, 120},
        {"hugging stronger than the exact room keeps 80", 120, true, 600, 750, 500, 80},
        {"compression weaker than the exact room squeezes it", 40, true, 250, 300, 500, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<View>(Rect{{0, 0}, {300, 100}});
        auto v = std::make_shared<Sized>(Size{80, 20});
        root->addSubview(v);
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        v->setContentHuggingPriority(c.hugging, LayoutAxis::horizontal);
        v->setContentCompressionResistancePriority(c.compression, LayoutAxis::horizontal);
        // Exact or not, the room is a constraint on the view's own width; nothing ties the right
        // edge to the superview.
        auto room = c.exact ? v->widthAnchor().constraintEqualToConstant(c.room) : v->widthAnchor().constraintLessThanOrEqualToConstant(c.room);
        room->setPriority(c.roomPriority);
        LayoutConstraint::activate({v->leftAnchor().constraint(root->leftAnchor()), v->topAnchor().constraint(root->topAnchor()), room});
        root->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(v->frame().width(), c.width);
        EXPECT_DOUBLE_EQ(v->frame().height(), 20) << "the intrinsic height";
        // A new intrinsic size lays out again.
        v->setIntrinsic({70, 30});
        root->layoutIfNeeded();
        // Only the height is checked after the change, as no constraint limits it and it has to
        // follow the intrinsic size in every case.
        EXPECT_DOUBLE_EQ(v->frame().height(), 30);
        v->removeFromSuperview();
    }
}

TEST(Layout, AutoresizingMasksShareTheChangeAmongTheFlexibleParts) {
    struct Case {
        // Names the parts that may change; in each direction the near margin, the size and the far
        // margin add up to the superview's extent.
        uint8_t mask;
        Rect after;  // of a view at (20, 10, 60, 30) in a 100 × 50 superview grown to 200 × 150
    };
    // Each direction has 100 to share, in proportion to the old lengths of the flexible parts.
    // Margins and width of 20, 60 and 20 take 20, 60 and 20 more, giving x = 40 and width 120. A
    // height of 30 with a bottom margin of 10 takes 75 of the 100, giving 105.
    const Case cases[] = {
        {AUTORESIZING_NONE, {{20, 10}, {60, 30}}},
        {AUTORESIZING_FLEXIBLE_WIDTH, {{20, 10}, {160, 30}}},
        {AUTORESIZING_FLEXIBLE_LEFT_MARGIN, {{120, 10}, {60, 30}}},
        {AUTORESIZING_FLEXIBLE_LEFT_MARGIN | AUTORESIZING_FLEXIBLE_RIGHT_MARGIN, {{70, 10}, {60, 30}}},
        {AUTORESIZING_FLEXIBLE_LEFT_MARGIN | AUTORESIZING_FLEXIBLE_WIDTH | AUTORESIZING_FLEXIBLE_RIGHT_MARGIN,
         {{40, 10}, {120, 30}}},
        {AUTORESIZING_FLEXIBLE_HEIGHT | AUTORESIZING_FLEXIBLE_BOTTOM_MARGIN, {{20, 10}, {60, 105}}},
        {AUTORESIZING_FLEXIBLE_TOP_MARGIN, {{20, 110}, {60, 30}}},
    };
    for (const Case& c : cases) {
        auto parent = std::make_shared<View>(Rect{{0, 0}, {100, 50}});
        auto v = std::make_shared<View>(Rect{{20, 10}, {60, 30}});
        v->setAutoresizingMask(c.mask);
        // Added before the superview grows: the mask acts on the change of size, so the old 100 ×
        // 50 has to be in place first.
        parent->addSubview(v);
        parent->setFrame({{0, 0}, {200, 150}});
        // The frame is right as soon as setFrame returns, without a layout call. The mask is cast
        // because a uint8_t would be printed as a character.
        EXPECT_EQ(v->frame(), c.after) << "mask " << int(c.mask);
    }
}

}  // namespace
}  // namespace pemlark::ui
