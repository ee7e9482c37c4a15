// The labelled slider: what refresh writes into the field and when it skips, typed values passed
// on unclamped and shown as the model took them, text that does not read, a new format object,
// the layout direction's constants, drags reported and followed, and touches on the field.
#include "engine/toolkit/controls/LabelledSlider.hpp"

#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "tests/toolkit/LocaleScope.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pemlark {
namespace {

// Ties one slider control to a float held by the fixture and checks the traffic both ways. A
// refresh pulls the model through getValue into the field and the slider; typed text and drags go
// out through onValueChanged, which records them in heard, clamps them to 0..1 and stores the
// result in model. What the control shows afterwards is therefore the clamped model and not the
// raw input. Every test starts with a new control and an empty record.
struct LabelledSliderFixture : ::testing::Test {
    void SetUp() override {
        control = LabelledSlider::make({{0, 0}, {300, 67}});
        control->getValue = [this] { return model; };
        control->onValueChanged = [this](const ContinuousValue<float>& v) {
            heard.push_back(v);
            model = std::clamp(v.currentValue, 0.0f, 1.0f);  // the owner clamps
        };
    }
    // Tests that only plant text in the field call setText alone; sending the end-of-editing
    // action as well is what makes this a finished entry.
    void type(const std::string& text) {
        control->input()->setText(text);
        control->input()->sendActions(ui::CONTROL_EVENT_EDITING_DID_END);
    }

