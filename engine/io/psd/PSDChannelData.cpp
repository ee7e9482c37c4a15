/*
 * Decodes the pixel planes of layers and of the merged image into plain bytes, with samples left
 * big-endian. readLayerChannelData() walks the channels of one layer, each with its own
 * compression code, while readMergedImageData() takes one compression for all planes. Both share
 * unpackBits() for run-length data and inflated() followed by undoPrediction() for deflated data.
 * Sizes come from the document's own numbers, so they are checked against what the compressed
 * bytes could give before memory is set aside. A plane whose stream fails to inflate is logged and
 * does not stop the import.
 */
#include "engine/io/psd/PSDReader.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/storage/StreamReader.hpp"
#include "engine/support/Inflate.hpp"
#include "platform/foundation/AvailableMemory.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace pemlark::psd {
namespace {

constexpr const char* ZLIB_FAILED = "Error occurred during zlib decoding.";

// The most bytes compressed data can give: a PackBits header and its byte repeat the byte up to
// 128 times; deflate turns a byte into at most 1032 (a 258-byte match in two 1-bit codes). A
// plane is never made larger than its data can fill.
constexpr uint64_t PACKBITS_MAX_EXPANSION = 64;
// Used for both deflated forms, since prediction does not change the size.
constexpr uint64_t DEFLATE_MAX_EXPANSION = 1032;

// A negative length counts as zero; converted directly it would become a huge unsigned bound. Ten
// bytes give at most 640 here and 10320 when inflated.
uint64_t mostUnpacked(int64_t codedBytes) { return uint64_t(std::max<int64_t>(codedBytes, 0)) * PACKBITS_MAX_EXPANSION; }
uint64_t mostInflated(int64_t codedBytes) { return uint64_t(std::max<int64_t>(codedBytes, 0)) * DEFLATE_MAX_EXPANSION; }

// The bytes of a plane of rows × rowWidth samples; 0 for an empty or inverted rectangle, INT64_MAX
// for one past what 64 bits count (the readers below bound a plane by its data long before that).
int64_t planeBytes(int64_t rows, int64_t rowWidth, int64_t sampleSize) {
    // Also gives 0 for a sample size of 0, which is what bit depths below 8 yield when divided by
    // 8. Otherwise 10 rows of 20 samples at 2 bytes give 400.
    if (rows <= 0 || rowWidth <= 0 || sampleSize <= 0) return 0;
    int64_t samples = 0, bytes = 0;
    if (__builtin_mul_overflow(rows, rowWidth, &samples) || __builtin_mul_overflow(samples, sampleSize, &bytes))
        return INT64_MAX;
    return bytes;
}

// PackBits rows from [in, inEnd): each row's count from the table, runs completed even past a row's
// end, never past inEnd, and the output never past limit bytes.
// Returns where decoding ended.
const uint8_t* unpackBits(const uint8_t* in, const uint8_t* inEnd, const uint8_t* table, int64_t rows, bool wideCounts,
                          std::vector<uint8_t>& out, size_t limit) {
    // The rows are decoded one after another into a single output, and in carries over from row to
    // row. For example the bytes FE AA 02 80 00 2A give AA AA AA 80 00 2A: FE is -2, so three
    // copies of AA, and 02 announces three literal bytes.
    for (int64_t row = 0; row < rows; ++row) {
        const uint8_t* entry = table + row * (wideCounts ? 4 : 2);
        const uint32_t count = wideCounts ? uint32_t(entry[0]) << 24 | uint32_t(entry[1]) << 16 | uint32_t(entry[2]) << 8 | entry[3]
                                          : uint32_t(entry[0]) << 8 | entry[1];
        // The count is cut to the bytes left, so the pointer cannot be formed beyond inEnd.
        const uint8_t* rowEnd = in + std::min<int64_t>(count, inEnd - in);
        while (in < rowEnd && in < inEnd) {
            const auto n = int8_t(*in++);
            // The header -128 stands for nothing and has no byte after it.
            if (n == -128) continue;
            if (n >= 0) {
                const size_t run = std::min<size_t>(size_t(n) + 1, size_t(inEnd - in));
                // The inner min keeps the subtraction from wrapping once the output is full. What
                // does not fit is dropped, but the input still advances by the whole run, so the
                // returned position stays right for the next channel.
                const size_t kept = std::min(run, limit - std::min(limit, out.size()));
                out.insert(out.end(), in, in + kept);
                in += run;
            } else {
                // A repeat header at the very end has no byte to repeat.
                if (in >= inEnd) return in;
                const size_t run = size_t(1 - n);
                const size_t kept = std::min(run, limit - std::min(limit, out.size()));
                out.insert(out.end(), kept, *in);
                ++in;
            }
        }
    }
    return in;
}

// Adds each sample of every row to the one before it; at four bytes also de-interleaves the byte
// planes of each row into big-endian floats.
void undoPrediction(std::vector<uint8_t>& plane, int64_t rowWidth, int64_t rows, int64_t sampleSize) {
    // The plane has to hold rows × rowWidth × sampleSize bytes; the loops index it without further
    // checks. Returning here also keeps a negative width from turning into a huge unsigned one.
    // Sample sizes other than 1, 2 and 4 leave the plane as it is.
    if (rowWidth <= 0 || rows <= 0) return;
    const auto width = size_t(rowWidth);
    if (sampleSize == 1) {
        for (int64_t r = 0; r < rows; ++r) {
            uint8_t* row = plane.data() + size_t(r) * width;
            // Sums wrap at 256, as the differences were formed: 10, 5, 251 becomes 10, 15, 10.
            // Going left to right matters, since each step needs the neighbour already restored.
            for (size_t x = 1; x < width; ++x) row[x] = uint8_t(row[x] + row[x - 1]);
        }
    } else if (sampleSize == 2) {
        for (int64_t r = 0; r < rows; ++r) {
            uint8_t* row = plane.data() + size_t(r) * width * 2;
            for (size_t x = 1; x < width; ++x) {
                // Rebuilds whole 16-bit values so that a carry reaches the high byte: 00 FF
                // followed by the difference 00 02 gives 01 01, that is 255 + 2 = 257.
                const uint16_t previous = uint16_t(row[2 * x - 2] << 8 | row[2 * x - 1]);
                const uint16_t value = uint16_t((row[2 * x] << 8 | row[2 * x + 1]) + previous);
                row[2 * x] = uint8_t(value >> 8);
                row[2 * x + 1] = uint8_t(value);
            }
        }
    } else if (sampleSize == 4) {
        // The bytes move to other places within a row, so writing into the same buffer would
        // overwrite some before they were read.
        std::vector<uint8_t> out(plane.size(), 0);
        const size_t rowBytes = width * 4;
        for (int64_t r = 0; r < rows; ++r) {
            uint8_t* row = plane.data() + size_t(r) * rowBytes;
            // Here the differences run over single bytes across the whole row, through all four
            // byte planes, and have to be summed before the bytes are regrouped. With a width of
            // 2, the row A0 B0 A1 B1 A2 B2 A3 B3 then becomes A0 A1 A2 A3 B0 B1 B2 B3.
            for (size_t i = 1; i < rowBytes; ++i) row[i] = uint8_t(row[i] + row[i - 1]);
            uint8_t* target = out.data() + size_t(r) * rowBytes;
            for (size_t x = 0; x < width; ++x)
                for (size_t b = 0; b < 4; ++b) target[4 * x + b] = row[b * width + x];
        }
        plane = std::move(out);
    }
}

// Inflates into a buffer of the expected size; nothing when the stream fails, and, before any
// buffer is made, when the stream could not fill that size.
std::optional<std::vector<uint8_t>> inflated(const uint8_t* in, int64_t inLength, size_t expected) {
    // An empty plane is a success with no bytes, whatever the stream holds.
    if (expected == 0) return std::vector<uint8_t>();
    // The lengths are passed on as 32-bit numbers, so larger ones are refused before the casts. A
    // stream of 10 bytes is refused for a plane of 20000, since it could give 10320 at most.
    if (inLength > INT32_MAX || expected > size_t(INT32_MAX) || expected > mostInflated(inLength)) return std::nullopt;
    std::vector<uint8_t> out(expected, 0);
    if (zlib_inflate(in, uint32_t(std::max<int64_t>(inLength, 0)), out.data(), uint32_t(expected)) != 0) return std::nullopt;
    return out;
}

}  // namespace

