// A short, seeded run of the fuzz targets of the library's readers, so that every build runs
// them without clang: each target's kept inputs (seeds and the inputs it once failed on), then
// mutations of them. A broken promise aborts the test binary, as it would stop the fuzzer.
#include "tests/testkit/FuzzSmokeSupport.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" {
// With C linkage the linker matches these functions by name alone, so a parameter list that
// differs from the definition's would still link. Keep each signature the same as the target's
// own.
int engineTextureFileFuzzOneInput(const uint8_t* data, size_t size);
int textureLoaderFuzzOneInput(const uint8_t* data, size_t size);
int imageFuzzOneInput(const uint8_t* data, size_t size);
int gifSourceFuzzOneInput(const uint8_t* data, size_t size);
int lz4FuzzOneInput(const uint8_t* data, size_t size);
int inflateFuzzOneInput(const uint8_t* data, size_t size);
int jsonFuzzOneInput(const uint8_t* data, size_t size);
int preferencesFuzzOneInput(const uint8_t* data, size_t size);
int settingsFuzzOneInput(const uint8_t* data, size_t size);
int bundleTablesFuzzOneInput(const uint8_t* data, size_t size);
int audioFileFuzzOneInput(const uint8_t* data, size_t size);
int mediaProbeFuzzOneInput(const uint8_t* data, size_t size);
int fontFileFuzzOneInput(const uint8_t* data, size_t size);
int zipReaderFuzzOneInput(const uint8_t* data, size_t size);
int mimeSniffFuzzOneInput(const uint8_t* data, size_t size);
int layerRecordFuzzOneInput(const uint8_t* data, size_t size);
int legacyLayerFuzzOneInput(const uint8_t* data, size_t size);
int psdReaderFuzzOneInput(const uint8_t* data, size_t size);
int psdDescriptorFuzzOneInput(const uint8_t* data, size_t size);
int svgImportFuzzOneInput(const uint8_t* data, size_t size);
int psdTextEngineFuzzOneInput(const uint8_t* data, size_t size);
int abrFuzzOneInput(const uint8_t* data, size_t size);
int brushPackageFuzzOneInput(const uint8_t* data, size_t size);
int projectPackageFuzzOneInput(const uint8_t* data, size_t size);
}

namespace pemlark::test {
namespace {

// One row of the table. The name has three uses: folder of kept inputs, seed of the mutations and
// suffix of the test's name. It must therefore be unique and hold only letters, digits and
// underscores, as GoogleTest asks of parameter names.
struct Target {
    const char* name;  // also the folder of its kept inputs
    int (*entry)(const uint8_t*, size_t);
    int mutations;     // fewer where one input costs more
};

// A new target needs its declaration above, a row here and a folder with at least one kept input;
// without the input its test fails before it runs anything.
const Target TARGETS[] = {
    {"engine_texture_file", engineTextureFileFuzzOneInput, 3000},
    {"texture_loader", textureLoaderFuzzOneInput, 600},
    {"image", imageFuzzOneInput, 1500},
    {"gif_source", gifSourceFuzzOneInput, 1500},
    {"lz4", lz4FuzzOneInput, 3000},
    {"inflate", inflateFuzzOneInput, 3000},
    {"json", jsonFuzzOneInput, 3000},
    {"preferences", preferencesFuzzOneInput, 600},
    {"settings", settingsFuzzOneInput, 600},
    {"bundle_tables", bundleTablesFuzzOneInput, 600},
    {"audio_file", audioFileFuzzOneInput, 400},
    {"media_probe", mediaProbeFuzzOneInput, 150},
    {"font_file", fontFileFuzzOneInput, 400},
    {"zip_reader", zipReaderFuzzOneInput, 400},
    {"mime_sniff", mimeSniffFuzzOneInput, 3000},
    {"layer_record", layerRecordFuzzOneInput, 3000},
    {"legacy_layer", legacyLayerFuzzOneInput, 3000},
    {"psd_reader", psdReaderFuzzOneInput, 1500},
    {"psd_descriptor", psdDescriptorFuzzOneInput, 3000},
    {"svg_import", svgImportFuzzOneInput, 1500},
    {"psd_text_engine", psdTextEngineFuzzOneInput, 3000},
    {"abr", abrFuzzOneInput, 1500},
    {"brush_package", brushPackageFuzzOneInput, 400},
    {"project_package", projectPackageFuzzOneInput, 300},
};

class FuzzSmokeReaders : public ::testing::TestWithParam<Target> {};

// A target must accept a null pointer with size 0: an empty vector's data() may or may not be
// null, and this makes it null every time. The returned int is dropped, so a target reports a
// broken promise only by ending the process.
void run(const Target& target, const Bytes& input) {
    target.entry(input.empty() ? nullptr : input.data(), input.size());
}

TEST_P(FuzzSmokeReaders, KeptInputsAndTheirMutations) {
    const Target& target = GetParam();
    const std::vector<Bytes> kept = keptInputs(target.name);
    // Stops the test here when the folder is empty, because the modulo below would otherwise
    // divide by zero.
    ASSERT_FALSE(kept.empty()) << "no kept inputs in tests/fixtures/fuzz/" << target.name;
    for (const Bytes& input : kept)
        run(target, input);
    // Seeding from the name gives each target its own sequence, which repeats from run to run with
    // the same standard library. The mask keeps the low 32 bits.
    std::mt19937 rng(std::hash<std::string>{}(target.name) & 0xFFFFFFFF);
    // The same generator picks the input and goes on to mutate(). With 3 kept inputs a draw of 10
    // picks index 1, so adding a kept input changes which mutations are tried.
    for (int i = 0; i < target.mutations; ++i)
        run(target, mutate(kept[rng() % kept.size()], kept, rng));
}

// Names each case after its target, as in
// Targets/FuzzSmokeReaders.KeptInputsAndTheirMutations/lz4, so that a filter can run one target
// alone.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzSmokeReaders, ::testing::ValuesIn(TARGETS),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pemlark::test
