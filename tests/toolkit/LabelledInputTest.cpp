// What a labelled input shows and commits: the owner's value through a format or the type's
// default, typed text read by the format and else by the type, integer text trimmed, rounded and
// clamped into the field's range, the revert of rejected text, an edit that ends unchanged
// committing nothing; the six presets; the material outline's gap. The control in a headless
// window: taps and keys through its text field, each style's layout and the value kept right of the label, the editing colours, and a
// gallery of the presets in light and dark.
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/inputs/LabelledInputStyle.hpp"
#include "engine/toolkit/inputs/LabelledInputValue.hpp"

#include "TouchWindow.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/toolkit/LocaleScope.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// A field's value kept by its owner, with the commits it heard.
template <class T>
struct Owner {
    // The callbacks hold this object's address, so an Owner must stay where it was made: those of
    // a copy would read and write the first one. The new value is stored before it is recorded, so
    // the field, asking again through getValue, shows what was just accepted.
    explicit Owner(T initial, std::shared_ptr<ValueFormat<T>> format = nullptr) : value(std::move(initial)) {
        field.getValue = [this] { return value; };
        field.onValueChanged = [this](const T& v) {
            value = v;
            commits.push_back(v);
        };
        field.valueFormat = std::move(format);
    }
    // Types text over what the field shows and ends editing; what it shows after.
    std::string type(std::string_view text) {
        // Editing begins with exactly the text on show, as when a user clicks in. That text is
        // what commit compares with to tell whether anything was typed.
        field.editingBegan(field.shownText());
        return field.commit(text);
    }
    // Tests also set this directly, to stand for a change made elsewhere while the field is being
    // edited.
    T value;
    // Holds accepted values only, in order, so its size shows whether rejected or unchanged text
    // was kept from the owner.
    std::vector<T> commits;
    LabelledInputValue<T> field;
};

// These tests work at two levels. The first drive LabelledInputValue alone through Owner, text in
// and text out; the later ones put the whole control in a window and check that touches, keys,
// styles and layout lead to the same results.
class LabelledInputs : public ::testing::Test {
protected:
    // Being a member, it spans the whole test body. The expected texts, such as 2.3, are written
    // with the decimal point of this locale.
    test::LocaleScope english{"en_US.UTF-8"};
};

TEST_F(LabelledInputs, TypedTextCommitsThroughTheFormatOrTheType) {
    // The format reads before the type does: 75 becomes 0.75, where a plain float would have
    // become 75.
    Owner<float> percent(0.5f, std::make_shared<PercentageFloatFormat>(0));
    EXPECT_EQ(percent.field.shownText(), "50%");
    EXPECT_EQ(percent.type("75"), "75%") << "a number without the suffix is read";
    EXPECT_EQ(percent.commits, std::vector<float>{0.75f});
    EXPECT_EQ(percent.type("abc"), "75%") << "rejected text reverts";
    EXPECT_EQ(percent.type("12%"), "12%");
    // 75 and 12% were taken. abc added nothing.
    EXPECT_EQ(percent.commits.size(), 2u);

    Owner<float> plain(0);
    EXPECT_EQ(plain.type("2.345"), "2.3") << "the default format shows one decimal";
    // The owner gets the number as typed, 2.345, and only the text on show is rounded. What is
    // shown can therefore be less exact than what is kept.
    EXPECT_EQ(plain.commits, std::vector<float>{2.345f}) << "and the type reads any number";
    EXPECT_EQ(plain.type("inf"), "2.3");
    EXPECT_EQ(plain.type(""), "2.3") << "an empty number field commits nothing";
    EXPECT_EQ(plain.commits.size(), 1u);

    Owner<int64_t> whole(3);
    EXPECT_EQ(whole.type("12"), "12");
    // 12.5 is committed as 13, and the field then shows the stored value and not the text that was
    // typed.
    EXPECT_EQ(whole.type("12.5"), "13") << "an integer field rounds a fraction";
    EXPECT_EQ(whole.type("twelve"), "13");
    EXPECT_EQ(whole.commits, (std::vector<int64_t>{12, 13}));

    Owner<std::string> name("Layer");
    EXPECT_EQ(name.type("Sky"), "Sky");
    // Empty input depends on the type: for a string it is a value and is committed, while for a
    // number it is refused.
    EXPECT_EQ(name.type(""), "") << "the empty text is a text";
    EXPECT_EQ(name.commits, (std::vector<std::string>{"Sky", ""}));

    Owner<RGBColor> colour(RGBColor::defaultValue);
    EXPECT_EQ(colour.field.shownText(), "#000000");
    // Three digits are doubled one by one: f, 8 and 0 become FF, 88 and 00. The text comes back in
    // the long upper-case form whatever was typed.
    EXPECT_EQ(colour.type("f80"), "#FF8800");
    EXPECT_EQ(colour.type("#zz0000"), "#FF8800");
    EXPECT_EQ(colour.commits.size(), 1u);

    LabelledInputValue<float> unbound;
    EXPECT_EQ(unbound.shownText(), "0") << "no getValue: the type's default";
    // Text that reads well is still lost here, since nobody stores it, and the field goes back to
    // the type's default.
    EXPECT_EQ(unbound.commit("4"), "0") << "no onValueChanged: accepted values dropped";
}

