// The uniform types of the bundle's table: the program's document and media types with their
// extensions, MIME types and parents, lookups by extension and MIME type, conformance,
// declarations and dynamic types.
#include "platform/system/UniformType.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pemlark {
namespace {

// Each row is looked up by identifier and, if it has an extension, by extension too; both ways
// must lead to the same type.
TEST(UniformType, ThePartsTypesWithTheirExtensionsMimeTypesAndParents) {
    struct Case {
        const char* identifier;
        const char* extension;  // preferred, "" for none
        UniformType::Declaration declaration;
        // Some of the types it must conform to, near or far. The list needn't be complete: a
        // further parent doesn't fail the test.
        std::vector<std::string> conformsTo;
    };
    using D = UniformType::Declaration;
    const Case cases[] = {
        {"com.vantorel.pemlark.project", "fmproj", D::exported, {"public.data", "public.item"}},
        {"com.vantorel.pemlark.brush", "fmbrush", D::exported, {"public.data"}},
        {"com.vantorel.pemlark.brush-collection", "fmbrushes", D::exported, {"public.data"}},
        {"com.vantorel.pemlark.palette", "palette", D::exported, {"public.json", "public.text", "public.data"}},
        {"com.adobe.photoshopbrushes", "abr", D::imported, {"public.data"}},
        {"com.adobe.photoshop-image", "psd", D::imported, {"public.data"}},
        {"public.png", "png", D::system, {"public.image", "public.data", "public.content", "public.item"}},
        {"public.jpeg", "jpg", D::system, {"public.image"}},
        {"public.mpeg-4", "mp4", D::system, {"public.movie", "public.audiovisual-content"}},
        {"public.mp3", "mp3", D::system, {"public.audio", "public.audiovisual-content"}},
        {"public.truetype-ttf-font", "ttf", D::system, {"public.font"}},
        {"public.folder", "", D::system, {"public.directory", "public.item"}},
        {"public.utf8-plain-text", "", D::system, {"public.plain-text", "public.text"}},
    };
    for (const Case& c : cases) {
        const auto t = UniformType::withIdentifier(c.identifier);
        // Stops the test before the lines below read through an empty result.
        ASSERT_TRUE(t) << c.identifier;
        // A type without a preferred extension gives no value, which the empty string in the table
        // stands for.
        EXPECT_EQ(t->preferredFilenameExtension().value_or(""), c.extension) << c.identifier;
        EXPECT_EQ(t->declaration(), c.declaration) << c.identifier;
        for (const std::string& p : c.conformsTo) EXPECT_TRUE(t->conforms(p)) << c.identifier << " → " << p;
        // Rows without an extension are skipped here, as there is nothing to look up.
        if (*c.extension) EXPECT_EQ(UniformType::withFilenameExtension(c.extension), t) << c.identifier;
    }
    EXPECT_FALSE(UniformType::withIdentifier("com.adobe.photoshop-image")->conforms(UniformType::image()))
        << "declared as data only";
    EXPECT_FALSE(UniformType::audio().conforms(UniformType::movie()));
    // An identifier that isn't in the table gives no value; unlike an unknown extension below, it
    // doesn't yield a dynamic type.
    EXPECT_FALSE(UniformType::withIdentifier("no.such.type"));
}

TEST(UniformType, LookupsByExtensionMimeTypeAndFile) {
    // Extensions match in either case and with or without the leading dot. The second lookup also
    // shows that a type is found by an extension other than its preferred one, which is jpg.
    EXPECT_EQ(UniformType::withFilenameExtension("PNG")->identifier(), "public.png") << "case ignored";
    EXPECT_EQ(UniformType::withFilenameExtension(".jpeg")->identifier(), "public.jpeg");
    EXPECT_EQ(UniformType::withMIMEType("image/png")->identifier(), "public.png");
    EXPECT_EQ(UniformType::withMIMEType("Image/PNG")->identifier(), "public.png");
    // The parameters after the semicolon are left out of the match.
    EXPECT_EQ(UniformType::withMIMEType("text/plain;charset=utf-8")->identifier(), "public.utf8-plain-text");
    // An unknown extension still gives a type, made for the occasion: it is dynamic and conforms
    // to plain data, and to nothing as narrow as an image.
    const auto unknown = UniformType::withFilenameExtension("xyz");
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->isDynamic());
    EXPECT_TRUE(unknown->conforms(UniformType::data()));
    EXPECT_FALSE(unknown->conforms(UniformType::image()));
    // With a type as second argument the result must conform to it. No dynamic type is made up
    // then, so the unknown extension gives no value.
    const UniformType image = UniformType::image();
    EXPECT_FALSE(UniformType::withFilenameExtension("xyz", &image)) << "no image has it";
    EXPECT_EQ(UniformType::withFilenameExtension("svg", &image)->identifier(), "public.svg-image");

    const auto dir = std::filesystem::temp_directory_path() / "pemlark-uniform-type-test";
    std::filesystem::create_directories(dir / "sub");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before its type is asked for.
    std::ofstream(dir / "a.fmbrush") << "x";
    std::ofstream(dir / "noext") << "x";
    // A file goes by its extension, a file without one is plain data, and a directory is a folder.
    EXPECT_EQ(UniformType::ofFile(dir / "a.fmbrush").identifier(), "com.vantorel.pemlark.brush");
    EXPECT_EQ(UniformType::ofFile(dir / "noext").identifier(), "public.data");
    EXPECT_EQ(UniformType::ofFile(dir / "sub").identifier(), "public.folder");
    std::filesystem::remove_all(dir);
}

TEST(UniformType, DeclarationsAddTypesAndKeepTheTables) {
    // The declared type joins the table: it can be looked up by its identifier afterwards and
    // conforms through the parent given here.
    const UniformType t = UniformType::exportedAs("com.example.test-kind", UniformType::json());
    EXPECT_EQ(t.declaration(), UniformType::Declaration::exported);
    EXPECT_TRUE(t.conforms("public.json"));
    EXPECT_EQ(UniformType::withIdentifier("com.example.test-kind"), t);
    // Without a parent argument none is assumed, not even plain data.
    const UniformType orphan = UniformType::importedAs("com.example.orphan");
    EXPECT_TRUE(orphan.parents().empty()) << "declared without a parent";
    // The table's own type comes back as it is, whatever the declaration says.
    const UniformType brush = UniformType::importedAs("com.vantorel.pemlark.brush");
    // Asking for it as imported doesn't change the entry: the brush is still exported, as in the
    // first test's table.
    EXPECT_EQ(brush.declaration(), UniformType::Declaration::exported);
}

}  // namespace
}  // namespace pemlark
