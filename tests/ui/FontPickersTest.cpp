// A text layer's typeface and font-style pickers over a real project: the typeface list against
// fc-list with "System Font" once, faces against fc-list's styles, the system font's 18 labels, a
// fallback font shown by its stand-in's family, each choice one named undo step with the pivot
// re-fitted, and a batch of picked font files showing one error alert however many fail.
#include "InspectorTestSupport.hpp"
#include "LayerPanelTestSupport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/ui/inspector/DropDownControlCell.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "engine/core/Font.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/ui/properties/FontPickers.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/text/FontRegistry.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/text/Typesetter.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Drives the free functions behind the two pickers against one text layer in a real project. The
// reading functions are checked for the rows and captions they give, the applying functions for
// what they write to the layer's fontName and for the undo step they leave. Helpers flatten
// dropdown groups into plain string lists, so that the rows can be compared with the output of
// fc-list or with PlatformFont. The results depend on the machine: fc-list must run, and the
// DejaVu and Liberation families must be installed. Fonts registered by a test would alter the
// lists for the rest of the process.
std::vector<std::string> shellLines(const std::string& command) {
    std::string output;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed command the function still returns the lines it has.
    EXPECT_EQ(test::runShell(command, &output), 0) << command;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}
// fc-list puts the alternative names of one font on one line, separated by commas. "DejaVu
// Sans,DejaVu Sans Light" gives "DejaVu Sans". Without a comma find returns npos, and substr then
// keeps the whole string.
std::string firstValue(const std::string& values) { return values.substr(0, values.find(',')); }

// Runs through the groups in order and drops their borders, so an index into the result is also an
// index into groups[0].items only for rows of the first group.
std::vector<std::string> titles(const std::vector<DropdownControl::Group>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups)
        for (const auto& i : g.items) out.push_back(i.title);
    return out;
}
// The cast is by value and throws std::bad_any_cast if a row carries something other than a
// std::string, so calling this also checks the type of the data.
std::vector<std::string> dataTexts(const std::vector<DropdownControl::Group>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups)
        for (const auto& i : g.items) out.push_back(std::any_cast<std::string>(i.data));
    return out;
}

// Starts each test from a text layer set in DejaVuSans, a known face whose family and style
// fc-list can confirm.
class FontPickers : public test::LayerPanelFixture {
protected:
    void SetUp() override {
        // The base set-up has to come first, since the lines after it write to the text layer and
        // the clip.
        LayerPanelFixture::SetUp();
        text->text = "Typeface";
        text->fontName = "DejaVuSans";
        // On the timeline, with its pivot following its content.
        text->transform.autoUpdatePivot = true;
        clip().data.animationLayerOrder.push_back(text->id());
        // The fields above are written straight into the model and not through an edit command, so
        // everything is marked for refresh by hand.
        clip().refreshFlags.allAreDirty = true;
    }
    [[nodiscard]] GUID id() const { return text->id(); }
    // A typeface row carries a family name, while a style row carries the name of one face. Tests
    // build the latter with item() directly.
    static DropdownControl::Item family(const std::string& name) { return item(name); }
};

TEST_F(FontPickers, TheTypefacesAreFcListsFamiliesAndTheSystemFontSortedByCodePoints) {
    // "System Font" is a row of the picker and not a family fc-list reports, so it is put into the
    // expected set by hand.
    std::set<std::string> expected{"System Font"};
    for (const std::string& line : shellLines("fc-list : family")) expected.insert(firstValue(line));
    const std::vector<DropdownControl::Group> groups = typefaceOptions();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FALSE(groups[0].title);
    const std::vector<std::string> names = titles(groups);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    // The set comparison above cannot see a repeated row: a family listed twice gives the same set
    // but one name more, which only the sizes reveal.
    EXPECT_EQ(names.size(), expected.size()) << "each once";
    // std::string compares its chars as unsigned bytes, which for UTF-8 is the order of the code
    // points. "Z" (0x5A) therefore comes before "a" (0x61).
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "byte order: upper case before lower case";
    EXPECT_EQ(dataTexts(groups), names);
    for (const auto& i : groups[0].items) {
        if (!i.font) {
            // Only a family whose face lacks the letters of its own name reads in the list's font.
            const std::vector<std::string> faces = text::PlatformFont::fontNames(i.title);
            ASSERT_FALSE(faces.empty()) << i.title;
            const auto face = text::PlatformFont::named(faces.front(), 20);
            ASSERT_TRUE(face) << i.title;
            EXPECT_FALSE(face->hasGlyphsFor(i.title)) << i.title;
            continue;
        }
        EXPECT_EQ(i.font->pointSize(), 20) << i.title;
        // "System Font" is a label and not a real family, so its row is compared with the family
        // that stands behind it.
        EXPECT_EQ(i.font->familyName(), i.title == "System Font" ? text::PlatformFont::systemFontFamily() : i.title)
            << "shown in its own family";
        EXPECT_TRUE(i.font->hasGlyphsFor(i.title)) << i.title << " shows in boxes";
    }
}

