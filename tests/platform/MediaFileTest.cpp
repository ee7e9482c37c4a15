// Sound files through the media layer: raw PCM access, decoding to a client format, WAV writing
// and media times. Every file is encoded for the test.
#include "platform/media/Asset.hpp"
#include "platform/media/AudioFile.hpp"
#include "platform/media/AudioReader.hpp"
#include "platform/media/MediaTypes.hpp"
#include "platform/media/WavWriter.hpp"
#include "tests/testkit/MediaFixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace pemlark::media {
namespace {

using testmedia::AudioSpec;
using testmedia::rampSample;

// Reads to the end of the sound and returns the interleaved samples. channels must match the
// client format set on the reader, since the buffer is sized from it.
std::vector<int16_t> readAll(AudioReader& reader, uint32_t channels, uint32_t perRead = 4096) {
    std::vector<int16_t> all;
    std::vector<int16_t> buffer(static_cast<size_t>(perRead) * channels);
    while (true) {
        const Result<uint32_t> read = reader.read(perRead, buffer.data());
        EXPECT_TRUE(read) << read.error().message;
        // A failed read counts as zero frames, so an error is reported once and ends the loop
        // instead of repeating forever.
        const uint32_t frames = read.valueOr(0u);
        if (frames == 0) break;
        // A read may return fewer frames than asked, so only the filled part is kept; the rest of
        // the buffer still holds samples from the read before.
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    }
    return all;
}

TEST(MediaTime, CompareAndContain) {
    // Times compare by value across timescales: 1/2 and 500/1000 are both half a second, while 1/3
    // is just below 0.334.
    EXPECT_EQ(MediaTime::make(1, 2).compare(MediaTime::make(500, 1000)), 0);
    EXPECT_LT(MediaTime::make(1, 3).compare(MediaTime::make(334, 1000)), 0);
    const MediaTimeRange range{MediaTime::make(0, 30), MediaTime::make(30, 30)};  // [0 s, 1 s)
    EXPECT_TRUE(range.contains(MediaTime::make(0, 1000)));
    // The range is half-open: 29999/30000 is just inside its end, and exactly one second is
    // outside.
    EXPECT_TRUE(range.contains(MediaTime::make(29999, 30000)));
    EXPECT_FALSE(range.contains(MediaTime::make(1, 1)));
    EXPECT_FALSE(range.contains(MediaTime::make(-1, 1000)));
    EXPECT_FALSE(range.contains(MediaTime{}));  // invalid
    // NaN has no place on a timescale and yields an invalid time, not zero. A valid one is scaled:
    // 2.5 s * 600 is 1500.
    EXPECT_FALSE(MediaTime::fromSeconds(NAN, 600).isValid());
    EXPECT_EQ(MediaTime::fromSeconds(2.5, 600), MediaTime::make(1500, 600));
    EXPECT_EQ(MediaTime::make(400, 100).description(), "{400/100 = 4.000}");
}

struct PcmCase {
    // label, container, codec and channels say what to encode; bits and flags are what AudioFile
    // must report for it.
    const char* label;
    const char* container;
    const char* codec;
    int channels;
    uint32_t bits;
    uint32_t flags;
};

TEST(MediaAudioFile, DescribesPcmLayouts) {
    const PcmCase cases[] = {
        {"16-bit stereo wav", "wav", "pcm_s16le", 2, 16, AUDIO_FORMAT_FLAG_IS_SIGNED_INTEGER | AUDIO_FORMAT_FLAG_IS_PACKED},
        {"16-bit mono wav", "wav", "pcm_s16le", 1, 16, AUDIO_FORMAT_FLAG_IS_SIGNED_INTEGER | AUDIO_FORMAT_FLAG_IS_PACKED},
        {"24-bit wav", "wav", "pcm_s24le", 2, 24, AUDIO_FORMAT_FLAG_IS_SIGNED_INTEGER | AUDIO_FORMAT_FLAG_IS_PACKED},
        {"float wav", "wav", "pcm_f32le", 2, 32, AUDIO_FORMAT_FLAG_IS_FLOAT | AUDIO_FORMAT_FLAG_IS_PACKED},
        {"16-bit aiff", "aiff", "pcm_s16be", 2, 16,
         AUDIO_FORMAT_FLAG_IS_SIGNED_INTEGER | AUDIO_FORMAT_FLAG_IS_BIG_ENDIAN | AUDIO_FORMAT_FLAG_IS_PACKED},
    };
    testmedia::TemporaryFolder folder;
    for (const PcmCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The label doubles as the file name, so labels have to be distinct and free of path
        // separators.
        const auto path = folder / (std::string(c.label) + "." + c.container);
        AudioSpec spec;
        spec.container = c.container;
        spec.codec = c.codec;
        spec.channels = c.channels;
        spec.frames = 1000;
        ASSERT_TRUE(testmedia::writeAudio(path, spec));
        const Result<std::unique_ptr<AudioFile>> file = AudioFile::open(path);
        ASSERT_TRUE(file) << file.error().message;
        const AudioStreamDescription& f = (*file)->dataFormat();
        EXPECT_EQ(f.formatID, AUDIO_FORMAT_LINEAR_PCM);
        EXPECT_EQ(f.sampleRate, 44100);
        EXPECT_EQ(f.channelsPerFrame, static_cast<uint32_t>(c.channels));
        EXPECT_EQ(f.bitsPerChannel, c.bits);
        EXPECT_EQ(f.formatFlags, c.flags);
        // The count covers sample data alone, without the header: the 24-bit stereo row gives 1000
        // * 2 * 24 / 8 = 6000 bytes.
        EXPECT_EQ((*file)->audioDataByteCount(), 1000u * c.channels * c.bits / 8);
    }
}

TEST(MediaAudioFile, ReadsByteRangesOfTheData) {
    testmedia::TemporaryFolder folder;
    const auto path = folder / "ramp.wav";
    AudioSpec spec;
    spec.frames = 5000;
    ASSERT_TRUE(testmedia::writeAudio(path, spec));
    Result<std::unique_ptr<AudioFile>> opened = AudioFile::open(path);
    ASSERT_TRUE(opened) << opened.error().message;
    AudioFile& file = **opened;
    // Frames 1200 to 1299 of both channels.
    std::vector<int16_t> samples(200);
    // Offsets count bytes from the start of the sample data, not of the file. A 16-bit stereo
    // frame is 4 bytes, so frame 1200 starts at 4800 and 400 bytes hold 100 frames.
    ASSERT_EQ(file.readBytes(1200 * 4, 400, samples.data()).valueOr(0u), 400u);
    for (int i = 0; i < 100; ++i) {
        // Channels alternate within a frame, left at the even index and right at the odd one.
        // Comparing with the ramp at 1200 + i shows an offset that is wrong by even one frame.
        ASSERT_EQ(samples[2 * i], rampSample(1200 + i, 0)) << i;
        ASSERT_EQ(samples[2 * i + 1], rampSample(1200 + i, 1)) << i;
    }
    // A read across the end stops there; one past it is refused.
    EXPECT_EQ(file.readBytes(4990 * 4, 400, samples.data()).valueOr(0u), 40u);
    // The data is 20000 bytes long. The read above starts 10 frames before its end and gets 40
    // bytes; 20004 lies past the end and -4 before the start, and both are errors rather than
    // empty reads.
    for (const int64_t start : {int64_t{5001 * 4}, int64_t{-4}}) {
        SCOPED_TRACE(start);
        const Result<uint32_t> outside = file.readBytes(start, 4, samples.data());
        ASSERT_FALSE(outside);
        EXPECT_EQ(outside.error().code, ErrorCode::invalid);
        EXPECT_NE(outside.error().message.find(path.string()), std::string::npos) << outside.error().message;
    }
}

// An MP3 coded by LAME at 48 kHz.
AudioSpec lameMp3At48k() {
    AudioSpec spec;
    spec.container = "mp3";
    spec.codec = "libmp3lame";
    spec.rate = 48000;
    return spec;
}

TEST(MediaAudioFile, CompressedDataHasNoSampleBits) {
    testmedia::TemporaryFolder folder;
    const auto path = folder / "tone.mp3";
    AudioSpec spec = lameMp3At48k();
    spec.sample = testmedia::sine(440);
    ASSERT_TRUE(testmedia::writeAudio(path, spec));
    const Result<std::unique_ptr<AudioFile>> file = AudioFile::open(path);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ((*file)->dataFormat().formatID, AUDIO_FORMAT_COMPRESSED);
    // Compressed data has no fixed sample width, so the width is zero while rate and channels are
    // still filled in. Code that derives a frame size from this field has to look at formatID
    // first.
    EXPECT_EQ((*file)->dataFormat().bitsPerChannel, 0u);
    EXPECT_EQ((*file)->dataFormat().sampleRate, 48000);
    EXPECT_EQ((*file)->dataFormat().channelsPerFrame, 2u);
}

TEST(MediaAudioFile, DamagedFilesGiveErrorsNamingTheFile) {
    testmedia::TemporaryFolder folder;
    {
        // The stream is a temporary and closes at the end of the statement, so the words are on
        // disk before the file is opened below.
        std::ofstream(folder / "noise.wav") << "this is not a sound file at all, only words";
    }
    struct Case {
        const char* label;
        std::filesystem::path path;
        ErrorCode code;
    };
    // A folder is reported like a missing file, as notFound. A file that exists but cannot be
    // understood is invalid, whatever its extension says.
    const Case cases[] = {
        {"missing", folder / "missing.wav", ErrorCode::notFound},
        {"a folder", folder.path(), ErrorCode::notFound},
        {"not sound", folder / "noise.wav", ErrorCode::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<std::unique_ptr<AudioFile>> file = AudioFile::open(c.path);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().code, c.code);
        EXPECT_NE(file.error().message.find(c.path.string()), std::string::npos) << file.error().message;
    }

    // A WAV cut short: the header claims 5000 frames, the file holds fewer.
    const auto whole = folder / "whole.wav";
    AudioSpec spec;
    spec.frames = 5000;
    ASSERT_TRUE(testmedia::writeAudio(whole, spec));
    const auto cut = folder / "cut.wav";
    std::filesystem::copy_file(whole, cut);
    // Takes off 3000 frames and one byte more, so the data stops inside a frame: of the 8000 bytes
    // that 2000 frames would need, 7999 are left, which hold 1999 whole frames.
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) - 4 * 3000 - 1);
    const Result<std::unique_ptr<AudioFile>> file = AudioFile::open(cut);
    ASSERT_TRUE(file) << file.error().message;
    // The size must come from what the file holds, not from the header's claim, and must be a
    // whole number of 4-byte frames.
    EXPECT_LE((*file)->audioDataByteCount(), 2000u * 4);
    EXPECT_EQ((*file)->audioDataByteCount() % 4, 0u);
    std::vector<int16_t> samples(5000 * 2);
    // Asking for all 5000 frames gives exactly the bytes announced, so a caller can rely on
    // audioDataByteCount for a damaged file too.
    EXPECT_EQ((*file)->readBytes(0, 5000 * 4, samples.data()).valueOr(0u), (*file)->audioDataByteCount());
}

