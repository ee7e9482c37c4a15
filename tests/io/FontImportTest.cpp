// Font files brought in through the import: a picked file joins the user's fonts folder under its
// own name (read back by fc-query) and the editor refreshes for it; the same file again changes
// nothing; a different file under a taken name, a name that is no plain file name and files that
// hold no font are refused with nothing left behind.
#include "engine/core/FileIO.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/io/import/Import.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pemlark {
namespace {

const std::filesystem::path DEJAVU_MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const std::filesystem::path DEJAVU_SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FontImport : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
        editor().editor()->refresh();
    }
    // The picked file: a copy of the source under the name, in a folder of its own.
    std::filesystem::path picked(const std::filesystem::path& source, const std::string& name) {
        const std::filesystem::path to = picks.path() / name;
        std::filesystem::copy_file(source, to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    // A font is imported at once: the completion has run when importFile returns.
    AssetImportResult import(const std::filesystem::path& url) {
        AssetImportResult record{url, std::nullopt, std::nullopt, std::nullopt};
        bool reported = false;
        Import::importFile(url, engine, screen->editor, nullptr, ImportOptions{}, nullptr,
                           [&](std::optional<ImportResult> result, std::optional<Error> error) {
                               reported = true;
                               record.error = error;
                               if (result) record.notes = result->notes;
                           });
        EXPECT_TRUE(reported);
        return record;
    }
    [[nodiscard]] bool refreshedForFont() const {
        return editor().editor()->needsRefreshFlags().contains(RefreshFlags::fontImported);
    }
    // Every name in the fonts folder, hidden ones too.
    [[nodiscard]] static std::vector<std::string> folderNames() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(FileIO::fontsDir(), ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    pemlark::testing::TempDirectory picks;
};

TEST_F(FontImport, APickedFontJoinsTheFontsFolderAndTheEditorRefreshes) {
    const AssetImportResult result = import(picked(DEJAVU_MONO, "Picked Mono.TTF"));
    EXPECT_FALSE(result.error);
    EXPECT_FALSE(result.notes) << "a font reports no result";
    EXPECT_EQ(folderNames(), std::vector<std::string>{"Picked Mono.TTF"}) << "nothing staged is left";
    const std::filesystem::path stored = FileIO::fontsDir() / "Picked Mono.TTF";
    EXPECT_EQ(bytesOf(stored), bytesOf(DEJAVU_MONO));
    std::string queried;
    ASSERT_EQ(test::runShell("fc-query --format '%{family[0]}|%{postscriptname}' " + test::shellQuoted(stored.string()),
                             &queried),
              0);
    EXPECT_EQ(queried, "DejaVu Sans Mono|DejaVuSansMono");
    EXPECT_TRUE(refreshedForFont());

    // The same file again: a success that copies and registers nothing.
    editor().editor()->refresh();
    EXPECT_FALSE(import(picked(DEJAVU_MONO, "Picked Mono.TTF")).error);
    EXPECT_FALSE(refreshedForFont());
    EXPECT_EQ(folderNames(), std::vector<std::string>{"Picked Mono.TTF"});

    // Without an editor the font still joins.
    EXPECT_FALSE(Import::importFont(picked(DEJAVU_SERIF, "serif.otf"), nullptr));
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"Picked Mono.TTF", "serif.otf"}));
}

TEST_F(FontImport, APickedLinkJoinsAsTheFileItLinksTo) {
    const std::filesystem::path link = picks.path() / "linked.ttf";
    std::filesystem::create_symlink(DEJAVU_MONO, link);
    EXPECT_FALSE(import(link).error);
    const std::filesystem::path stored = FileIO::fontsDir() / "linked.ttf";
    EXPECT_FALSE(std::filesystem::is_symlink(stored));
    EXPECT_EQ(bytesOf(stored), bytesOf(DEJAVU_MONO));
}

TEST_F(FontImport, ADifferentFileUnderATakenNameIsRefusedAndTheFirstKept) {
    ASSERT_FALSE(import(picked(DEJAVU_MONO, "mine.ttf")).error);
    editor().editor()->refresh();
    const AssetImportResult second = import(picked(DEJAVU_SERIF, "mine.ttf"));
    EXPECT_EQ(codeOf(second.error), ErrorCode::io);
    EXPECT_EQ(bytesOf(FileIO::fontsDir() / "mine.ttf"), bytesOf(DEJAVU_MONO));
    EXPECT_FALSE(refreshedForFont());
}

TEST_F(FontImport, FilesWithoutAFontOrAPlainNameAreRefusedLeavingNothing) {
    const std::string font = bytesOf(DEJAVU_MONO);
    const auto written = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(picks.path() / name, std::ios::binary) << bytes;
        return picks.path() / name;
    };
    const std::filesystem::path refused[] = {
        written("notes.ttf", "a text file with a font's extension\n"),
        written("empty.otf", ""),
        written("cut.ttc", font.substr(0, font.size() / 3)),
        picks.path() / "missing.ttf",
        picks.path() / "..",  // names the folder above, not a file of its own
        picks.path() / "",
    };
    for (const std::filesystem::path& url : refused) {
        const std::optional<Error> error = url.extension().empty() ? Import::importFont(url, &editor()) : import(url).error;
        EXPECT_EQ(codeOf(error), ErrorCode::io) << url;
        EXPECT_TRUE(folderNames().empty()) << url;
        EXPECT_FALSE(refreshedForFont()) << url;
    }
}

}  // namespace
}  // namespace pemlark
