// The colours of movies: test pictures ffmpeg codes untagged, tagged BT.601 and BT.709, in the
// limited and the full range, are shown within 1 of ffmpeg's own decode to RGB of the matrix and
// range they hold; their re-encoded copy is tagged as what it holds, keeps the colour of each
// flat part of the picture within 1, and is shown within 1 of ffmpeg's decode of it.
#include "platform/gpu/TextureCache.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/MovieExport.hpp"
#include "platform/media/VideoPlayerItem.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace pemlark::media {
namespace {

using test::runShell;
using test::shellQuoted;

constexpr int COLOUR_W = 320, COLOUR_H = 240;

// A picture of BGRA bytes, row after row without padding.
using Picture = std::vector<uint8_t>;

// swscale's conversions: bilinear as the player converts, and its exact path.
constexpr const char* FAST = "bilinear";
constexpr const char* EXACT = "bicubic+accurate_rnd+full_chroma_int";

// The movie's first picture decoded by ffmpeg to BGRA through its scale filter with the options
// (the matrix and range to read it as; none: its tags) and the conversion's flags.
Picture ffmpegPicture(const std::filesystem::path& movie, const std::string& readAs,
                      const std::filesystem::path& scratch, const char* flags = FAST) {
    const std::filesystem::path raw = scratch / "picture.bgra";
    std::string out;
    const std::string scale = "scale=" + (readAs.empty() ? std::string() : readAs + ":") + "flags=" + flags;
    EXPECT_EQ(runShell("ffmpeg -v error -y -i " + shellQuoted(movie.string()) + " -frames:v 1 -vf " + scale +
                           " -f rawvideo -pix_fmt bgra " + shellQuoted(raw.string()),
                       &out),
              0)
        << out;
    std::ifstream in(raw, std::ios::binary);
    return Picture(std::istreambuf_iterator<char>(in), {});
}

// The player's picture at the start of the movie.
Picture shownPicture(const std::filesystem::path& movie) {
    const auto item = VideoPlayerItem::make(Asset::make(movie));
    EXPECT_EQ(item->status(), VideoPlayerItem::Status::readyToPlay);
    const auto output = item->addVideoOutput();
    const MediaTime start = MediaTime::make(0, 10);
    if (!item->seek(start)) return {};
    const auto image = output->copyPixelBuffer(start);
    if (!image) return {};
    Picture out;
    const auto* rows = reinterpret_cast<const uint8_t*>(image->data());
    for (uint32_t y = 0; y < image->height(); ++y)
        out.insert(out.end(), rows + size_t(y) * image->bytesPerRow(), rows + size_t(y) * image->bytesPerRow() + image->width() * 4);
    return out;
}

// The largest difference of one channel over every pixel.
int largestDifference(const Picture& got, const Picture& reference) {
    if (got.size() != reference.size() || got.size() != size_t(COLOUR_W * COLOUR_H * 4)) {
        ADD_FAILURE() << "pictures of " << got.size() << " and " << reference.size() << " bytes";
        return 255;
    }
    int largest = 0;
    for (size_t i = 0; i < got.size(); ++i) largest = std::max(largest, std::abs(int(got[i]) - int(reference[i])));
    return largest;
}

// The colours of the flat parts of the reference (every pixel six steps around within 2 of the
// middle one: away from the edges that chroma subsampling and compression smear), each with the
// mean of the other picture over its pixels; only colours of at least 100 pixels.
struct FlatColour {
    std::array<int, 3> colour{};
    std::array<double, 3> mean{};
    int64_t pixels = 0;
};
std::vector<FlatColour> flatColours(const Picture& got, const Picture& reference) {
    std::map<std::array<int, 3>, FlatColour> found;
    if (got.size() != reference.size() || got.size() != size_t(COLOUR_W * COLOUR_H * 4)) {
        ADD_FAILURE() << "pictures of " << got.size() << " and " << reference.size() << " bytes";
        return {};
    }
    const auto at = [&](const Picture& p, int x, int y, int c) { return int(p[size_t((y * COLOUR_W + x) * 4 + c)]); };
    constexpr int R = 6;
    for (int y = R; y < COLOUR_H - R; ++y)
        for (int x = R; x < COLOUR_W - R; ++x) {
            bool flat = true;
            for (int dy = -R; flat && dy <= R; ++dy)
                for (int dx = -R; flat && dx <= R; ++dx)
                    for (int c = 0; flat && c < 3; ++c) flat = std::abs(at(reference, x + dx, y + dy, c) - at(reference, x, y, c)) <= 2;
            if (!flat) continue;
            const std::array<int, 3> colour{at(reference, x, y, 0), at(reference, x, y, 1), at(reference, x, y, 2)};
            FlatColour& f = found[colour];
            f.colour = colour;
            ++f.pixels;
            for (int c = 0; c < 3; ++c) f.mean[size_t(c)] += at(got, x, y, c);
        }
    std::vector<FlatColour> out;
    for (auto& [colour, f] : found) {
        if (f.pixels < 100) continue;
        for (double& m : f.mean) m /= double(f.pixels);
        out.push_back(f);
    }
    return out;
}

std::string probeColour(const std::filesystem::path& movie) {
    std::string out;
    EXPECT_EQ(runShell("ffprobe -v error -select_streams v:0 -show_entries stream=color_space,color_range,color_primaries"
                       " -of compact=p=0 " + shellQuoted(movie.string()),
                       &out),
              0)
        << out;
    return out;
}

struct ColourClip {
    const char* label;
    const char* name;
    std::string coding;  // ffmpeg's options that code the test picture
    std::string readAs;  // the scale filter's options that read it back as what it holds
};

const ColourClip COLOUR_CLIPS[] = {
    // Untagged pictures are BT.601 in the limited range, as ffmpeg codes and reads them.
    {"untagged", "untagged.mp4", "-pix_fmt yuv420p", "in_color_matrix=bt601:in_range=tv"},
    {"untagged, JPEG format (full range)", "jpeg.mp4", "-pix_fmt yuvj420p", "in_color_matrix=bt601:in_range=pc"},
    {"BT.601, limited range", "601-tv.mp4",
     "-vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p -colorspace smpte170m -color_primaries smpte170m "
     "-color_trc smpte170m -color_range tv",
     "in_color_matrix=bt601:in_range=tv"},
    {"BT.601, full range", "601-pc.mov",
     "-vf scale=out_color_matrix=bt601:out_range=pc,format=yuv420p -colorspace bt470bg -color_primaries bt470bg "
     "-color_trc gamma28 -color_range pc",
     "in_color_matrix=bt601:in_range=pc"},
    {"BT.709, limited range", "709-tv.mov",
     "-vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -colorspace bt709 -color_primaries bt709 "
     "-color_trc bt709 -color_range tv",
     "in_color_matrix=bt709:in_range=tv"},
    {"BT.709, full range", "709-pc.mp4",
     "-vf scale=out_color_matrix=bt709:out_range=pc,format=yuv420p -colorspace bt709 -color_primaries bt709 "
     "-color_trc bt709 -color_range pc",
     "in_color_matrix=bt709:in_range=pc"},
};

bool colourToolsPresent() {
    return runShell("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0;
}

// The clip's test movie, losslessly coded as the clip says.
void writeColourMovie(const ColourClip& c, const std::filesystem::path& movie) {
    ASSERT_EQ(runShell("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(COLOUR_W) + "x" +
                       std::to_string(COLOUR_H) + ":rate=10 -t 0.3 " + c.coding + " -c:v libx264 -qp 0 " +
                       shellQuoted(movie.string())),
              0);
}

// Each colour clip's movie written into the folder and checked, each traced by its label; the
// first fatal failure ends the run.
void forEachColourMovie(const std::filesystem::path& folder,
                        const std::function<void(const ColourClip&, const std::filesystem::path& movie)>& check) {
    for (const ColourClip& c : COLOUR_CLIPS) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path movie = folder / c.name;
        ASSERT_NO_FATAL_FAILURE(writeColourMovie(c, movie));
        check(c, movie);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(MediaVideoColour, PicturesAreShownAsTheMatrixAndRangeTheyHold) {
    if (!colourToolsPresent()) PEMLARK_MISSING() << "ffmpeg and ffprobe make and read the movies";
    testing::TempDirectory temp;
    forEachColourMovie(temp.path(), [&](const ColourClip& c, const std::filesystem::path& movie) {
        const Picture reference = ffmpegPicture(movie, c.readAs, temp.path());
        EXPECT_LE(largestDifference(shownPicture(movie), reference), 1);
        // The reference is what the tags say, and reading it as the other matrix or range would
        // tell: the cases are not all one colour.
        const std::string other = c.readAs.find("bt709") != std::string::npos ? "in_color_matrix=bt601:in_range=tv"
                                                                             : "in_color_matrix=bt709:in_range=tv";
        EXPECT_GT(largestDifference(ffmpegPicture(movie, other, temp.path()), reference), 10);
    });
}

TEST(MediaVideoColour, CopiesAreTaggedAsWhatTheyHoldAndKeepTheSourcesColours) {
    if (!colourToolsPresent()) PEMLARK_MISSING() << "ffmpeg and ffprobe make and read the movies";
    testing::TempDirectory temp;
    forEachColourMovie(temp.path(), [&](const ColourClip& c, const std::filesystem::path& movie) {
        const std::filesystem::path copy = temp.path() / (std::string(c.name) + ".copy.mov");
        const MovieExportOutcome outcome = MovieExport::run(movie, copy, MoviePreset::highestQuality, nullptr, nullptr);
        ASSERT_EQ(outcome.status, MovieExportStatus::completed) << (outcome.error ? outcome.error->message : "");
        EXPECT_EQ(probeColour(copy), "color_range=tv|color_space=bt709|color_primaries=bt709\n");
        // The copy is coded again with loss (its pixels move by up to 3 where the picture is flat):
        // the colour of each flat part of the picture, the mean of its pixels rounded, is kept
        // within 1, both read by swscale's exact path, the copy by its tags.
        const Picture source = ffmpegPicture(movie, c.readAs, temp.path(), EXACT);
        const std::vector<FlatColour> kept = flatColours(ffmpegPicture(copy, "", temp.path(), EXACT), source);
        EXPECT_GE(kept.size(), 6u) << "the test picture's bars";
        for (const FlatColour& f : kept)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_LE(std::abs(std::lround(f.mean[size_t(ch)]) - f.colour[size_t(ch)]), 1)
                    << "BGRA " << f.colour[0] << ", " << f.colour[1] << ", " << f.colour[2] << " channel " << ch;
        EXPECT_LE(largestDifference(shownPicture(copy), ffmpegPicture(copy, "in_color_matrix=bt709:in_range=tv", temp.path())),
                  1);
    });
}

}  // namespace
}  // namespace pemlark::media
