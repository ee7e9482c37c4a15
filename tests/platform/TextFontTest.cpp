// Installed fonts by name, family and traits, and their metrics at a size.
#include "platform/text/PlatformFont.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cmath>
#include <limits>

namespace pemlark::text {
namespace {

// Checks how fonts are looked up by name, family, weight and traits, and how their metrics follow
// the size. Most tests start from PlatformFont::named and derive further fonts with
// withSymbolicTraits or withSize; a failed lookup gives an empty result, so lookups are asserted
// before use. The expectations rest on the installed Inter, Liberation Sans and DejaVu Sans. No
// state passes between the tests.
TEST(TextFont, WeightClassesMapOntoTheWeightTraitScale) {
    struct Case {
        int weightClass;
        double trait;
    };
    // 450 has no named constant, so its trait is given as a number. 1 and 1000 lie outside the
    // named classes and must give the same traits as 100 and 900, the ends of the scale.
    const Case cases[] = {{100, FontWeightTrait::ultraLight}, {200, FontWeightTrait::thin},
                          {300, FontWeightTrait::light},      {400, FontWeightTrait::regular},
                          {500, FontWeightTrait::medium},     {600, FontWeightTrait::semibold},
                          {700, FontWeightTrait::bold},       {800, FontWeightTrait::heavy},
                          {900, FontWeightTrait::black},      {450, 0.115},
                          {1, FontWeightTrait::ultraLight},   {1000, FontWeightTrait::black}};
    for (const Case& c : cases) EXPECT_NEAR(weightTraitOfWeightClass(c.weightClass), c.trait, 1e-12) << c.weightClass;
}

TEST(TextFont, NamesFindFacesByPostScriptFullAndFamilyName) {
    struct Case {
        const char* name;
        const char* family;
        const char* face;
        const char* fontName;
    };
    const Case cases[] = {
        {"LiberationSans-Bold", "Liberation Sans", "Bold", "LiberationSans-Bold"},
        {"liberation sans bold italic", "Liberation Sans", "Bold Italic", "LiberationSans-BoldItalic"},
        {"Helvetica", "Liberation Sans", "Regular", "LiberationSans"},  // the fonts list's alias
        {"Inter", "Inter", "Regular", "Inter-Regular"},
        {"Inter Thin", "Inter", "Thin", "Inter-Thin"},  // a family fontconfig also lists
    };
    for (const Case& c : cases) {
        const auto font = PlatformFont::named(c.name, 12);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(font->familyName(), c.family) << c.name;
        EXPECT_EQ(font->faceName(), c.face) << c.name;
        EXPECT_EQ(font->fontName(), c.fontName) << c.name;
        EXPECT_EQ(font->pointSize(), 12);
    }
    // Neither an unknown name nor an empty one may fall back to a substitute face: the caller gets
    // nothing back.
    EXPECT_FALSE(PlatformFont::named("No Such Family 7f3a", 12));
    EXPECT_FALSE(PlatformFont::named("", 12));
}

TEST(TextFont, FamiliesAndTheirFacesAreListed) {
    const std::vector<std::string> families = PlatformFont::familyNames();
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    // In a sorted list equal names stand side by side, so looking for one equal pair of neighbours
    // finds any duplicate.
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end()) << "each once";
    for (const char* f : {"Inter", "Liberation Sans", "DejaVu Sans"})
        EXPECT_NE(std::find(families.begin(), families.end(), f), families.end()) << f;
    // Inter's faces, lightest first, each upright face before its italic.
    const std::vector<std::string> inter = PlatformFont::fontNames("Inter");
    // Nine weights, each upright and italic, make 18 faces. The test stops here on a shorter list,
    // because front() and inter[1] below need the elements to exist.
    ASSERT_GE(inter.size(), 18u);
    EXPECT_EQ(inter.front(), "Inter-Thin");
    EXPECT_EQ(inter[1], "Inter-ThinItalic");
    EXPECT_EQ(inter.back(), "Inter-BlackItalic");
    // The list runs from light to heavy, so comparing the two positions compares the weights.
    const auto regular = std::find(inter.begin(), inter.end(), "Inter-Regular");
    const auto bold = std::find(inter.begin(), inter.end(), "Inter-Bold");
    EXPECT_LT(regular, bold);
    // Every name finds its face again.
    for (const std::string& name : inter) {
        const auto font = PlatformFont::named(name, 10);
        ASSERT_TRUE(font) << name;
        EXPECT_EQ(font->fontName(), name);
    }
    EXPECT_EQ(PlatformFont::fontNames("Helvetica"), PlatformFont::fontNames("Liberation Sans")) << "aliases apply";
    EXPECT_TRUE(PlatformFont::fontNames("No Such Family 7f3a").empty());
}

TEST(TextFont, TraitsAndDescriptorsChooseFacesOfTheFamily) {
    const auto regular = PlatformFont::named("Liberation Sans", 20);
    ASSERT_TRUE(regular);
    const auto italic = regular->withSymbolicTraits(fontTraitItalic);
    ASSERT_TRUE(italic);
    EXPECT_EQ(italic->faceName(), "Italic");
    EXPECT_TRUE(italic->isItalic());
    EXPECT_EQ(italic->pointSize(), 20);
    // Both traits are asked of the regular font in one call, so the family must be searched for a
    // face that has the two together.
    const auto boldItalic = regular->withSymbolicTraits(fontTraitItalic | fontTraitBold);
    ASSERT_TRUE(boldItalic);
    EXPECT_EQ(boldItalic->faceName(), "Bold Italic");

    // Weight class 800 is the heavy trait, and Inter calls that face ExtraBold: the face is found
    // by its weight, not by the word heavy.
    const auto heavy = PlatformFont::matching("Inter", FontWeightTrait::heavy, true, 10);
    ASSERT_TRUE(heavy);
    EXPECT_EQ(heavy->fontName(), "Inter-ExtraBoldItalic");
    EXPECT_NEAR(heavy->weightTrait(), FontWeightTrait::heavy, 0.005);
    EXPECT_FALSE(PlatformFont::matching("No Such Family 7f3a", 0, false, 10));

    const auto system = PlatformFont::systemFont(16, FontWeightTrait::semibold);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->fontName(), "Inter-SemiBold");
    // Bold asked of a semibold font has to move on to the Bold face; semibold does not already
    // count as bold.
    EXPECT_EQ(system->withSymbolicTraits(fontTraitBold)->fontName(), "Inter-Bold");
}