TEST(MediaAudioFile, FilesWithoutSoundHaveNoTracksAndOpenNowhere) {
    testmedia::TemporaryFolder folder;
    // Some demuxers know a file by its extension alone and make a stream of nothing.
    struct Case {
        const char* name;
        const char* contents;
        ErrorCode code;
        const char* before;  // the message holds before + path + after
        const char* after;
    };
    // An empty file is reported as truncated whatever its extension. A .flac holding words gets
    // past that check and fails later, for want of an audio stream.
    const Case cases[] = {
        {"empty.flac", "", ErrorCode::truncated, "cannot open ", ": the file is empty"},
        {"empty.wav", "", ErrorCode::truncated, "cannot open ", ": the file is empty"},
        {"empty.mp3", "", ErrorCode::truncated, "cannot open ", ": the file is empty"},
        {"empty.mov", "", ErrorCode::truncated, "cannot open ", ": the file is empty"},
        {"words.flac", "no sound in here, only words", ErrorCode::notFound, "no audio stream in ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / c.name;
        // With empty contents this still creates the file, so those rows test a file of zero bytes
        // and not a missing one.
        std::ofstream(path, std::ios::binary) << c.contents;
        // An asset is made even for a file that cannot be opened; the failure shows as empty track
        // lists, not as an error.
        const auto asset = Asset::make(path);
        EXPECT_TRUE(asset->tracks(MediaType::audio).empty());
        EXPECT_TRUE(asset->tracks(MediaType::video).empty());
        const Result<std::unique_ptr<AudioFile>> file = AudioFile::open(path);
        const Result<std::unique_ptr<AudioReader>> reader = AudioReader::open(path);
        // Gathers the errors of both openers, with null for one that succeeded, so the assertion
        // below fails if either accepts the file.
        for (const Error* error : {file ? nullptr : &file.error(), reader ? nullptr : &reader.error()}) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, c.code);
            const std::string expected = c.before + path.string() + c.after;
            EXPECT_NE(error->message.find(expected), std::string::npos) << error->message;
        }
    }
}