// Typed integer text against a range of 1…4096, and against the whole 64-bit range.
TEST_F(LabelledInputs, TypedIntegersAreTrimmedRoundedAndClampedIntoTheRange) {
    // With no range given the limits are those of the type, so numbers too large for it end at MAX
    // or MIN.
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max(), MIN = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* typed;
        // What the text gives in the range 1 to 4096, and with no range given. An empty optional
        // means the text was refused, which is not the same as being clamped.
        std::optional<int64_t> inRange, whole;
    };
    // Rounding comes before clamping, and halves go away from zero: -2.5 becomes -3, which the
    // range then lifts to 1. Hexadecimal and exponents are read, so 0x1p4 is 1 × 2⁴ = 16. Space
    // around the number is dropped, but space, a comma or a unit within it refuses the whole text,
    // and so do the words for infinity and not-a-number, although 1e999 is clamped.
    const Case cases[] = {
        {"640", 640, 640},
        {"+7", 7, 7},
        {"-0", 1, 0},
        {" 800 ", 800, 800},
        {"\t42\n", 42, 42},
        {"0", 1, 0},
        {"-1", 1, -1},
        {"5000", 4096, 5000},
        {"2.5", 3, 3},
        {"-2.5", 1, -3},
        {"0.4", 1, 0},
        {".5", 1, 1},
        {"1e3", 1000, 1000},
        {"1e9", 4096, 1000000000},
        {"0x10", 16, 16},
        {"0x1p4", 16, 16},
        {"9223372036854775807", 4096, MAX},
        {"9007199254740993", 4096, 9007199254740993} /* beyond a double's integers: read exactly */,
        {"99999999999999999999", 4096, MAX},
        {"-99999999999999999999", 1, MIN},
        {"1e999", 4096, MAX},
        {"-1e999", 1, MIN},
        {"1,5", std::nullopt, std::nullopt},
        {"1,500", std::nullopt, std::nullopt},
        {"1 2", std::nullopt, std::nullopt},
        {"12px", std::nullopt, std::nullopt},
        {"1e", std::nullopt, std::nullopt},
        {"0x", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt},
        {"- 1", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"-infinity", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        EXPECT_EQ(readTypedInteger(c.typed, {1, 4096}), c.inRange);
        EXPECT_EQ(readTypedInteger(c.typed), c.whole);
    }
    // The length of 3 is needed: built from the pointer alone the view would end at the NUL and
    // the text would read as a plain 7.
    EXPECT_EQ(readTypedInteger(std::string_view("7\0" "8", 3)), std::nullopt) << "an embedded NUL is no digit";

    // A field clamps what its format reads as well as what it reads itself.
    Owner<int64_t> side(640, std::make_shared<IntFormat>());
    // Set on the field and not on the format, so the limit holds whichever of the two reads the
    // text.
    side.field.range = {1, 4096};
    EXPECT_EQ(side.type("5000"), "4096");
    EXPECT_EQ(side.type("3.5"), "4");
    EXPECT_EQ(side.type("1,5"), "4") << "no number: the value kept shows again";
    // 1,5 left no entry, and 5000 reached the owner already clamped, so an owner never has to
    // check the range itself.
    EXPECT_EQ(side.commits, (std::vector<int64_t>{4096, 4}));
}

