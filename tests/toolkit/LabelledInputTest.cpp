// What a labelled input shows and commits: the owner's value through a format or the type's
// default, typed text read by the format and else by the type, the revert of rejected text, an
// edit that ends unchanged committing nothing; the six presets; the material outline's gap.
#include "engine/toolkit/inputs/LabelledInputStyle.hpp"
#include "engine/toolkit/inputs/LabelledInputValue.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "platform/text/PlatformFont.hpp"
#include "tests/toolkit/LocaleScope.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// A field's value kept by its owner, with the commits it heard.
template <class T>
struct Owner {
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
        field.editingBegan(field.shownText());
        return field.commit(text);
    }
    T value;
    std::vector<T> commits;
    LabelledInputValue<T> field;
};

class LabelledInputs : public ::testing::Test {
protected:
    test::LocaleScope english{"en_US.UTF-8"};
};

TEST_F(LabelledInputs, TypedTextCommitsThroughTheFormatOrTheType) {
    Owner<float> percent(0.5f, std::make_shared<PercentageFloatFormat>(0));
    EXPECT_EQ(percent.field.shownText(), "50%");
    EXPECT_EQ(percent.type("75"), "75%") << "a number without the suffix is read";
    EXPECT_EQ(percent.commits, std::vector<float>{0.75f});
    EXPECT_EQ(percent.type("abc"), "75%") << "rejected text reverts";
    EXPECT_EQ(percent.type("12%"), "12%");
    EXPECT_EQ(percent.commits.size(), 2u);

    Owner<float> plain(0);
    EXPECT_EQ(plain.type("2.345"), "2.3") << "the default format shows one decimal";
    EXPECT_EQ(plain.commits, std::vector<float>{2.345f}) << "and the type reads any number";
    EXPECT_EQ(plain.type("inf"), "2.3");
    EXPECT_EQ(plain.type(""), "2.3") << "an empty number field commits nothing";
    EXPECT_EQ(plain.commits.size(), 1u);

    Owner<int64_t> whole(3);
    EXPECT_EQ(whole.type("12"), "12");
    EXPECT_EQ(whole.type("12.5"), "12");
    EXPECT_EQ(whole.commits, std::vector<int64_t>{12});

    Owner<std::string> name("Layer");
    EXPECT_EQ(name.type("Sky"), "Sky");
    EXPECT_EQ(name.type(""), "") << "the empty text is a text";
    EXPECT_EQ(name.commits, (std::vector<std::string>{"Sky", ""}));

    Owner<RGBColor> colour(RGBColor::defaultValue);
    EXPECT_EQ(colour.field.shownText(), "#000000");
    EXPECT_EQ(colour.type("f80"), "#FF8800");
    EXPECT_EQ(colour.type("#zz0000"), "#FF8800");
    EXPECT_EQ(colour.commits.size(), 1u);

    LabelledInputValue<float> unbound;
    EXPECT_EQ(unbound.shownText(), "0") << "no getValue: the type's default";
    EXPECT_EQ(unbound.commit("4"), "0") << "no onValueChanged: accepted values dropped";
}

TEST_F(LabelledInputs, AnEditThatEndsUnchangedCommitsNothing) {
    // 2.345 shows as 2.3: clicking in and out must not write 2.3 back.
    Owner<float> plain(2.345f);
    EXPECT_EQ(plain.type("2.3"), "2.3");
    EXPECT_TRUE(plain.commits.empty());
    EXPECT_EQ(plain.value, 2.345f);
    // The same text typed after the field showed another counts as an edit.
    plain.field.editingBegan("2.3");
    EXPECT_EQ(plain.field.commit("2.4"), "2.4");
    plain.field.editingBegan("2.4");
    plain.value = 7;  // changed outside while editing
    EXPECT_EQ(plain.field.commit("2.4"), "7") << "unchanged text: the owner's value shows again";
    EXPECT_EQ(plain.commits, std::vector<float>{2.4f});
    // An end of editing without a beginning reads the text.
    EXPECT_EQ(plain.field.commit("7"), "7");
    EXPECT_EQ(plain.commits.size(), 2u);
}

TEST_F(LabelledInputs, ThePresets) {
    using Id = LabelledInputStyle::Id;
    const ui::TraitCollection light;
    const auto alphaOf = [&](const std::optional<ui::Color>& c) {
        return c ? std::optional<double>(c->resolved(light).alpha) : std::nullopt;
    };
    struct Case {
        const LabelledInputStyle& style;
        Id type;
        ui::TextAlignment alignment;
        double labelSize, size;
        double background;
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
        EXPECT_EQ(c.style.layout(), c.type);
        EXPECT_EQ(c.style.textAlignment, c.alignment);
        EXPECT_EQ(c.style.labelFont->pointSize(), c.labelSize);
        EXPECT_EQ(c.style.font->pointSize(), c.size);
        EXPECT_NEAR(*alphaOf(c.style.backgroundColor), c.background, 1e-9);
        EXPECT_EQ(alphaOf(c.style.selectedBackgroundColor).has_value(), c.selected.has_value());
        if (c.selected) {
            EXPECT_NEAR(*alphaOf(c.style.selectedBackgroundColor), *c.selected, 1e-9);
        }
        EXPECT_EQ(c.style.cornerRadius, c.radius);
        EXPECT_EQ(c.style.outlineWidth, c.outline);
        EXPECT_NEAR(*alphaOf(c.style.outlineColor), c.outlineAlpha, 1e-9);
    }
    EXPECT_EQ(&LabelledInputStyle::material(), &LabelledInputStyle::material()) << "made once";
    LabelledInputStyle custom = LabelledInputStyle::apple();
    custom.type = Id::custom;
    custom.typeForConstraints = Id::material;
    EXPECT_EQ(custom.layout(), Id::material);
}

TEST_F(LabelledInputs, TheMaterialOutlineOpensAGapForTheLabel) {
    using graphics::Path;
    EXPECT_EQ(MaterialOutline::gapEnd(true, 40), 12) << "an empty label text closes the gap";
    EXPECT_EQ(MaterialOutline::gapEnd(false, 0), 18) << "no text at all still leaves 6 points";
    EXPECT_EQ(MaterialOutline::gapEnd(false, 40), 58);

    const auto& style = LabelledInputStyle::material();  // radius 8, outline 1
    const Path path = MaterialOutline::path({{10, 20}, {200, 50}}, style, 58);
    const auto& e = path.elements();
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(e[0].type, Path::ElementType::moveToPoint);
    EXPECT_EQ(e[0].points[0], (graphics::Point{18.5, 20.5})) << "the radius in from the inset corner";
    EXPECT_EQ(e[1].points[0], (graphics::Point{22.5, 20.5})) << "the short stroke left of the label";
    EXPECT_EQ(e[2].type, Path::ElementType::moveToPoint);
    EXPECT_EQ(e[2].points[0], (graphics::Point{68.5, 20.5})) << "the gap's end";
    int curves = 0;
    double maxX = 0, maxY = 0;
    for (const auto& element : e) {
        if (element.type == Path::ElementType::addCurveToPoint) ++curves;
        for (const auto& p : element.points) maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
    EXPECT_EQ(curves, 4) << "four quarter turns, no long way round";
    EXPECT_NEAR(maxX, 209.5, 1e-9);
    EXPECT_NEAR(maxY, 69.5, 1e-9);
    EXPECT_NEAR(path.currentPoint()->x, 18.5, 1e-9) << "it ends where it began";
    EXPECT_NEAR(path.currentPoint()->y, 20.5, 1e-9);
}

}  // namespace
}  // namespace pemlark
