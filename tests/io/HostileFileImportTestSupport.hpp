#pragma once
// What the hostile files' tests share: an editor on an open project that a file is imported into
// through the import's entry point, the project's stored sounds and movies, and the makers of the
// files their tables bring (hand-made sound headers, files ffmpeg makes).
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark::hostiletest {

using Bytes = std::vector<uint8_t>;

inline bool ffmpegPresent() { return test::runShell("command -v ffmpeg >/dev/null") == 0; }

// ffmpeg's arguments for 1,600 s of stereo silence at 44.1 kHz in FLAC frames of 65,535 samples:
// a file of 26 KB whose copy at 44.1 kHz takes 282 MB.
inline const std::string FLAC_OF_SILENCE = "-f lavfi -i anullsrc=r=44100:cl=stereo -t 1600 -c:a flac -frame_size 65535";
// ffmpeg's arguments for a QuickTime movie of one second of red 16 x 16 pictures whose sound is
// 100,000 samples of a 100 Hz tone declaring 3 Hz.
inline const std::string MOVIE_SOUND_AT_THREE_HERTZ =
    "-f lavfi -t 1 -i color=red:size=16x16:rate=1 -f lavfi -t 1000 -i sine=r=100 -af asetrate=3 -c:v mjpeg -c:a pcm_s16le";

class HostileFileImport : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }
    std::filesystem::path write(const std::string& name, const Bytes& bytes) {
        const std::filesystem::path to = temp.path() / name;
        std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return to;
    }
    std::filesystem::path write(const std::string& name, const std::vector<std::byte>& bytes) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        return write(name, Bytes(p, p + bytes.size()));
    }
    // Makers of a table's files in the test's folder: hand-made WAV and AIFF files whose headers
    // claim the rate and channels over bytes of sound, and the file ffmpeg makes from the arguments.
    std::function<std::filesystem::path()> wavClaiming(const char* name, uint32_t rate, uint16_t channels,
                                                       uint32_t bytes = 24, bool extensible = false) {
        return [=, this] {
            testmedia::writeWavClaiming(temp.path() / name, rate, channels, bytes, extensible);
            return temp.path() / name;
        };
    }
    std::function<std::filesystem::path()> aiffClaiming(const char* name, uint32_t rate, uint16_t channels, uint32_t bytes) {
        return [=, this] {
            testmedia::writeAiffClaiming(temp.path() / name, rate, channels, bytes);
            return temp.path() / name;
        };
    }
    std::function<std::filesystem::path()> madeByFfmpeg(const char* name, const std::string& arguments) {
        return [=, this] {
            const std::filesystem::path out = temp.path() / name;
            EXPECT_EQ(test::runShell("ffmpeg -v error -y " + arguments + " " + test::shellQuoted(out.string())), 0);
            return out;
        };
    }
    // The import's error; its notes go to notes when given.
    std::optional<Error> imported(const std::filesystem::path& file, const ImportOptions& options = {},
                                  std::vector<ImportNote>* notes = nullptr) {
        std::optional<std::optional<Error>> outcome;
        Import::importFile(file, engine, screen->editor, nullptr, options, std::make_shared<Progress>(),
                           [&](std::optional<ImportResult> result, std::optional<Error> error) {
                               outcome = error;
                               if (notes && result) *notes = result->notes;
                           });
        EXPECT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
        testkit::drainAll();
        return outcome.value_or(Error::general("no outcome"));
    }
    // The files of the project's sound folder.
    [[nodiscard]] std::set<std::filesystem::path> storedSounds() const {
        return filesIn(ProjectPaths::pathForAudioData(AudioClipHandle(GUID(), AudioFileType::wav), project->id()).parent_path());
    }
    // The files of the project's movie folder.
    [[nodiscard]] std::set<std::filesystem::path> storedMovies() const {
        return filesIn(ProjectPaths::pathForVideoData(GUID(), project->id()).parent_path());
    }
    [[nodiscard]] std::unordered_set<GUID> layerIds() const {
        std::unordered_set<GUID> ids;
        for (const auto& [id, layer] : clip().layers) ids.insert(id);
        return ids;
    }
    testing::TempDirectory temp;

private:
    static std::set<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
        std::set<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) files.insert(entry.path());
        return files;
    }
};

}  // namespace pemlark::hostiletest