TEST_F(LabelledInputs, AnEditThatEndsUnchangedCommitsNothing) {
    // 2.345 shows as 2.3: clicking in and out must not write 2.3 back.
    Owner<float> plain(2.345f);
    // The text at the end equals the text at the beginning, so it is not read at all.
    EXPECT_EQ(plain.type("2.3"), "2.3");
    EXPECT_TRUE(plain.commits.empty());
    // Had 2.3 been read and committed, the digits that are not shown would have been lost.
    EXPECT_EQ(plain.value, 2.345f);
    // The same text typed after the field showed another counts as an edit.
    plain.field.editingBegan("2.3");
    EXPECT_EQ(plain.field.commit("2.4"), "2.4");
    // From here the text to compare with is 2.4. The owner's value then moves to 7, and ending
    // with 2.4 must not undo that change.
    plain.field.editingBegan("2.4");
    plain.value = 7;  // changed outside while editing
    EXPECT_EQ(plain.field.commit("2.4"), "7") << "unchanged text: the owner's value shows again";
    EXPECT_EQ(plain.commits, std::vector<float>{2.4f});
    // An end of editing without a beginning reads the text.
    EXPECT_EQ(plain.field.commit("7"), "7");
    // 7 was already the owner's value and is committed all the same: what decides is whether the
    // text changed since editing began, not whether the value did.
    EXPECT_EQ(plain.commits.size(), 2u);
}

