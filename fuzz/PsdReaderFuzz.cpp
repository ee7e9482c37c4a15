// libFuzzer target: a layered image document read whole, in both content modes: an error or a
// document, and every decoded plane no larger than its record's rectangle allows.
#include "fuzz/FuzzSupport.hpp"

#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/psd/PSDReader.hpp"

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const auto mode : {PSDImportOptions::ContentImportMode::layers, PSDImportOptions::ContentImportMode::image}) {
        PSDImportOptions options;
        options.contentImportMode = mode;
        Progress progress;
        psd::ResultOrError<psd::PSDInfo> read = psd::readPSDInfo(data, int64_t(size), "fuzz.psd", options, progress);
        if (!read) continue;
        // A plane holds at most its rectangle's samples: whole bytes per sample for a layer's
        // channels, the rectangle's bits for the merged image's. Its sides are 32-bit
        // coordinates apart, so their product times the depth is taken in 128 bits.
        const int64_t bits = read.value().bitsPerChannel;
        const auto planeLimit = [bits](int64_t top, int64_t left, int64_t bottom, int64_t right) {
            const __int128 area = __int128(right - left) * (bottom - top);
            return std::max(area * (bits / 8), area * bits / 8);
        };
        for (const psd::LayerRecord& record : read.value().layers) {
            __int128 largest = planeLimit(record.top, record.left, record.bottom, record.right);
            if (record.mask)
                largest = std::max(largest, planeLimit(record.mask->top, record.mask->left, record.mask->bottom,
                                                       record.mask->right));
            for (const psd::LayerRecord::Channel& channel : record.channels)
                if (channel.data && channel.data->bytes)
                    fuzz::require(__int128(channel.data->bytes->size()) <= std::max<__int128>(largest, 0),
                                  "psd_reader", "a plane larger than its rectangle");
        }
    }
    return 0;
}
