// Sounds whose copy at 44.1 kHz would balloon, in every container the import takes sound from
// (hand-made WAV, WAVE_FORMAT_EXTENSIBLE and AIFF headers, FLAC and movies made by ffmpeg), refused
// from their header before the copy is begun, a movie coming in without such a sound; and real
// sounds at the rates recordings use, which come in whole.
#include "tests/io/HostileFileImportTestSupport.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "engine/io/import/Import+Private.hpp"
#include "engine/io/import/Import.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/AudioFile.hpp"
#include "tests/testkit/LoggedLines.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using namespace hostiletest;

// A sound whose copy at 44.1 kHz would grow from a small file into hundreds of megabytes or
// gigabytes is refused from its header, whichever container it comes in, before a byte of the
// copy (or of a movie's exported sound) is written; a movie imported as a movie comes in without
// such a sound, and its note says why. Real sounds at the rates recordings use come in whole, at
// 44.1 kHz with their channels, and a movie's sound at a rate AAC does not take comes in at the
// nearest one it does.
TEST_F(HostileFileImport, SoundsWhoseCopyWouldBalloonAreRefusedFromTheHeader) {
    struct Row {
        const char* label;
        std::function<std::filesystem::path()> make;
        const char* refusal;  // the log's words; none: it comes in
        uint32_t channels = 1;
        double seconds = 0;  // of the stored copy, or of the movie's sound
        bool needsFfmpeg = false;
        bool soundOfMovie = false;
        // Imported as a movie: the rate of its copy's sound, none for a movie left without it.
        std::optional<std::optional<double>> movieSoundRate = std::nullopt;
    };
    const Row rows[] = {
        {"a WAV of 100,000 samples declaring 3 Hz", wavClaiming("Three.wav", 3, 1, 200'000), "Unsupported sample rate 3 Hz"},
        {"an AIFF of 100,000 samples declaring 3 Hz", aiffClaiming("Three.aiff", 3, 1, 200'000),
         "Unsupported sample rate 3 Hz"},
        {"a WAVE_FORMAT_EXTENSIBLE file of 100,000 samples declaring 3 Hz",
         wavClaiming("Three ext.wav", 3, 1, 200'000, true), "Unsupported sample rate 3 Hz"},
        {"a FLAC of 1,600 s of silence in frames of 65,535", madeByFfmpeg("Silence.flac", FLAC_OF_SILENCE),
         "Unsupported growth", 2, 0, true},
        {"a movie whose sound declares 3 Hz, its sound imported", madeByFfmpeg("Three.mov", MOVIE_SOUND_AT_THREE_HERTZ),
         "Unsupported sample rate 3 Hz", 1, 0, true, true},
        // Resampled to 7,350 Hz, its 9.3 hours of sound took 160 s into a copy of 100 MB.
        {"a movie whose sound declares 3 Hz, imported as a movie",
         madeByFfmpeg("Three movie.mov", MOVIE_SOUND_AT_THREE_HERTZ), "Unsupported sample rate 3 Hz", 1, 0, true, false,
         std::optional<double>()},
        {"a movie whose sound is at 22,000 Hz, a rate AAC does not take",
         madeByFfmpeg("Twenty-two thousand.mov", "-f lavfi -t 1 -i color=red:size=16x16:rate=4 -f lavfi -t 1 "
                                                 "-i sine=r=22000 -c:v mjpeg -c:a pcm_s16le"),
         nullptr, 1, 1, true, false, std::optional<double>(22050)},
        {"a movie of 2 s of sound declaring 700 Hz",
         madeByFfmpeg("Seven hundred.mov", "-f lavfi -t 1 -i color=red:size=16x16:rate=4 -f lavfi -t 2 -i sine=r=700 "
                                           "-c:v mjpeg -c:a pcm_s16le"),
         nullptr, 1, 2, true, false, std::optional<double>(7350)},
        {"8 kHz telephone sound", wavClaiming("Phone.wav", 8000, 1, 8000 * 2 * 3), nullptr, 1, 3},
        {"11,025 Hz mono", wavClaiming("Eleven.wav", 11025, 1, 11025 * 2 * 2), nullptr, 1, 2},
        {"22,050 Hz stereo", aiffClaiming("Twenty-two.aiff", 22050, 2, 22050 * 4 * 2), nullptr, 2, 2},
        {"192 kHz stereo", wavClaiming("Studio.wav", 192000, 2, 192000 * 4 * 1), nullptr, 2, 1},
        {"48 kHz in six channels, WAVE_FORMAT_EXTENSIBLE", wavClaiming("Six.wav", 48000, 6, 48000 * 12, true), nullptr, 6,
         1},
        {"64 samples at 1 Hz", wavClaiming("Slow.wav", 1, 1, 128), nullptr, 1, 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        if (row.needsFfmpeg && !ffmpegPresent()) PEMLARK_MISSING() << "ffmpeg makes the file";
        const std::filesystem::path file = row.make();
        if (row.movieSoundRate) {
            const std::set<std::filesystem::path> moviesBefore = storedMovies();
            std::vector<ImportNote> notes;
            const test::LoggedLines logged;
            const std::optional<Error> error = imported(file, {}, &notes);
            ASSERT_FALSE(error) << error->message;
            std::vector<std::filesystem::path> added;
            const std::set<std::filesystem::path> moviesAfter = storedMovies();
            std::set_difference(moviesAfter.begin(), moviesAfter.end(), moviesBefore.begin(), moviesBefore.end(),
                                std::back_inserter(added));
            ASSERT_EQ(added.size(), 1u);
            EXPECT_LT(std::filesystem::file_size(added.front()), uint64_t(1) << 20);
            const std::vector<media::AssetTrack> sounds = media::Asset(added.front()).tracks(media::MediaType::audio);
            if (!*row.movieSoundRate) {
                EXPECT_TRUE(sounds.empty()) << "the sound is left out";
                EXPECT_EQ(logged.count(row.refusal), 1) << logged.text();
                // The note says so, with the reason a refusal of the sound alone gives.
                ASSERT_EQ(notes.size(), 1u);
                const std::string cause =
                    formatted(localized("alert.error.failed_import.sound_rate_too_low"), countText(3));
                const std::string note = formatted(localized("alert.info.import.note.movie_without_sound"),
                                                   cause.substr(0, cause.find(':')));
                EXPECT_TRUE(notes.front().userMessage.starts_with(note)) << notes.front().userMessage;
                continue;
            }
            EXPECT_TRUE(notes.empty());
            ASSERT_EQ(sounds.size(), 1u);
            ASSERT_TRUE(sounds.front().streamDescription);
            EXPECT_EQ(sounds.front().streamDescription->sampleRate, **row.movieSoundRate);
            EXPECT_NEAR(sounds.front().timeRange.duration.seconds(), row.seconds, 0.05) << "the sound comes in whole";
            continue;
        }
        const std::set<std::filesystem::path> before = storedSounds();
        // Where a movie's sound is exported before its conversion, under the clip's id.
        const std::filesystem::path exports = importmedia::audioFromVideoExportPath(GUID("any")).parent_path();
        std::filesystem::remove_all(exports);
        const std::optional<Error> error = imported(file, ImportOptions{.importVideosAsAudioFiles = row.soundOfMovie});
        const std::set<std::filesystem::path> after = storedSounds();
        if (row.refusal) {
            ASSERT_TRUE(error) << "imported";
            EXPECT_EQ(error->code, ErrorCode::pastLimit) << error->message;
            EXPECT_NE(error->message.find(row.refusal), std::string::npos) << error->message;
            EXPECT_FALSE(error->userMessage.empty());
            EXPECT_EQ(after, before) << "no sound is added";
            EXPECT_TRUE(!std::filesystem::exists(exports) || std::filesystem::is_empty(exports))
                << "nor is the movie's sound left exported";
            continue;
        }
        ASSERT_FALSE(error) << error->message;
        std::vector<std::filesystem::path> added;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
        ASSERT_EQ(added.size(), 1u);
        const Result<std::unique_ptr<media::AudioFile>> stored = media::AudioFile::open(added.front());
        ASSERT_TRUE(stored) << stored.error().message;
        EXPECT_EQ((*stored)->dataFormat(), media::AudioStreamDescription::pcm16(44100, row.channels));
        EXPECT_NEAR(double((*stored)->audioDataByteCount()), row.seconds * 44100 * 2 * row.channels,
                    0.01 * 44100 * 2 * row.channels);
    }
}

}  // namespace
}  // namespace pemlark