TEST_F(LabelledInputs, ThePresets) {
    using Id = LabelledInputStyle::Id;
    // Colours may differ between light and dark, so each is resolved against this one set of
    // traits before its alpha is read.
    const ui::TraitCollection light;
    // Keeps a colour that is not set apart from one that is set but fully clear: the first gives
    // no value, the second gives 0.
    const auto alphaOf = [&](const std::optional<ui::Color>& c) {
        return c ? std::optional<double>(c->resolved(light).alpha) : std::nullopt;
    };
    struct Case {
        const LabelledInputStyle& style;
        Id type;
        ui::TextAlignment alignment;
        double labelSize, size;
        double background;
        // Empty where the preset names no colour for the edited state, as topLabelled and apple
        // do. singleLinePlain does name one, with alpha 0.
        std::optional<double> selected;
        double radius, outline, outlineAlpha;
    };
    const Case cases[] = {
        {LabelledInputStyle::singleLine(), Id::singleLine, ui::TextAlignment::right, 14, 14, 0.05, 0.1, 8, 1, 0.1},
        {LabelledInputStyle::singleLinePlain(), Id::singleLinePlain, ui::TextAlignment::right, 14, 14, 0, 0, 8, 0, 0},
        {LabelledInputStyle::singleLineNoLabel(), Id::singleLineNoLabel, ui::TextAlignment::left, 14, 22, 0, 0, 8, 0, 0},
        {LabelledInputStyle::material(), Id::material, ui::TextAlignment::left, 12, 21, 0.02, 0.05, 8, 1, 0.1},
        {LabelledInputStyle::topLabelled(), Id::topLabelled, ui::TextAlignment::left, 14, 22, 0, std::nullopt, 0, 0, 0},
        {LabelledInputStyle::apple(), Id::apple, ui::TextAlignment::left, 14, 22, 0, std::nullopt, 8, 1, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(c.style.type, c.type);
        // For a preset the layout is its own type. Only a custom style, tried at the end of this
        // test, has to borrow one.
        EXPECT_EQ(c.style.layout(), c.type);
        EXPECT_EQ(c.style.textAlignment, c.alignment);
        EXPECT_EQ(c.style.labelFont->pointSize(), c.labelSize);
        EXPECT_EQ(c.style.font->pointSize(), c.size);
        EXPECT_NEAR(*alphaOf(c.style.backgroundColor), c.background, 1e-9);
        // Presence is compared first, since the alpha may be read only when there is a colour.
        EXPECT_EQ(alphaOf(c.style.selectedBackgroundColor).has_value(), c.selected.has_value());
        if (c.selected) {
            EXPECT_NEAR(*alphaOf(c.style.selectedBackgroundColor), *c.selected, 1e-9);
        }
        EXPECT_EQ(c.style.cornerRadius, c.radius);
        EXPECT_EQ(c.style.outlineWidth, c.outline);
        EXPECT_NEAR(*alphaOf(c.style.outlineColor), c.outlineAlpha, 1e-9);
    }
    // The accessors return references to lasting objects, which is what lets the cases above hold
    // a reference to a style.
    EXPECT_EQ(&LabelledInputStyle::material(), &LabelledInputStyle::material()) << "made once";
    // A copy, so that changing its type leaves the shared preset as it was.
    LabelledInputStyle custom = LabelledInputStyle::apple();
    custom.type = Id::custom;
    custom.typeForConstraints = Id::material;
    EXPECT_EQ(custom.layout(), Id::material);
}

TEST_F(LabelledInputs, TheMaterialOutlineOpensAGapForTheLabel) {
    using graphics::Path;
    // The first argument says that the label text is empty, and then the width of 40 is ignored.
    // Otherwise the end is the width plus 18: 40 gives 58.
    EXPECT_EQ(MaterialOutline::gapEnd(true, 40), 12) << "an empty label text closes the gap";
    EXPECT_EQ(MaterialOutline::gapEnd(false, 0), 18) << "no text at all still leaves 6 points";
    EXPECT_EQ(MaterialOutline::gapEnd(false, 40), 58);

    const auto& style = LabelledInputStyle::material();  // radius 8, outline 1
    // The outline is 1 wide and drawn along its middle, so the path runs half a point inside the
    // rectangle: its left edge is at 10.5 and its top at 20.5.
    const Path path = MaterialOutline::path({{10, 20}, {200, 50}}, style, 58);
    const auto& e = path.elements();
    // The checks below index the first elements, so a shorter path must stop the test here.
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(e[0].type, Path::ElementType::moveToPoint);
    // 10.5 plus the radius of 8 is 18.5.
    EXPECT_EQ(e[0].points[0], (graphics::Point{18.5, 20.5})) << "the radius in from the inset corner";
    // 10.5 + 12 = 22.5, which is also where a gap end of 12 falls. The second stroke then starts
    // where the first one stops, and the gap is closed.
    EXPECT_EQ(e[1].points[0], (graphics::Point{22.5, 20.5})) << "the short stroke left of the label";
    EXPECT_EQ(e[2].type, Path::ElementType::moveToPoint);
    // 10.5 + 58 = 68.5. A move and not a line leads here, which leaves the top edge open behind
    // the label.
    EXPECT_EQ(e[2].points[0], (graphics::Point{68.5, 20.5})) << "the gap's end";
    int curves = 0;
    double maxX = 0, maxY = 0;
    for (const auto& element : e) {
        if (element.type == Path::ElementType::addCurveToPoint) ++curves;
        for (const auto& p : element.points) maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
    // Each corner takes one curve, so an arc drawn round the wrong way would show up as extra
    // curves.
    EXPECT_EQ(curves, 4) << "four quarter turns, no long way round";
    // The right edge is 10 + 200 - 0.5, and the bottom edge 20 + 50 - 0.5.
    EXPECT_NEAR(maxX, 209.5, 1e-9);
    EXPECT_NEAR(maxY, 69.5, 1e-9);
    EXPECT_NEAR(path.currentPoint()->x, 18.5, 1e-9) << "it ends where it began";
    EXPECT_NEAR(path.currentPoint()->y, 20.5, 1e-9);
}

// A control in a headless window, driven by taps and keys.
struct Screen {
    // Runs what is still waiting on the main queue, so that work left by an earlier test does not
    // land in the middle of this one.
    Screen() { dispatch::drainMainQueue(); }
    // Presses and lifts at one point, then runs what that queued and lays the window out, so a
    // test can check the result straight after the call.
    void tap(graphics::Point p) {
        window.touch(ui::TouchPhase::began, p);
        window.touch(ui::TouchPhase::ended, p);
        dispatch::drainMainQueue();
        window.window->update();
    }
    // Sends the text to whichever field is being edited, so a tap has to come first. With
    // andReturn the Return key is pressed and let go after it, which ends the editing.
    void type(const std::string& text, bool andReturn) {
        window.window->sendText(text);
        if (andReturn) {
            ui::Key enter;
            enter.keyCode = ui::KEYBOARD_RETURN;
            enter.characters = enter.charactersIgnoringModifiers = "\r";
            window.window->sendKey(ui::PressPhase::began, enter, false, ui::mediaTime());
            window.window->sendKey(ui::PressPhase::ended, enter, false, ui::mediaTime());
        }
        dispatch::drainMainQueue();
        window.window->update();
    }
    // Large enough that (300, 250) lies in the window but outside the controls the tests place. A
    // tap there is how they leave a field.
    toolkittest::TouchWindow window{{400, 300}};
};

TEST_F(LabelledInputs, TapsAndKeysThroughTheField) {
    Screen screen;
    float value = 0.5f;
    std::vector<float> commits;
    auto input = LabelledInput<float>::make({{20, 20}, {200, 44}});
    input->getValue = [&] { return value; };
    input->onValueChanged = [&](const float& v) {
        value = v;
        commits.push_back(v);
    };
    input->valueFormat = std::make_shared<PercentageFloatFormat>(0);
    input->setLabel("Opacity");
    screen.window.window->addSubview(input);
    // Setting the callbacks and the format does not by itself guarantee the text. The refresh asks
    // getValue for 0.5 and shows it as 50%.
    input->refresh();
    screen.window.window->update();
    EXPECT_EQ(input->input()->text(), "50%");
    EXPECT_EQ(input->input()->keyboardType(), ui::KeyboardType::numbersAndPunctuation);

    // A tap on the label's side of the row edits the field too.
    screen.tap({40, 42});
    ASSERT_TRUE(input->input()->isEditing());
    // While edited the control wears the style's selected background, and the check after the tap
    // outside sees it change back.
    EXPECT_EQ(input->backgroundColor(), LabelledInputStyle::singleLine().selectedBackgroundColor);
    // Out again without typing: nothing committed.
    screen.tap({300, 250});
    EXPECT_FALSE(input->input()->isEditing());
    EXPECT_TRUE(commits.empty());
    EXPECT_EQ(input->input()->text(), "50%");
    EXPECT_EQ(input->backgroundColor(), LabelledInputStyle::singleLine().backgroundColor);

    screen.tap({180, 42});
    ASSERT_TRUE(input->input()->isEditing());
    // The typed text takes the place of all that was shown: added to the old 50% it could not have
    // been read as 75.
    screen.type("75", true);
    EXPECT_FALSE(input->input()->isEditing());
    EXPECT_EQ(commits, std::vector<float>{0.75f});
    // The % was never typed. After a commit the field shows the stored value through the format
    // again.
    EXPECT_EQ(input->input()->text(), "75%") << "the canonical form";

    screen.tap({180, 42});
    screen.type("abc", true);
    EXPECT_EQ(commits.size(), 1u);
    EXPECT_EQ(input->input()->text(), "75%") << "rejected text reverts";

    // A value rounded for showing is not written back by a click in and out.
    float precise = 2.345f;
    int preciseCommits = 0;
    // Placed 100 points below the first control, and without a format, so the float's own
    // one-decimal text is used.
    auto plain = LabelledInput<float>::make({{20, 120}, {200, 44}});
    plain->getValue = [&] { return precise; };
    plain->onValueChanged = [&](const float& v) {
        precise = v;
        ++preciseCommits;
    };
    screen.window.window->addSubview(plain);
    plain->refresh();
    screen.window.window->update();
    EXPECT_EQ(plain->input()->text(), "2.3");
    screen.tap({180, 142});
    ASSERT_TRUE(plain->input()->isEditing());
    screen.tap({300, 250});
    // The same rule as for the value alone, now through real touches: 2.3 on show must not replace
    // 2.345.
    EXPECT_EQ(preciseCommits, 0);
    EXPECT_EQ(precise, 2.345f);

    // Dimmed while it takes no touches.
    plain->setUserInteractionEnabled(false);
    plain->refresh();
    // The refresh above comes after interaction is switched off, and the dimming is checked on the
    // inner text field, not on the whole control.
    EXPECT_EQ(plain->input()->alpha(), 0.7);
    // The keyboard follows the value's type and needs neither a value nor a window: a number pad
    // for integers, the default one for text.
    EXPECT_EQ(LabelledInput<int64_t>::make()->input()->keyboardType(), ui::KeyboardType::numberPad);
    EXPECT_EQ(LabelledInput<std::string>::make()->input()->keyboardType(), ui::KeyboardType::default_);
}

TEST_F(LabelledInputs, EachStyleLaysOutItsOwnConstraints) {
    using Id = LabelledInputStyle::Id;
    using graphics::Rect;
    struct Case {
        const LabelledInputStyle& style;
        Rect field, label;  // in a 200 × 50 control
    };
    // Where label and field share a row both are 32 high and centred in 50, hence the 9. In
    // material the label is 16 high and starts at -8, so the control's top edge runs through its
    // middle. In apple the label covers 7 to 22 and the field starts at 17, so the two frames
    // overlap by 5 points.
    const Case cases[] = {
        {LabelledInputStyle::singleLine(), {{0, 9}, {194, 32}}, {{6, 9}, {194, 32}}},
        {LabelledInputStyle::singleLinePlain(), {{0, 9}, {200, 32}}, {{0, 9}, {200, 32}}},
        {LabelledInputStyle::singleLineNoLabel(), {{0, 9}, {200, 32}}, {{0, 9}, {200, 32}}},
        {LabelledInputStyle::material(), {{6, 0}, {188, 50}}, {{15, -8}, {185, 16}}},
        {LabelledInputStyle::topLabelled(), {{0, 15}, {200, 32}}, {{0, 0}, {200, 15}}},
        {LabelledInputStyle::apple(), {{7, 17}, {193, 33}}, {{7, 7}, {193, 15}}},
    };
    toolkittest::TouchWindow screen;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style.type));
        // Made without a frame: its place and size come only from the constraints activated below.
        auto input = LabelledInput<std::string>::make(c.style);
        input->setLabel("Name");
        screen.window->addSubview(input);
        const std::vector<std::shared_ptr<ui::LayoutConstraint>> place = {input->leftAnchor().constraint(screen.window->leftAnchor(), 10),
                            input->topAnchor().constraint(screen.window->topAnchor(), 30),
                            input->widthAnchor().constraintEqualToConstant(200),
                            input->heightAnchor().constraintEqualToConstant(50)};
        ui::LayoutConstraint::activate(place);
        screen.window->update();
        EXPECT_EQ(input->frame(), (Rect{{10, 30}, {200, 50}})) << "the style waited for the first layout pass";
        EXPECT_EQ(input->input()->frame(), c.field);
        EXPECT_EQ(input->labelView()->frame(), c.label);
        EXPECT_EQ(input->input()->textAlignment(), c.style.textAlignment);
        EXPECT_EQ(input->input()->font()->pointSize(), c.style.font->pointSize());
        // The control can hand out the constraints of every layout, but only those of its own
        // style may be active. Two active sets would pull the same views to different places.
        for (const Id other : {Id::singleLine, Id::singleLinePlain, Id::singleLineNoLabel, Id::material,
                               Id::topLabelled, Id::apple})
            for (const auto& constraint : input->constraints(other))
                EXPECT_EQ(constraint->isActive(), other == c.style.type) << int(other);
        // Only material draws its border as a path, since only there does the border need a gap.
        EXPECT_EQ(input->outlinePath().has_value(), c.style.type == Id::material);
        EXPECT_EQ(input->layer().cornerRadius(), c.style.cornerRadius);
        // Takes the control out, so the next case is laid out in an empty window.
        input->removeFromSuperview();
    }

    // A custom style borrows the layout it names; naming none ends the program.
    LabelledInputStyle custom = LabelledInputStyle::topLabelled();
    custom.type = Id::custom;
    custom.typeForConstraints = Id::apple;
    auto borrowed = LabelledInput<std::string>::make({{0, 0}, {200, 50}});
    // The control starts in another layout, so this has to switch the old constraints off as well
    // as the borrowed ones on.
    borrowed->setStyle(custom);
    for (const auto& constraint : borrowed->constraints(Id::apple)) EXPECT_TRUE(constraint->isActive());
    for (const auto& constraint : borrowed->constraints(Id::singleLine)) EXPECT_FALSE(constraint->isActive());
}

