// libFuzzer target: an action descriptor read from any bytes. What reads writes bytes that read
// back; after one such round (an empty name comes back as U+0000, which then stays) writing and
// reading again changes no byte.
#include "fuzz/FuzzSupport.hpp"

#include "engine/io/psd/Descriptor.hpp"
#include "engine/storage/StreamReader.hpp"

using namespace pemlark;

namespace {

std::optional<psd::Descriptor> readBack(const BigEndianDataStream& written) {
    StreamReader reader(
        BigEndianPointerStream(reinterpret_cast<const uint8_t*>(written.data.data()), int64_t(written.data.size())));
    return psd::readDescriptor(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StreamReader reader(BigEndianPointerStream(data, int64_t(size)));
    const std::optional<psd::Descriptor> read = psd::readDescriptor(reader);
    if (!read) return 0;
    BigEndianDataStream first;
    read->write(first);
    const std::optional<psd::Descriptor> once = readBack(first);
    fuzz::require(once.has_value(), "psd_descriptor", "a written descriptor reads back");
    BigEndianDataStream second;
    once->write(second);
    const std::optional<psd::Descriptor> twice = readBack(second);
    fuzz::require(twice.has_value(), "psd_descriptor", "a descriptor read back reads again");
    BigEndianDataStream third;
    twice->write(third);
    fuzz::require(third.data == second.data, "psd_descriptor", "writing it again writes the same bytes");
    return 0;
}
