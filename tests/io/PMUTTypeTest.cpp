// The file types the import's pickers offer, mapped onto the platform's uniform types.
#include "engine/io/import/PMUTType.hpp"

#include "platform/ui/window/DocumentPicker.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

// Resolves PMUTType values through utType() and checks which declaration each gets. An identifier
// the platform knows gives the system type whatever the flags say; otherwise the flags make it
// imported or exported under its parent, and with neither flag set the program ends. The last
// tests build a picker from such types and run the fatal case.
TEST(PMUTType, WellKnownIdentifiersWinOverTheFlags) {
    const PMUTType image{"public.image", true, false, "public.data"};
    EXPECT_EQ(image.utType(), UniformType::image());
    EXPECT_EQ(image.utType().declaration(), UniformType::Declaration::system);
    EXPECT_EQ(PMUTType::audio().utType(), UniformType::audio());
    EXPECT_EQ(PMUTType::audiovisualContent().utType(), UniformType::audiovisualContent());
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((PMUTType{"public.font", false, false, ""}.utType()), UniformType::font());
}

TEST(PMUTType, TheProgramsDocumentsAreDeclaredUnderTheirParents) {
    struct Case {
        const PMUTType& type;
        UniformType::Declaration declaration;
        const char* parent;
    };
    const Case cases[] = {
        {PMUTType::project(), UniformType::Declaration::exported, "public.data"},
        {PMUTType::brush(), UniformType::Declaration::exported, "public.data"},
        {PMUTType::brushCollection(), UniformType::Declaration::exported, "public.data"},
        {PMUTType::palette(), UniformType::Declaration::exported, "public.json"},
        {PMUTType::photoshopBrushes(), UniformType::Declaration::imported, "public.data"},
        {PMUTType::photoshopImage(), UniformType::Declaration::imported, "public.data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.id);
        const UniformType declared = c.type.utType();
        EXPECT_EQ(declared.identifier(), c.type.id);
        // Checked for system types too, so a platform table entry must also conform to the parent
        // given here.
        EXPECT_TRUE(declared.conforms(c.parent));
        // A type the table lists already keeps the table's declaration.
        if (declared.declaration() != UniformType::Declaration::system) {
            EXPECT_EQ(declared.declaration(), c.declaration);
        }
    }
    // Matches the six cases above; a document type added to the list fails here until this count
    // is raised, and needs its own case to be checked.
    EXPECT_EQ(PMUTType::documentTypes().size(), 6u);

    // An imported type without a parent conforms to nothing but itself.
    const UniformType orphan = PMUTType{"com.example.orphan-import", true, false, ""}.utType();
    EXPECT_EQ(orphan.declaration(), UniformType::Declaration::imported);
    EXPECT_TRUE(orphan.parents().empty());
}

TEST(PMUTType, APickerOpensCopies) {
    const auto picker = makeDocumentPicker({PMUTType::brush(), PMUTType::brushCollection(), PMUTType::photoshopBrushes()}, true);
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->isExporting());
}

TEST(PMUTTypeDeathTest, APlainTypeThePlatformDoesNotKnowEndsTheProgram) {
    // The death test runs the statement in a child process, so the other tests go on, and matches
    // the text against its error output.
    EXPECT_DEATH((void)(PMUTType{"com.example.unknown", false, false, ""}.utType()), "does not know");
}

}  // namespace
}  // namespace pemlark