// Where label and value share a row, the value's text starts after the label's and a spacing.
TEST_F(LabelledInputs, TheValueKeepsRightOfTheLabelWhereTheyShareARow) {
    using Id = LabelledInputStyle::Id;
    struct Case {
        const char* name;
        Id layout;
        // The control's width, the label's left edge, the width of the label's text, and the inset
        // expected for the value's text.
        double width, labelLeft, labelText, inset;
    };
    // The inset is the label's left edge plus its text plus 8: 6 + 40 + 8 = 54. The label counts
    // for no more than the rest of the row, so a text of 300 in a width of 110 counts as 104, and
    // 6 + 104 + 8 = 118. With no label text, or with the label on the outline or above the value,
    // the inset is 0.
    const Case cases[] = {
        {"single line", Id::singleLine, 110, 6, 40, 54},
        {"plain", Id::singleLinePlain, 110, 0, 40, 48},
        {"no label text", Id::singleLine, 110, 6, 0, 0},
        {"no-label style with a label", Id::singleLineNoLabel, 200, 0, 30, 38},
        {"a label as wide as the row leaves no room", Id::singleLine, 110, 6, 300, 118},
        {"material: the label is on the outline", Id::material, 110, 15, 40, 0},
        {"top-labelled", Id::topLabelled, 110, 0, 40, 0},
        {"apple", Id::apple, 110, 7, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LabelledInputView::valueTextInset(c.layout, c.width, c.labelLeft, c.labelText), c.inset);
    }

    // A control on screen: the field's text rectangle follows its label and the label's changes.
    toolkittest::TouchWindow screen;
    auto input = LabelledInput<float>::make({{10, 30}, {110, 32}});
    input->setLabel("Scale X");
    // A value with many digits, so its text asks for far more room than the row has beside the
    // label.
    input->getValue = [] { return 1e20f; };
    screen.window->addSubview(input);
    input->refresh();
    screen.window->update();
    const double label = input->labelView()->intrinsicContentSize().width;
    // Makes sure the label really takes up room, so the next check is not met by a label of no
    // width.
    ASSERT_GT(label, 20);
    EXPECT_NEAR(input->input()->textRect().minX(), 6 + label + 8, 1e-9);
    input->setLabel("");
    // No layout pass is run between the change of label and this read, so the text rectangle has
    // to follow at once.
    EXPECT_EQ(input->input()->textRect().minX(), 0) << "no label text: the whole row";
    // Style first, then label: a label set while the apple layout is in force must not bring the
    // inset back.
    input->setStyle(LabelledInputStyle::apple());
    input->setLabel("Scale X");
    EXPECT_EQ(input->input()->textRect().minX(), 0) << "a label above leaves the row to the value";
}

