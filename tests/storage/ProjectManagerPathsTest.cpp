/*
 * Pins the exact text of the paths built for the library, a project package, its caches, the work
 * folders and the backups. Most of it is one table that pairs a computed path with its expected
 * text. A project given by id resolves under the documents or caches folder, while a folder given
 * as a path serves as the base itself. The other tests cover how a backup folder's name is cut to
 * length and how such a folder is found again from the project id alone.
 */
#include "engine/core/FileIO.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/storage/ProjectDuplication.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "platform/system/Bundle.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

// Text is stricter than comparing paths, where a//b and a/b count as equal.
std::string pathsText(const std::filesystem::path& path) { return path.string(); }

TEST(ProjectManagerPaths, EveryFileOfTheLibraryAndOfAPackage) {
    // Appending an empty path adds the closing separator, so the expected texts below can be
    // joined by plain concatenation.
    const std::string documents = pathsText(FileIO::documentsDir() / "");
    const std::string caches = pathsText(FileIO::cachesDir() / "");
    const std::string work = pathsText(FileIO::workDir() / "");
    const GUID project("P1");
    const GUID id("R");
    // Passing a folder path instead of a GUID selects the overloads that build inside that folder.
    const std::filesystem::path copy = librarytest::testRoot() / "copy";
    struct Case {
        const char* label;
        std::filesystem::path path;
        std::string expected;
    };
    // Folder paths end in a separator and file paths do not. Clip thumbnails live in the package,
    // layer and drawing thumbnails in the caches. Frame numbers keep their sign: "R-fr", -3 and
    // ".png" give R-fr-3.png. The "beside" cases extend the given clip path, so the file is called
    // Q although the id is R. In a backup folder's name "/" and ":" each turn into "_", so a/b:c
    // becomes a_b_c, and an empty name becomes a single "_".
    const Case cases[] = {
        {"projects", ProjectPaths::rootProjectsDir(), documents + "Projects/"},
        {"library database", ProjectPaths::projectsLibraryMetadataURL(), documents + "Projects/libraryData"},
        {"backups", ProjectPaths::rootBackupDir(), documents + "Backup/"},
        {"built-in projects", ProjectPaths::projectsBundleResourcesUrl(),
         pathsText(Bundle::main().resourcePath() / "") + "Projects/"},
        {"work folders, on the library's disk", FileIO::workDir().parent_path() / "", documents + ".work/"},
        {"import", ProjectPaths::tempProjectImportDir(), work + "ProjectImport/"},
        {"duplication", ProjectPaths::tempProjectDuplicateDir(), work + "ProjectDuplication/"},
        {"history", ProjectPaths::tempHistoryDir(), work + "HistoryData/"},
        {"clipboard", ProjectPaths::tempClipboardDir(), work + "ClipboardData/"},
        {"package", ProjectPaths::projectFolderPath(project), documents + "Projects/P1/"},
        {"project data", ProjectPaths::projectFolderPath(project) / "data", documents + "Projects/P1/data"},
        {"cache folder", ProjectPaths::cacheFolderPath(project), caches + "P1/"},
        {"texture", ProjectPaths::pathForTexture(id, project), documents + "Projects/P1/Textures/R"},
        {"texture in a copy", ProjectPaths::pathForTexture(id, copy), pathsText(copy / "Textures" / "R")},
        {"video", ProjectPaths::pathForVideo(id, project), documents + "Projects/P1/Videos/R"},
        {"video in a copy", ProjectPaths::pathForVideo(id, copy), pathsText(copy / "Videos" / "R")},
        {"video data", ProjectPaths::pathForVideoData(id, project), documents + "Projects/P1/Videos/R.mov"},
        {"video data in a copy", ProjectPaths::pathForVideoData(id, copy), pathsText(copy / "Videos" / "R.mov")},
        {"video data beside", ProjectPaths::pathForVideoDataGivenVideoClipPath(id, "/x/Videos/Q"), "/x/Videos/Q.mov"},
        {"audio", ProjectPaths::pathForAudio(id, project), documents + "Projects/P1/Audio/R"},
        {"audio in a copy", ProjectPaths::pathForAudio(id, copy), pathsText(copy / "Audio" / "R")},
        {"aiff data", ProjectPaths::pathForAudioData(AudioClipHandle(id, AudioFileType::aiff), project),
         documents + "Projects/P1/Audio/R.aiff"},
        {"flac data in a copy", ProjectPaths::pathForAudioData(AudioClipHandle(id, AudioFileType::flac), copy),
         pathsText(copy / "Audio" / "R.flac")},
        {"mp3 data beside",
         ProjectPaths::pathForAudioDataGivenAudioClipPath(AudioClipHandle(id, AudioFileType::mp3), "/x/Audio/Q"),
         "/x/Audio/Q.mp3"},
        {"clip", ProjectPaths::pathForAnimation(id, project), documents + "Projects/P1/Animations/R.fmanim"},
        {"clip in a copy", ProjectPaths::pathForAnimation(id, copy), pathsText(copy / "Animations" / "R.fmanim")},
        {"clip thumbnail", ProjectPaths::pathForClipThumbnail(id, project), documents + "Projects/P1/Thumbnails/R.png"},
        {"clip thumbnail in a copy", ProjectPaths::pathForClipThumbnail(id, copy),
         pathsText(copy / "Thumbnails" / "R.png")},
        {"layer thumbnail", ProjectPaths::pathForLayerThumbnail(id, project), caches + "P1/Thumbnails/Layers/R.png"},
        {"drawing thumbnail at 0", ProjectPaths::pathForDrawingThumbnail(id, 0, project),
         caches + "P1/Thumbnails/Drawings/R-fr0.png"},
        {"drawing thumbnail at -3", ProjectPaths::pathForDrawingThumbnail(id, -3, project),
         caches + "P1/Thumbnails/Drawings/R-fr-3.png"},
        {"history texture", ProjectPaths::pathForHistoryTexture(id), work + "HistoryData/R"},
        {"backup folder", ProjectPaths::projectBackupFolderPath(project, "My Film"), documents + "Backup/My Film (P1)/"},
        {"backup folder of a name with separators", ProjectPaths::projectBackupFolderPath(project, "a/b:c"),
         documents + "Backup/a_b_c (P1)/"},
        {"backup folder of an empty name", ProjectPaths::projectBackupFolderPath(project, ""),
         documents + "Backup/_ (P1)/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(pathsText(c.path), c.expected);
    }
    // The closing separator leaves the last component empty. Code that wants the folder's name has
    // to call parent_path() first, as the next test does.
    EXPECT_FALSE(ProjectPaths::projectFolderPath(project).has_filename()) << "a package is a folder";
    EXPECT_TRUE((ProjectPaths::projectFolderPath(project) / "data").has_filename());
    EXPECT_EQ(ProjectPaths::projectFileUTI, "com.vantorel.pemlark.project");
    EXPECT_EQ(ProjectPaths::projectFileExtension, "fmproj");
    // The package folder is named after this id, so a different value would look for the demo
    // project in another folder.
    EXPECT_EQ(ProjectPaths::demoProjectId.text(), "A467A49D-26CC-4DB4-B128-A5238F01A211");
    // Checked last, after each path above has been built.
    EXPECT_FALSE(FileIO::fileExists(ProjectPaths::rootProjectsDir())) << "no path function touches the disk";
}

TEST(ProjectManagerPaths, ABackupFolderNameFitsOneFileName) {
    const std::string longName(300, 'x');
    // The suffix " (P1)" takes 5 of the 255 bytes, so 250 of the 300 letters remain. The project
    // name is shortened, never the id.
    const std::string name = ProjectPaths::projectBackupFolderPath(GUID("P1"), longName).parent_path().filename();
    EXPECT_EQ(name.size(), 255u);
    EXPECT_TRUE(name.ends_with(" (P1)"));
    // A cut never splits a character.
    const std::string wide = std::string(248, 'x') + "\xC3\xA9\xC3\xA9";  // 252 bytes
    const std::string cut = ProjectPaths::projectBackupFolderPath(GUID("P1"), wide).parent_path().filename();
    // The suffix leaves 250 bytes for a name of 252. After 248 letters the first two-byte
    // character just fits and the second is dropped whole: 248 + 2 + 5 = 255.
    EXPECT_EQ(cut, std::string(248, 'x') + "\xC3\xA9 (P1)");
}

TEST(ProjectManagerPaths, TheBackupFolderOfADamagedProjectIsFoundByItsIdSuffix) {
    pemlark::testing::TempDirectory dir;
    std::filesystem::create_directories(dir.path() / "Old Name (ID1)");
    std::filesystem::create_directories(dir.path() / "Other (ID2)");
    // Carries the same suffix as the wanted folder, so the search has to tell files from folders.
    dir.write("File (ID1)", "a file, not a folder");
    const std::vector<std::filesystem::path> listed = FileIO::getURLs(dir.path());
    // The name in front of the suffix plays no part, which matters when a damaged project can no
    // longer tell its name.
    EXPECT_EQ(ProjectPaths::tryToFindBackupFolderOfCorruptedProject(GUID("ID1"), listed), dir.path() / "Old Name (ID1)");
    EXPECT_EQ(ProjectPaths::tryToFindBackupFolderOfCorruptedProject(GUID("ID3"), listed), std::nullopt);
    // "Old Name (ID1)" does end in "D1)", so a match without the opening parenthesis would wrongly
    // accept it.
    EXPECT_EQ(ProjectPaths::tryToFindBackupFolderOfCorruptedProject(GUID("D1"), listed), std::nullopt)
        << "the whole id in parentheses";
}

}  // namespace
}  // namespace pemlark