TEST(TextFont, MetricsScaleTheFacesDesignUnits) {
    // Liberation Sans: 2048 units per em, ascender 1854, descender −434, line gap 67, cap 1409.
    const auto font = PlatformFont::named("Liberation Sans", 2048);
    ASSERT_TRUE(font);
    EXPECT_DOUBLE_EQ(font->ascender(), 1854);
    EXPECT_DOUBLE_EQ(font->descender(), -434);
    EXPECT_DOUBLE_EQ(font->leading(), 67);
    EXPECT_DOUBLE_EQ(font->capHeight(), 1409);
    EXPECT_DOUBLE_EQ(font->weightTrait(), FontWeightTrait::regular);
    const auto half = font->withSize(1024);
    // Half the size halves the metric: 1854 * 1024 / 2048 = 927.
    EXPECT_DOUBLE_EQ(half->ascender(), 927);
}

TEST(TextFont, SizesFreeTypeCannotTakeAreClamped) {
    const auto font = PlatformFont::named("Liberation Sans", 16);
    ASSERT_TRUE(font);
    struct Case {
        double size, expected;
    };
    // Zero, negative and tiny sizes rise to 0.01 and 1e9 falls to 16384. Infinity goes to the
    // lower bound like NaN, not to the upper one, so a plain clamp would not pass. 72 lies in
    // range and stays as it is.
    const Case cases[] = {{0, 0.01},
                          {-5, 0.01},
                          {0.001, 0.01},
                          {std::numeric_limits<double>::quiet_NaN(), 0.01},
                          {std::numeric_limits<double>::infinity(), 0.01},
                          {1e9, 16384},
                          {72, 72}};
    for (const Case& c : cases) {
        const auto sized = font->withSize(c.size);
        EXPECT_EQ(sized->pointSize(), c.expected) << c.size;
        // A NaN or infinite size that slipped through would show here, as it would spread into
        // every scaled metric.
        EXPECT_TRUE(std::isfinite(sized->ascender()));
    }
}

}  // namespace
}  // namespace pemlark::text