// Half of what availableMemory() reports, so planes up to this cap leave as much again for the
// rest of the work.
uint64_t planeMemoryCap() { return availableMemory() / 2; }

// Builds the past-limit error from both texts and then adds the localized title for a failed
// import.
Error documentPastLimit(std::string message, std::string userMessage) {
    Error refused = Error::pastLimit(std::move(message), std::move(userMessage));
    refused.userTitle = localized("alert.error.failed_import.psd.title");
    return refused;
}

// The cap appears in the user's text as a readable size, so pass the value the planes were
// measured against and not a newly queried one.
Error planesPastMemory(std::string message, uint64_t cap) {
    return documentPastLimit(std::move(message),
                             formatted(localized("alert.error.failed_import.psd.too_large"), byteCountText(cap)));
}

// Expects the reader at the layer's first channel and leaves it behind the last one on success,
// which is an empty optional. Results go into the data of each channel: bytes that are absent mean
// the stream could not be inflated, while present but short or empty bytes mean the data held less
// than the plane.
std::optional<Error> readLayerChannelData(StreamReader& reader, LayerRecord& record, const PSDInfo& info,
                                                bool isPSB) {
    // Decoding works on pointers into the document, so a stream of another kind is a programming
    // error and not a bad file.
    const auto* pointer = std::get_if<BigEndianPointerStream>(&reader.stream);
    if (!pointer) fatalError("readLayerChannelData: the channel data is read from a document held in memory");
    const int64_t count = pointer->byteCount;
    const int64_t width = record.right - record.left;
    const int64_t height = record.bottom - record.top;
    const int64_t sampleSize = info.bitsPerChannel / 8;
    const int64_t layerPlane = info.bitsPerChannel == 1 ? planeBytes(height, (width + 7) / 8, 1)
                                                        : planeBytes(height, width, sampleSize);
    int64_t maskPlane = 0;
    if (record.mask && info.bitsPerChannel != 1)
        maskPlane = planeBytes(record.mask->bottom - record.mask->top, record.mask->right - record.mask->left, sampleSize);
    // These two sizes only decide whether there are pixels at all; the size of each channel is
    // worked out in the loop. Without pixels the channel data is still skipped, as the next
    // layer's data follows it.
    if (std::max(layerPlane, maskPlane) <= 0) {
        for (const LayerRecord::Channel& channel : record.channels) reader.skip(channel.dataLength);
        return std::nullopt;
    }
    for (LayerRecord::Channel& channel : record.channels) {
        const int64_t start = reader.nextByte;
        // A channel holds at least its compression code, lies within the document and its
        // compressed bytes fit a 32-bit length.
        if (channel.dataLength < 2 || start < 0 || channel.dataLength > count - start || channel.dataLength - 2 > INT32_MAX)
            return Error(ErrorCode::unsupportedFileType, "a layer channel of the layered document is malformed");
        // The declared end, not the place where decoding stops, sets the start of the next
        // channel, so a damaged plane does not shift those after it. The check above keeps this
        // sum within the document.
        const int64_t end = start + channel.dataLength;
        int64_t rowWidth = width;
        int64_t rows = height;
        // The mask has a rectangle of its own, which can differ in size from the layer's.
        if (channel.id == LayerRecord::ChannelId::userSuppliedMask) {
            if (!record.mask) {
                reader.seek(end);
                return Error(ErrorCode::unsupportedFileType, "a layer channel of the layered document is malformed");
            }
            rowWidth = record.mask->right - record.mask->left;
            rows = record.mask->bottom - record.mask->top;
        }
        // A size past 64 bits arrives as INT64_MAX. The branches below take the smaller of it and
        // the data, or refuse it, so it is not allocated as such.
        const auto planeSize = size_t(planeBytes(rows, rowWidth, sampleSize));
        channel.data->bytes = std::vector<uint8_t>();
        const uint16_t code = reader.readUI16();
        // Skips the two bytes of the compression code, which the declared length includes.
        const uint8_t* data = pointer->data + start + 2;
        const int64_t dataLength = channel.dataLength - 2;
        switch (code) {
            case 0:
                // Raw samples, never more than the plane holds.
                channel.data->bytes->assign(data, data + std::min<size_t>(size_t(dataLength), planeSize));
                break;
            case 1: {
                // One count per row stands before the data: 100 rows take 200 bytes, or 400 in a
                // PSB. If the table does not fit, the channel keeps its empty bytes and the next
                // one is read.
                const int64_t tableBytes = rows * (isPSB ? 4 : 2);
                if (tableBytes > dataLength) break;
                std::vector<uint8_t>& out = *channel.data->bytes;
                // Reserves the plane or the most the data can unpack to, whichever is less. The
                // result is not padded, so it may end up shorter than the plane.
                out.reserve(std::min<uint64_t>(planeSize, mostUnpacked(dataLength - tableBytes)));
                unpackBits(data + tableBytes, data + dataLength, data, rows, isPSB, out, planeSize);
                break;
            }
            case 2:
            case 3: {
                std::optional<std::vector<uint8_t>> plane = inflated(data, dataLength, planeSize);
                // A failed stream is logged and marks the channel absent, but the layer goes on.
                if (!plane) {
                    Logger::shared().error(ZLIB_FAILED);
                    channel.data->bytes.reset();
                }
                // Code 3 stores differences between samples. If the stream failed, a plane of
                // four-byte samples that the data could have filled becomes zeros, while one- and
                // two-byte planes stay absent.
                if (code == 3) {
                    if (sampleSize != 1 && sampleSize != 2 && sampleSize != 4) {
                        reader.seek(end);
                        return Error(ErrorCode::unsupportedBitDepth,
                                     "a layer channel's samples are " + std::to_string(sampleSize * 8) + " bits deep",
                                     int32_t(sampleSize * 8), {});
                    }
                    // A plane its stream could never fill stays absent rather than zeros.
                    if (!plane && sampleSize == 4 && planeSize <= mostInflated(dataLength))
                        plane = std::vector<uint8_t>(planeSize, 0);
                    if (plane) undoPrediction(*plane, rowWidth, rows, sampleSize);
                }
                if (plane) channel.data->bytes = std::move(*plane);
                break;
            }
            default:
                // The reader moves to the end of the channel before the error is returned, as in
                // the other refusals after the length check.
                reader.seek(end);
                return Error(ErrorCode::unsupportedCompression,
                             "a layer channel's compression " + std::to_string(code) + " is not decoded");
        }
        reader.seek(end);
    }
    return std::nullopt;
}