// Fonts the user installed: a row shows its name in its face where the face has the glyphs (a
// Type 1 face too), else in the list's font so the name reads. In a child process: the fonts it
// registers would change the lists the other tests compare with fc-list.
TEST_F(FontPickers, ARowShowsItsNameInItsFaceOnlyWhereTheFaceHasItsLetters) {
    // Two steps up from this source file's folder and name lead to tests/, and from there to
    // tests/fixtures/fonts. The source tree has to be reachable at run time by the path the
    // compiler was given.
    const std::filesystem::path fonts =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "fonts";
    // A failed EXPECT in the child would not be counted in the parent, so each check returns a
    // number of its own and the parent compares the exit status with 0.
    const int status = librarytest::inChild([&] {
        for (const char* file : {"SquareLetters.pfa", "SquareDigits.pfa"})
            if (!text::FontRegistry::registerFontsForProcess(fonts / file)) return 10;
        // Comes after both registrations, so that the typeface list built next takes in the two
        // new families.
        text::PlatformFont::invalidateInstalledFonts();
        // The rows are copied, because the groups returned by typefaceOptions() live only as long
        // as the loop over them.
        std::optional<DropdownControl::Item> letters, digits;
        for (const auto& group : typefaceOptions())
            for (const auto& i : group.items) {
                if (i.title == "Square Letters") letters = i;
                if (i.title == "Square Digits") digits = i;
            }
        if (!letters || !digits) return 11;
        if (!letters->font || letters->font->familyName() != "Square Letters") return 12;
        // Its name shapes to the face's own glyphs, not to missing ones drawn as nothing.
        const text::Typesetter shaped(letters->title, letters->font, 0);
        for (const text::Glyph& g : shaped.createLine({0, shaped.length()})->glyphs().glyphs)
            if (g.index == 0) return 13;
        // The row is still listed under its title. Only its font is left out, as the face cannot
        // draw the letters of "Square Digits".
        if (digits->font) return 14;
        return 0;
    });
    EXPECT_EQ(status, 0) << "10: not registered, 11: not listed, 12: not in its face, 13: missing glyphs, "
                            "14: a face without its letters";
}

TEST_F(FontPickers, TheStylesAreTheFacesOfTheLayersFamily) {
    // The layer stores the face name "DejaVuSans". The pickers translate it into the family
    // "DejaVu Sans" and the style "Book".
    EXPECT_EQ(typefaceText(weakHost(), id()), "DejaVu Sans");
    EXPECT_EQ(fontWeightText(weakHost(), id()), "Book");
    // A multiset, because two faces of a family may report the same style name and a set would
    // hide a missing or an extra one.
    std::multiset<std::string> styles;
    // Each line has the form ":style=Condensed Bold,Bold", of which "Condensed Bold" is kept. A
    // line without "=" is kept from its start, since npos + 1 wraps to 0.
    for (const std::string& line : shellLines("fc-list 'DejaVu Sans' style"))
        styles.insert(firstValue(line.substr(line.find('=') + 1)));
    const auto groups = fontWeightOptions(weakHost(), id());
    ASSERT_EQ(groups.size(), 1u);
    const std::vector<std::string> faces = titles(groups);
    EXPECT_EQ(std::multiset<std::string>(faces.begin(), faces.end()), styles);
    // Titles were compared without regard to order. The data must also follow the order of
    // fontNames, because it is the face name that a choice writes to the layer.
    EXPECT_EQ(dataTexts(groups), text::PlatformFont::fontNames("DejaVu Sans"));

    // A name no installed font has: the fallback's family and faces, not the system font's labels.
    text->fontName = "No Such Face 3f1";
    EXPECT_EQ(typefaceText(weakHost(), id()), text::PlatformFont::systemFontFamily());
    EXPECT_EQ(dataTexts(fontWeightOptions(weakHost(), id())),
              text::PlatformFont::fontNames(text::PlatformFont::systemFontFamily()));

    // Another kind of layer, or none: nothing.
    EXPECT_EQ(typefaceText(weakHost(), path->id()), "");
    EXPECT_EQ(fontWeightText(weakHost(), GUID("gone")), "");
    EXPECT_TRUE(fontWeightOptions(weakHost(), path->id()).empty());
}

