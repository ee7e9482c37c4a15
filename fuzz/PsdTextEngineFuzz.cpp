// libFuzzer target: text engine data read from any bytes. What reads writes bytes that read back;
// after two such rounds (numbers settle on their printed values, a tiny fraction on 0) writing
// and reading again changes no byte, laid out or compact.
#include "fuzz/FuzzSupport.hpp"

#include "engine/io/psd/TextEngineData.hpp"
#include "engine/storage/StreamReader.hpp"

#include <vector>

using namespace pemlark;

namespace {

std::vector<uint8_t> written(const psd::TextEngineDictionary& root, bool compact) {
    BigEndianDataStream stream;
    psd::writeTextEngineDictionary(root, stream, 0, true, compact);
    std::vector<uint8_t> out(stream.data.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(stream.data[i]);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "psd_text_engine";
    const std::optional<psd::TextEngineData> read = psd::parseTextEngineData(data, int64_t(size));
    if (!read) return 0;
    for (const bool compact : {false, true}) {
        std::vector<uint8_t> bytes = written(read->rootDict, compact);
        for (int round = 0; round < 2; ++round) {
            const std::optional<psd::TextEngineData> again = psd::parseTextEngineData(bytes.data(), int64_t(bytes.size()));
            fuzz::require(again.has_value(), NAME, "written text engine data reads back");
            bytes = written(again->rootDict, compact);
        }
        const std::optional<psd::TextEngineData> settled = psd::parseTextEngineData(bytes.data(), int64_t(bytes.size()));
        fuzz::require(settled.has_value(), NAME, "settled text engine data reads back");
        fuzz::require(written(settled->rootDict, compact) == bytes, NAME, "writing is stable");
    }
    return 0;
}