// Compares the size of all planes together with the most the data can decode to, before anything
// is allocated. For 100 × 100 pixels, 3 channels and 8 bits the planes take 30000 bytes: raw data
// needs all of them, deflated data at least 30, and run-length data a table of 600 plus at least
// 469.
bool mergedPlanesFitTheirData(const PSDInfo& info, PSDCompression compression, int64_t length, bool isPSB) {
    const uint64_t plane = uint64_t(info.height) * uint64_t(info.width) * uint64_t(info.bitsPerChannel) / 8;
    const uint64_t planes = uint64_t(std::max<int64_t>(info.channelCount, 0)) * plane;
    // Planes without bytes need no data.
    if (planes == 0) return true;
    switch (compression) {
        case PSDCompression::raw: return uint64_t(std::max<int64_t>(length, 0)) >= planes;
        case PSDCompression::rle: {
            const int64_t tableBytes = info.channelCount * info.height * (isPSB ? 4 : 2);
            return tableBytes <= length && planes <= mostUnpacked(length - tableBytes);
        }
        case PSDCompression::zipWithoutPrediction:
        case PSDCompression::zipWithPrediction: return planes <= mostInflated(length);
    }
    // Reached for a compression value that is none of the four.
    return false;
}

// Returns one channel per plane in the order red, green, blue and, with a fourth, transparency.
// Other channel counts and data too short for the planes give an empty list. If inflating fails,
// the channels are returned without decoded bytes, so check both the list and the bytes.
std::vector<LayerRecord::Channel> readMergedImageData(const PSDInfo& info, PSDCompression compression,
                                                       const uint8_t* bytes, int64_t length, bool isPSB) {
    if (info.channelCount != 3 && info.channelCount != 4) return {};
    // Planes the data could not fill are not made, as raw data too short gives none.
    if (!mergedPlanesFitTheirData(info, compression, length, isPSB)) return {};
    const auto plane = size_t(uint64_t(info.height) * uint64_t(info.width) * uint64_t(info.bitsPerChannel) / 8);
    const auto channels = size_t(info.channelCount);
    std::vector<LayerRecord::Channel> out;
    constexpr LayerRecord::ChannelId IDS[] = {LayerRecord::ChannelId::red, LayerRecord::ChannelId::green,
                                              LayerRecord::ChannelId::blue, LayerRecord::ChannelId::transparencyMask};
    for (size_t i = 0; i < channels; ++i)
        out.push_back({IDS[i], int64_t(plane), std::make_shared<LayerRecord::ChannelData>()});
    switch (compression) {
        case PSDCompression::raw:
            if (uint64_t(length) < uint64_t(channels) * plane) return {};
            // The planes lie one after another, not interleaved by pixel, so channel i starts at i
            // × plane.
            for (size_t i = 0; i < channels; ++i)
                out[i].data->bytes = std::vector<uint8_t>(bytes + i * plane, bytes + (i + 1) * plane);
            break;
        case PSDCompression::rle: {
            const int64_t entry = isPSB ? 4 : 2;
            // The row counts of all channels stand together at the front, followed by the packed
            // rows of all channels.
            const int64_t tableBytes = int64_t(channels) * info.height * entry;
            if (tableBytes > length) {
                for (auto& c : out) c.data->bytes = std::vector<uint8_t>(plane, 0);
                break;
            }
            const uint8_t* end = bytes + length;
            const uint8_t* rows = bytes + tableBytes;
            for (size_t i = 0; i < channels; ++i) {
                // Channel i finds its counts after those of the channels before it: with 100 rows
                // and two-byte entries, channel 2 starts at byte 400.
                const uint8_t* table = bytes + int64_t(i) * info.height * entry;
                std::vector<uint8_t> decoded;
                decoded.reserve(plane);
                const uint8_t* after = unpackBits(rows, end, table, info.height, isPSB, decoded, plane);
                // Missing rows become zeros, so unlike a layer channel each plane here has its
                // full size.
                decoded.resize(plane, 0);
                out[i].data->bytes = std::move(decoded);
                // Replaces the plane size set above with the packed bytes this channel used. The
                // next channel starts where this one ended, which is why unpackBits() consumes
                // input even for output it drops.
                out[i].dataLength = after - rows;
                rows = after;
            }
            break;
        }
        case PSDCompression::zipWithoutPrediction:
        case PSDCompression::zipWithPrediction: {
            // All planes form one deflate stream, so they succeed or fail together.
            std::optional<std::vector<uint8_t>> all = inflated(bytes, length, channels * plane);
            if (!all) {
                Logger::shared().error(ZLIB_FAILED);
                return out;
            }
            const int64_t sampleSize = info.bitsPerChannel / 8;
            // Prediction starts anew in each row, so the stacked planes can be treated as one
            // plane with channels × height rows.
            if (compression == PSDCompression::zipWithPrediction)
                undoPrediction(*all, info.width, int64_t(channels) * info.height, sampleSize);
            for (size_t i = 0; i < channels; ++i)
                out[i].data->bytes = std::vector<uint8_t>(all->begin() + std::ptrdiff_t(i * plane),
                                                          all->begin() + std::ptrdiff_t((i + 1) * plane));
            break;
        }
    }
    return out;
}

}  // namespace pemlark::psd
