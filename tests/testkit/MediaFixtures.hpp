#pragma once
// Real media files for the tests and benchmarks, encoded on the spot with the system's codec
// libraries: sound with known samples and movies whose frames have known colours.
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace pemlark::testmedia {

// A sample of frame f, channel c, in −1…1.
using SampleFunction = std::function<double(int64_t frame, int channel)>;

struct AudioSpec {
    std::string container = "wav";  // a muxer name: wav, mp3, flac, aiff, mov, ...
    std::string codec = "pcm_s16le";
    int rate = 44100;
    int channels = 2;
    int64_t frames = 44100;
    int64_t bitRate = 128000;  // compressed codecs only
    SampleFunction sample;     // none: the ramp below
};

// The default sound: a sawtooth per channel with a distinct period, exact in 16 bits.
int16_t rampSample(int64_t frame, int channel);
// A sine of the given frequency at half scale; each channel shifted by a quarter turn.
SampleFunction sine(double frequency, double amplitude = 0.5);

Status writeAudio(const std::filesystem::path& path, const AudioSpec& spec);

// A hand-made 16-bit PCM WAVE file whose header declares rate and channels, holding dataBytes
// zero bytes of sound: 44 + dataBytes bytes (68 + dataBytes with WAVE_FORMAT_EXTENSIBLE's
// format). Writes the header whatever the numbers say.
void writeWavClaiming(const std::filesystem::path& path, uint32_t rate, uint16_t channels, uint32_t dataBytes = 24,
                      bool extensible = false);
// A 16-bit mono WAVE file at 8 kHz whose header declares two seconds while it holds one second of
// a square wave: a file cut off in the middle.
void writeCutOffWave(const std::filesystem::path& path);
// The same as a 16-bit AIFF file (its rate an 80-bit extended number): 54 + dataBytes bytes.
void writeAiffClaiming(const std::filesystem::path& path, uint32_t rate, uint16_t channels, uint32_t dataBytes);

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The picture of frame f (counted from 0) at pixel x, y.
using PictureFunction = std::function<Rgb(int x, int y, int frame)>;

struct VideoSpec {
    std::string container = "mov";
    std::string codec = "libx264";
    int width = 64, height = 48;
    int fpsNum = 30, fpsDen = 1;
    int frames = 30;
    int gop = 12;           // frames between keyframes
    bool lossless = true;   // colours survive exactly (up to conversion rounding)
    std::string pixelFormat = "yuv420p";  // libavutil's name of the coded pictures' format
    bool bt709 = false;     // coded and tagged in BT.709's matrix (limited range); otherwise untagged
    PictureFunction picture;  // none: each frame of its own colour (frameColor), textured as asked
    bool textured = false;  // adds a moving pattern (not in the middle), for realistic decoding cost
    int rotationDegrees = 0;
    bool indexFirst = false;  // the index before the frames, so a cut file keeps its early frames
    bool withAudio = false;
    bool withVideo = true;  // false: a movie of sound only
    AudioSpec audio;  // rate, channels, codec and sample of the sound track
};

// The colour of frame n (counted from 1) of a generated movie; 256 distinct colours.
Rgb frameColor(int64_t frame);
// The frame number (from 1, modulo 256) whose colour is nearest; 0 when none is near.
int64_t identifyFrame(Rgb color);

Status writeVideo(const std::filesystem::path& path, const VideoSpec& spec);

// A fresh folder under the system's temporary folder, removed when destroyed.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

}  // namespace pemlark::testmedia