// A header declaring a hostile rate or channel count is refused before a decoder or a resampler
// is made (the resampler's filter grows with the rates' ratio); the limits themselves still open.
TEST(MediaAudioFile, HostileRatesAndChannelCountsAreRefusedFromTheHeader) {
    testmedia::TemporaryFolder folder;
    struct Case {
        const char* label;
        uint32_t rate;
        uint16_t channels;
        const char* refusal;  // none: the file opens
    };
    // The rows stand on both sides of the limits: 768000 Hz opens and 768001 does not, 64 channels
    // open and 65 do not. The lowest rate tried, 1 Hz, opens as well.
    const Case cases[] = {
        {"1140858688 Hz", 1140858688, 1, "Unsupported sample rate 1140858688 Hz"},
        {"768001 Hz", 768001, 1, "Unsupported sample rate 768001 Hz"},
        {"65 channels", 44100, 65, "Unsupported channel count 65"},
        {"768 kHz", 768000, 1, nullptr},
        {"1 Hz", 1, 1, nullptr},
        {"64 channels", 8000, 64, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = folder / (std::string(c.label) + ".wav");
        // The sound itself is tiny: with one channel, 24 bytes follow the 44-byte header, which
        // makes the 68 checked below. The refusal therefore rests on what the header claims, not
        // on the amount of data.
        testmedia::writeWavClaiming(path, c.rate, c.channels, 24 * c.channels);
        if (c.channels == 1 && c.rate == 1140858688) {
            EXPECT_EQ(std::filesystem::file_size(path), 68u);
        }
        const Result<std::unique_ptr<AudioFile>> file = AudioFile::open(path);
        const Result<std::unique_ptr<AudioReader>> reader = AudioReader::open(path);
        const auto asset = Asset::make(path);
        // Rows without a refusal text must open through both classes and show one audio track; the
        // loop then skips the error checks, since there is no error to read.
        if (!c.refusal) {
            ASSERT_TRUE(file) << file.error().message;
            EXPECT_EQ((*file)->dataFormat().sampleRate, c.rate);
            EXPECT_EQ((*file)->dataFormat().channelsPerFrame, c.channels);
            ASSERT_TRUE(reader) << reader.error().message;
            EXPECT_EQ(asset->tracks(MediaType::audio).size(), 1u);
            continue;
        }
        EXPECT_TRUE(asset->tracks(MediaType::audio).empty());
        for (const Error* error : {file ? nullptr : &file.error(), reader ? nullptr : &reader.error()}) {
            ASSERT_TRUE(error);
            // A value beyond the limits has its own code, pastLimit, separate from the invalid
            // given for a file that is not sound.
            EXPECT_EQ(error->code, ErrorCode::pastLimit);
            EXPECT_NE(error->message.find(c.refusal), std::string::npos) << error->message;
            EXPECT_NE(error->message.find(path.string()), std::string::npos) << error->message;
        }
    }
}

TEST(MediaAudioReader, ResamplesCompressedSoundToTheClientRate) {
    testmedia::TemporaryFolder folder;
    const auto path = folder / "tone48k.mp3";
    AudioSpec spec = lameMp3At48k();
    spec.frames = 48000;  // 1 s
    // A 1000 Hz tone at half of full scale. Adding the channel number shifts the second channel by
    // one radian, so the two channels differ.
    spec.sample = [](int64_t f, int c) { return 0.5 * std::sin(2 * 3.14159265358979 * 1000 * f / 48000.0 + c); };
    ASSERT_TRUE(testmedia::writeAudio(path, spec));
    Result<std::unique_ptr<AudioReader>> opened = AudioReader::open(path);
    ASSERT_TRUE(opened) << opened.error().message;
    AudioReader& reader = **opened;
    EXPECT_EQ(reader.fileDataFormat().sampleRate, 48000);
    EXPECT_EQ(reader.fileDataFormat().channelsPerFrame, 2u);
    std::vector<int16_t> buffer(64);
    EXPECT_FALSE(reader.read(16, buffer.data()));  // no client format yet
    // The client format sets the output rate, so the 48000 frames of this one second should come
    // out as about 44100.
    ASSERT_TRUE(reader.setClientFormat(AudioStreamDescription::pcm16(44100, 2)));
    const std::vector<int16_t> all = readAll(reader, 2, 1000);
    const size_t count = all.size() / 2;
    // One second, give or take the encoder's padding (about two frames of 1152 samples).
    EXPECT_NEAR(static_cast<double>(count), 44100.0, 3000.0);
    // Loudness of a 0.5 sine: RMS 0.354 of full scale, in the middle of the sound.
    double sum = 0;
    // Sums the left channel over 20000 frames well away from both ends, where padding would lower
    // the result. The sum is a double because the squares average about 134 million, and some
    // sixteen of them would overflow a 32-bit int.
    for (size_t i = 10000; i < 30000; ++i) sum += static_cast<double>(all[2 * i]) * all[2 * i];
    EXPECT_NEAR(std::sqrt(sum / 20000) / 32768.0, 0.354, 0.03);
}

TEST(MediaAudioReader, LosslessMultichannelSoundComesBackExactly) {
    testmedia::TemporaryFolder folder;
    const auto path = folder / "six.flac";
    AudioSpec spec;
    spec.container = "flac";
    // FLAC is lossless, so each sample can be compared exactly where the MP3 test above needs
    // tolerances.
    spec.codec = "flac";
    spec.channels = 6;
    spec.frames = 10000;
    ASSERT_TRUE(testmedia::writeAudio(path, spec));
    Result<std::unique_ptr<AudioReader>> opened = AudioReader::open(path);
    ASSERT_TRUE(opened) << opened.error().message;
    AudioReader& reader = **opened;
    EXPECT_EQ(reader.fileDataFormat().channelsPerFrame, 6u);
    // The client format asks for the file's own rate and channel count, so neither resampling nor
    // mixing alters the samples.
    ASSERT_TRUE(reader.setClientFormat(AudioStreamDescription::pcm16(44100, 6)));
    // 777 divides no power of two, so reads are unlikely to line up with the decoder's blocks;
    // frames lost or repeated at a block edge would shift the ramp.
    const std::vector<int16_t> all = readAll(reader, 6, 777);
    ASSERT_EQ(all.size(), 10000u * 6);
    for (int64_t f = 0; f < 10000; ++f)
        for (int c = 0; c < 6; ++c) ASSERT_EQ(all[f * 6 + c], rampSample(f, c)) << f << " " << c;
}

TEST(MediaAudioReader, RefusesFormatsOtherThan16BitPcm) {
    testmedia::TemporaryFolder folder;
    const auto path = folder / "a.wav";
    ASSERT_TRUE(testmedia::writeAudio(path, AudioSpec{}));
    Result<std::unique_ptr<AudioReader>> opened = AudioReader::open(path);
    ASSERT_TRUE(opened) << opened.error().message;
    AudioReader& reader = **opened;
    AudioStreamDescription floats = AudioStreamDescription::pcm16(44100, 2);
    // Assigned, not or-ed in as for the output unit: the integer and packed flags are gone and
    // float is the one flag left.
    floats.formatFlags = AUDIO_FORMAT_FLAG_IS_FLOAT;
    // The second format is plain 16-bit PCM except that it has no channels, which would make a
    // frame zero bytes long.
    for (const AudioStreamDescription& refused : {floats, AudioStreamDescription::pcm16(44100, 0)}) {
        const Status set = reader.setClientFormat(refused);
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error().code, ErrorCode::unsupported);
    }
    const Result<std::unique_ptr<AudioReader>> none = AudioReader::open(folder / "none.wav");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, ErrorCode::notFound);
}

