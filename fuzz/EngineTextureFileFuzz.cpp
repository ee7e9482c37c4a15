// libFuzzer target: engine texture files read into pixel targets of fuzzed sizes, formats and
// row pitches, through the whole-file reader and the payload decoder with fuzzed versions and
// compressions. Nothing may be written outside the target and the reported counts must fit it.
#include "fuzz/FuzzSupport.hpp"

#include "engine/core/EngineTextureFile.hpp"

#include <vector>

using namespace pemlark;

namespace {

constexpr const char* NAME = "engine texture file";
constexpr size_t GUARD = 64;
constexpr std::byte GUARD_BYTE{0xA5};

const gpu::PixelFormat FORMATS[] = {gpu::PixelFormat::bgra8Unorm, gpu::PixelFormat::r8Unorm,
                                    gpu::PixelFormat::rgba16Float, gpu::PixelFormat::rg16Float};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const int64_t width = 1 + in.byte() % 48;
    const int64_t height = 1 + in.byte() % 48;
    const gpu::PixelFormat format = FORMATS[in.byte() % 4];
    const uint8_t mode = in.byte();
    const uint8_t version = in.byte() % 4;
    const int64_t rowBytes = width * bytesPerPixel(format);
    const int64_t bytesPerRow = mode & 1 ? rowBytes + (mode >> 4) : 0;
    // Some targets are cut short of their last rows.
    const int64_t byteCount = (bytesPerRow ? bytesPerRow : rowBytes) * height - (mode & 2 ? rowBytes / 2 : 0);
    std::vector<std::byte> memory(size_t(byteCount) + 2 * GUARD, GUARD_BYTE);
    const PMTXPixelTarget target{memory.data() + GUARD, byteCount, width, height, format, bytesPerRow};
    const std::span<const std::byte> file = in.rest();

    if (mode & 4) {
        int64_t written = -1;
        const auto compression = pmtxCompressionFromRaw(uint8_t(mode >> 6));
        (void)decodePMTX(file, version, compression.value_or(PMTXCompression::lz4), target, &written);
        fuzz::require(written >= -1 && written <= byteCount, NAME, "bytes written outside the target");
    } else {
        const PMTXReadOutcome outcome = readEngineTextureFile(file, target);
        fuzz::require(outcome != PMTXReadOutcome::notEngineTextureFile || !isEngineTextureFile(file), NAME,
                      "a tagged file read as no texture file");
    }
    for (size_t i = 0; i < GUARD; ++i)
        fuzz::require(memory[i] == GUARD_BYTE && memory[memory.size() - 1 - i] == GUARD_BYTE, NAME,
                      "written outside the target");
    return 0;
}