TEST_F(LabelledInputs, ACustomStyleWithoutALayoutEndsTheProgram) {
    // A copied preset whose type becomes custom while typeForConstraints stays unset, so there is
    // no layout to fall back on.
    LabelledInputStyle custom = LabelledInputStyle::apple();
    custom.type = LabelledInputStyle::Id::custom;
    // The block runs in a child process, so only that child ends, and its error output must
    // contain the message.
    EXPECT_DEATH(
        {
            auto input = LabelledInput<std::string>::make({{0, 0}, {200, 50}});
            input->setStyle(custom);
        },
        "custom style names no layout");
}

TEST_F(LabelledInputs, TheMaterialGapFollowsTheLabelAndAnEqualTypeWaitsForTheNextSize) {
    toolkittest::TouchWindow screen;
    auto input = LabelledInput<float>::make({{10, 30}, {200, 50}});
    input->setStyle(LabelledInputStyle::material());
    screen.window->addSubview(input);
    screen.window->update();
    // Holds as long as the path begins with a move, a line and a second move. The result is in the
    // control's own coordinates, so the frame's x of 10 does not come into it.
    const auto gapEnd = [&] {
        // The second move starts the stroke right of the label.
        return input->outlinePath()->elements()[2].points[0].x;
    };
    ASSERT_TRUE(input->outlinePath());
    EXPECT_EQ(gapEnd(), 0.5 + 12) << "no label text: closed";
    input->setLabel("Duration");
    const double width = input->labelView()->intrinsicContentSize().width;
    // A width near zero would leave the gap almost closed and the next check would say little.
    ASSERT_GT(width, 20);
    EXPECT_NEAR(gapEnd(), 0.5 + width + 18, 1e-9) << "the gap opened for the label";

    // Same type, other values: the old look until the size changes.
    LabelledInputStyle wider = LabelledInputStyle::material();
    // Only the radius differs from the preset. The type stays material, and the type is what
    // decides whether a style is applied at once.
    wider.cornerRadius = 3;
    input->setStyle(wider);
    EXPECT_EQ(input->layer().cornerRadius(), 8);
    input->setFrame({{10, 30}, {200, 50}});
    screen.window->update();
    EXPECT_EQ(input->layer().cornerRadius(), 8) << "a pass without a size change applies nothing";
    // From 200 to 220 wide: this change of size makes the pass apply the style that has been
    // waiting, and the radius goes from 8 to 3.
    input->setFrame({{10, 30}, {220, 50}});
    screen.window->update();
    EXPECT_EQ(input->layer().cornerRadius(), 3);
    input->setStyle(LabelledInputStyle::apple());
    EXPECT_FALSE(input->outlinePath()) << "a new type applies at once";
}