TEST_F(FontPickers, AFamilyChoiceWritesItsDefaultFaceAndRefitsThePivotInOneStep) {
    // Taken as a copy before the choice, so it can show both that the pivot moved and that undo
    // brings back the very same value.
    const std::optional<Float2> pivotBefore = text->transform.pivot;
    const size_t before = steps();
    applyTypeface(weakHost(), family("Liberation Serif"), id());
    EXPECT_EQ(text->fontName, "LiberationSerif") << "the face's name, not the family's";
    // ASSERT, since the undo below would otherwise take back some other step and the later checks
    // would mislead.
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(lastStepName(), "action.layer_typeface");
    EXPECT_NE(text->transform.pivot, pivotBefore) << "the pivot follows the new text bounds";
    undo();
    EXPECT_EQ(text->fontName, "DejaVuSans");
    EXPECT_EQ(text->transform.pivot, pivotBefore);
    redo();
    EXPECT_EQ(text->fontName, "LiberationSerif");

    // A face of the family, unchanged.
    applyFontWeight(weakHost(), item(std::string("LiberationSerif-BoldItalic")), id());
    EXPECT_EQ(text->fontName, "LiberationSerif-BoldItalic");
    EXPECT_EQ(lastStepName(), "action.layer_font_weight");
    EXPECT_EQ(fontWeightText(weakHost(), id()), "Bold Italic");
    // An item without a text, or a path layer: nothing.
    const size_t now = steps();
    applyFontWeight(weakHost(), item(42), id());
    applyFontWeight(weakHost(), item(std::string("Inter-Bold")), path->id());
    applyTypeface(weakHost(), family("Inter"), path->id());
    EXPECT_EQ(steps(), now);
}

TEST_F(FontPickers, TheSystemFontOffersItsEighteenLabels) {
    // The labels appear only once the layer uses "System Font". An unknown font name gets the
    // faces of the fallback family instead.
    applyTypeface(weakHost(), family("System Font"), id());
    EXPECT_EQ(text->fontName, "System Font Regular");
    EXPECT_EQ(typefaceText(weakHost(), id()), "System Font");
    EXPECT_EQ(fontWeightText(weakHost(), id()), "Regular");
    const auto groups = fontWeightOptions(weakHost(), id());
    const std::vector<std::string> labels = titles(groups);
    // ASSERT guards the fixed index 13 used below, which would read past the end of a shorter
    // list.
    ASSERT_EQ(labels.size(), 18u);
    EXPECT_EQ(labels.front(), "Regular");
    EXPECT_EQ(labels[13], "Bold Italic");
    EXPECT_EQ(labels.back(), "Heavy Italic");
    // Title and data differ here: row 13 reads "Bold Italic", but "System Font Bold Italic" is
    // what lands in fontName. Reading the style back strips the prefix again.
    EXPECT_EQ(dataTexts(groups)[13], "System Font Bold Italic");
    applyFontWeight(weakHost(), groups[0].items[13], id());
    EXPECT_EQ(text->fontName, "System Font Bold Italic");
    EXPECT_EQ(fontWeightText(weakHost(), id()), "Bold Italic");
}