    // Declared before the control, so the locale is set before SetUp builds it and restored only
    // after it is gone. The expected texts, such as "0.5", need the C locale's decimal point.
    test::LocaleScope locale{"C"};
    std::shared_ptr<LabelledSlider> control;
    float model = 0.5f;
    std::vector<ContinuousValue<float>> heard;
};

TEST_F(LabelledSliderFixture, TheFirstRefreshWritesEvenMinusOneThenSkipsUntilSomethingChanged) {
    // Nothing clamps here, because only onValueChanged does. A refresh that used -1 to mean
    // "nothing shown yet" would skip and leave "untouched" in the field.
    model = -1;
    control->input()->setText("untouched");
    control->refresh();
    EXPECT_EQ(control->input()->text(), "-1");
    EXPECT_FLOAT_EQ(control->slider()->value(), -1);
    control->input()->setText("kept");
    control->refresh();
    EXPECT_EQ(control->input()->text(), "kept") << "same value, same format: skipped";
    // 0.25 is exact in binary and so a tie at one decimal; the expected text takes the even digit,
    // 0.2 and not 0.3.
    model = 0.25f;
    control->refresh();
    EXPECT_EQ(control->input()->text(), "0.2");
}

TEST_F(LabelledSliderFixture, ANewFormatObjectRewritesTheSameValue) {
    control->refresh();
    EXPECT_EQ(control->input()->text(), "0.5");
    control->valueFormat = std::make_shared<PercentageFloatFormat>(0);
    control->refresh();
    EXPECT_EQ(control->input()->text(), "50%");
    control->valueFormat = std::make_shared<PercentageFloatFormat>(1);
    control->refresh();
    EXPECT_EQ(control->input()->text(), "50%") << "another object of the same kind still rewrites";
    // Value and format object are now both unchanged, so planted text survives: a new object
    // causes one rewrite, not one per refresh.
    control->input()->setText("x");
    control->refresh();
    EXPECT_EQ(control->input()->text(), "x");
}

TEST_F(LabelledSliderFixture, TypedValuesPassUnclampedAndTheFieldShowsWhatTheModelTook) {
    control->refresh();
    struct Case {
        const char* typed;
        bool heard;
        float passed;
        const char* shown;
    };
    // The order of the rows matters, since model carries over from one to the next: the last three
    // show "0" because -2.5 was clamped to 0 just before them.
    const Case cases[] = {
        {"0.3", true, 0.3f, "0.3"},
        {"7", true, 7, "1"},          // the owner clamped 7 to 1
        {"-2.5", true, -2.5f, "0"},
        {"abc", false, 0, "0"},       // letters leave the model and show its value again
        {"", false, 0, "0"},
        {"1e999", false, 0, "0"},     // beyond a float: no value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        heard.clear();
        type(c.typed);
        // Stops the test on a wrong count, because heard[0] is read below.
        ASSERT_EQ(heard.size(), c.heard ? 1u : 0u);
        if (c.heard) {
            EXPECT_FLOAT_EQ(heard[0].currentValue, c.passed);
            EXPECT_EQ(heard[0].state, ContinuousInputState::began | ContinuousInputState::ended) << "one whole step";
        }
        EXPECT_EQ(control->input()->text(), c.shown);
        EXPECT_FLOAT_EQ(control->slider()->value(), model);
    }
}

TEST_F(LabelledSliderFixture, TheLabelLeavesFortyPointsOnTheFieldsSide) {
    control->refresh();
    EXPECT_EQ(control->labelLeftConstraint()->constant(), 0);
    EXPECT_EQ(control->labelRightConstraint()->constant(), -LabelledSlider::LABEL_SPACE_FOR_INPUT);
    EXPECT_EQ(control->input()->textAlignment(), ui::TextAlignment::right);

    control->setSemanticContentAttribute(ui::SemanticContentAttribute::forceRightToLeft);
    // A new value makes sure that this refresh is not skipped as unchanged.
    model = 0.75f;
    control->refresh();
    EXPECT_EQ(control->labelLeftConstraint()->constant(), LabelledSlider::LABEL_SPACE_FOR_INPUT);
    EXPECT_EQ(control->labelRightConstraint()->constant(), 0);
    EXPECT_EQ(control->label()->textAlignment(), ui::TextAlignment::right);
    EXPECT_EQ(control->input()->textAlignment(), ui::TextAlignment::left);
    // The constraints' constants change on refresh, but frames follow only after a layout pass.
    control->layoutIfNeeded();
    EXPECT_LT(control->input()->frame().origin.x, 1) << "trailing is the left edge";
    EXPECT_NEAR(control->label()->frame().origin.x, LabelledSlider::LABEL_SPACE_FOR_INPUT, 1e-9);
}

TEST_F(LabelledSliderFixture, ADragIsReportedAndTheFieldFollowsTheModel) {
    control->refresh();
    // Calls the slider's own callback in place of a drag. The test never calls refresh afterwards,
    // so the control has to update the field itself.
    control->slider()->onValueChanged({0.81f, ContinuousInputState::changed});
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].state, ContinuousInputState::changed);
    EXPECT_EQ(control->input()->text(), "0.8");
    control->slider()->onValueChanged({4, ContinuousInputState::ended});
    EXPECT_EQ(control->input()->text(), "1");
    EXPECT_FLOAT_EQ(control->slider()->value(), 1);
}

TEST_F(LabelledSliderFixture, TheFieldTakesTouchesWhereItSticksOutOfTheControl) {
    control->layoutIfNeeded();
    const graphics::Rect field = control->input()->frame();
    // The field's lower edge meets the top of the slider's strip.
    EXPECT_NEAR(field.maxY(), control->bounds().height() - LabelledSlider::SLIDER_HEIGHT, 1e-9);
    // Squeezed narrower than the field's least width, the field reaches past the left edge.
    control->setFrame({{0, 0}, {100, 67}});
    control->layoutIfNeeded();
    const graphics::Rect squeezed = control->input()->frame();
    ASSERT_LT(squeezed.origin.x, 0);
    const graphics::Point outside{squeezed.origin.x + 5, squeezed.origin.y + squeezed.size.height / 2};
    EXPECT_TRUE(control->pointInside(outside));
    // The touch area grows with the field and not without limit: a point far to the left still
    // misses.
    EXPECT_FALSE(control->pointInside({-200, 10}));
}

}  // namespace
}  // namespace pemlark