// The six presets, each at rest and while edited, with a label and a value, in light and dark.
TEST_F(LabelledInputs, TheGalleryOfPresets) {
    test::useProgramLook();
    pemlark::testing::TempDirectory temp;
    const auto dir = test::pictureFolder(temp.path());
    const std::pair<const char*, const LabelledInputStyle*> presets[] = {
        {"singleLine", &LabelledInputStyle::singleLine()},
        {"singleLinePlain", &LabelledInputStyle::singleLinePlain()},
        {"singleLineNoLabel", &LabelledInputStyle::singleLineNoLabel()},
        {"material", &LabelledInputStyle::material()},
        {"topLabelled", &LabelledInputStyle::topLabelled()},
        {"apple", &LabelledInputStyle::apple()},
    };
    for (const Theme t : THEME_ALL_CASES) {
        SCOPED_TRACE(t == Theme::dark ? "dark" : "light");
        dispatch::drainMainQueue();
        // Time moves only when the loop further down advances it, so the pictures do not depend on
        // how fast the machine is.
        dispatch::ManualClock clock;
        // Set before the window is built, because the background below is read from the current
        // theme's colours.
        setCurrentTheme(t);
        auto window = std::make_shared<ui::Window>(graphics::Size{560, 440}, 1);
        window->setOverrideUserInterfaceStyle(uiStyle(t));
        window->setBackgroundColor(theme::colors().background_2);
        std::vector<std::shared_ptr<LabelledInput<float>>> inputs;
        // Row by row with two inputs each, so input i shows preset i / 2 and the odd ones are the
        // right column. The last row starts at 24 + 68 × 5 = 364 and ends at 414, inside the
        // height of 440.
        for (size_t row = 0; row < 6; ++row)
            for (int column = 0; column < 2; ++column) {
                auto input = LabelledInput<float>::make(
                    {{20.0 + 270 * column, 24.0 + 68 * double(row)}, {250, 50}});
                input->setStyle(*presets[row].second);
                // The plain field without a label is what that style is for.
                if (presets[row].second->type != LabelledInputStyle::Id::singleLineNoLabel)
                    input->setLabel(presets[row].first);
                input->valueFormat = std::make_shared<PercentageFloatFormat>(0);
                input->getValue = [] { return 0.5f; };
                input->refresh();
                window->addSubview(input);
                inputs.push_back(input);
            }
        window->update();
        // The right column as while edited.
        for (size_t i = 1; i < inputs.size(); i += 2) {
            // Called directly in place of a tap, so six fields can look edited in one picture.
            inputs[i]->textFieldDidBeginEditing(*inputs[i]->input());
        }
        // Ten steps of 0.03 seconds carry the clock 0.3 seconds on, with a window update after
        // each, before colours are compared and the picture is taken.
        for (int i = 0; i < 10; ++i) {
            testkit::advanceAndDrainSeconds(clock, 0.03);
            window->update();
        }
        // Input 7, for example, belongs to preset 3, material. A preset without a selected colour
        // is expected to turn clear while edited.
        for (size_t i = 1; i < inputs.size(); i += 2)
            EXPECT_EQ(inputs[i]->backgroundColor(),
                      presets[i / 2].second->selectedBackgroundColor.value_or(ui::Color::clear()));
        test::writeWindowPicture(*window, dir, std::string("labelled-inputs-") + (t == Theme::dark ? "dark" : "light"));
    }
    // The theme outlives this test, so it is set to dark whatever theme the loop ended on.
    setCurrentTheme(Theme::dark);
}

}  // namespace
}  // namespace pemlark