TEST_F(FontPickers, ABatchOfPickedFontsShowsOneAlertNamingTheBadOnesAndImportsTheGoodOnes) {
    pemlark::testing::TempDirectory picks;
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before its path is handed to the import.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(picks.path() / name, std::ios::binary) << bytes;
        return picks.path() / name;
    };
    const std::filesystem::path good = picks.path() / "good.ttf";
    // copy_file throws if the source is absent, so the test needs this DejaVu face at exactly this
    // path.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", good);
    std::vector<std::string> shown;
    // Collects the message of each announced alert, or an empty text if it has none, so the size
    // of shown is the number of alerts.
    NotificationManager::Remover count = Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION),
        [&](const std::shared_ptr<ui::AlertController>& a) { shown.push_back(a->message().value_or("")); });
    // The good file sits between two bad ones, so neither an early nor a late failure may stop the
    // rest. The checks follow at once, so the batch has to be finished when the call returns.
    importPickedFonts(weakHost(), {write("bad.ttf", "not a font"), good, write("worse.otf", "")});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("\u2022 bad.ttf"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("\u2022 worse.otf"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].find("good.ttf"), std::string::npos) << "the font that came in is only counted";
    EXPECT_TRUE(FileIO::fileExists(FileIO::fontsDir() / "good.ttf"));
    EXPECT_FALSE(FileIO::fileExists(FileIO::fontsDir() / "bad.ttf"));

    // Nothing is told before the batch's last file; a single file's error names it.
    shown.clear();
    FontImportBatch batch;
    // The batch shows its result when as many completions have come in as it has files. Here the
    // first of two is a success and stays silent, and the second, a failure, brings the one alert.
    batch.files = 2;
    handleFontImportCompletion(batch, {good, GUID(), std::vector<ImportNote>{}, std::nullopt},
                               editor().editor()->viewController().get());
    EXPECT_TRUE(shown.empty());
    handleFontImportCompletion(batch, {good, std::nullopt, {}, Error(ErrorCode::io, "")},
                               editor().editor()->viewController().get());
    EXPECT_EQ(shown.size(), 1u);
    shown.clear();
    importPickedFonts(weakHost(), {write("alone.ttf", "not a font")});
    ASSERT_EQ(shown.size(), 1u);
    // One file gets its name as a prefix of the error, in place of the bulleted list used for
    // several.
    EXPECT_TRUE(shown[0].starts_with("alone.ttf: ")) << shown[0];
    // Unregisters the observer, whose lambda refers to the local vector shown and must not be
    // called after this test returns.
    count();
}

TEST_F(FontPickers, TheListsArePicturedInLightAndDark) {
    test::useProgramLook();
    pemlark::testing::TempDirectory temp;
    // The closures below copy this handle and the layer's id, so they do not depend on the
    // lifetime of these locals.
    const WeakLayerPropertiesHost weak = weakHost();
    const GUID layer = id();
    const DropdownControl typeface{.id = GUID("typeface"), .label = "Typeface",
                                   .current = [weak, layer] { return typefaceText(weak, layer); },
                                   .onChange = [weak, layer](const DropdownControl::Item& i, const DropdownControl::DropdownContext&) {
                                       applyTypeface(weak, i, layer);
                                   },
                                   .options = typefaceOptions()};
    // The typeface rows are computed once, but the styles come from a function, because they
    // depend on the family the layer has when the list opens.
    const DropdownControl style{.id = GUID("style"), .label = "Style",
                                .current = [weak, layer] { return fontWeightText(weak, layer); },
                                .onChange = [weak, layer](const DropdownControl::Item& i, const DropdownControl::DropdownContext&) {
                                    applyFontWeight(weak, i, layer);
                                },
                                .dynamicOptions = [weak, layer] { return fontWeightOptions(weak, layer); }};
    for (const Theme t : THEME_ALL_CASES) {
        // Set before the panel is built and before theme::colors() is read below, so that both
        // take their colours from this theme.
        setCurrentTheme(t);
        inspectortest::InspectorHost panel(graphics::Size{360, 560}, PropertyInspectorView::Options{}, 1, &clock);
        panel.screen->editor = editor().editor();
        panel.window->setOverrideUserInterfaceStyle(uiStyle(t));
        panel.window->setBackgroundColor(theme::colors().background_2);
        panel.show({InspectorControlGroup(std::vector<AnyInspectorControl>{typeface, style})});
        const std::string suffix = t == Theme::dark ? "-dark" : "-light";
        test::writeWindowPicture(*panel.window, test::pictureFolder(temp.path()), "properties-font-rows" + suffix);
        for (const char* which : {"typeface", "style"}) {
            const auto row = panel.cell<DropDownControlCell>(GUID(which));
            ASSERT_TRUE(row) << which;
            row->presentDropdown();
            panel.settle();
            ASSERT_TRUE(row->presentedDropdown()) << which;
            test::writeWindowPicture(*panel.window, test::pictureFolder(temp.path()),
                                     std::string("properties-font-") + which + "-list" + suffix);
            // The list was pushed onto the inspector's navigation stack. It is popped without
            // animation so the next row opens from the inspector again.
            panel.inspector->navigationController()->popViewController(false);
            panel.settle();
        }
    }
    // The current theme outlives the panel, so it is put back to dark whichever theme the loop
    // ended on.
    setCurrentTheme(Theme::dark);
}

}  // namespace
}  // namespace pemlark