TEST(MediaWavWriter, WritesAFileTheReadersAccept) {
    testmedia::TemporaryFolder folder;
    const auto path = folder / "out.wav";
    {
        std::ofstream(path) << "old contents that must go";
    }
    // The path already holds a text file, so creation has to replace existing contents and not
    // fail on them or append to them.
    Result<std::unique_ptr<WavWriter>> created = WavWriter::create(path, AudioStreamDescription::pcm16(44100, 2));
    ASSERT_TRUE(created) << created.error().message;
    WavWriter& writer = **created;
    std::vector<int16_t> samples(2 * 3000);
    for (int f = 0; f < 3000; ++f) {
        samples[2 * f] = rampSample(f, 0);
        samples[2 * f + 1] = rampSample(f, 1);
    }
    ASSERT_TRUE(writer.write(1000, samples.data()));
    // The count is in frames but the pointer moves by samples: the first call took 1000 stereo
    // frames, which are 2000 values, so the remaining 2000 frames start at index 2000.
    ASSERT_TRUE(writer.write(2000, samples.data() + 2000));
    // A WAV header states the length of the data, which is known once the last frame is written.
    // The file is therefore closed before its size is checked and it is opened for reading.
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 3000 * 4);

    const Result<std::unique_ptr<AudioFile>> file = AudioFile::open(path);
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ((*file)->audioDataByteCount(), 3000u * 4);
    std::vector<int16_t> back(samples.size());
    ASSERT_EQ((*file)->readBytes(0, 3000 * 4, back.data()).valueOr(0u), 3000u * 4);
    // 16-bit samples are stored as they are, so the round trip must be exact, including across the
    // seam between the two writes.
    EXPECT_EQ(back, samples);

    AudioStreamDescription wide = AudioStreamDescription::pcm16(44100, 2);
    // Only the width is changed, which is enough for a refusal: the writer takes 16-bit samples
    // and does not convert wider ones.
    wide.bitsPerChannel = 24;
    const Result<std::unique_ptr<WavWriter>> refused = WavWriter::create(folder / "wide.wav", wide);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::unsupported);
    // The parent folder does not exist and the writer does not create it. The failure is io,
    // unlike the unsupported given for a bad format, and its message names the full path.
    const auto nowhere = folder / "no" / "folder.wav";
    const Result<std::unique_ptr<WavWriter>> unmade =
        WavWriter::create(nowhere, AudioStreamDescription::pcm16(44100, 2));
    ASSERT_FALSE(unmade);
    EXPECT_EQ(unmade.error().code, ErrorCode::io);
    EXPECT_NE(unmade.error().message.find(nowhere.string()), std::string::npos) << unmade.error().message;
}

}  // namespace
}  // namespace pemlark::media
