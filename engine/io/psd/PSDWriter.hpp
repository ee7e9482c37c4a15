#pragma once
// Writing a layered image document: bytes are assembled in one output buffer and flushed to the
// output file; a few placeholders are written straight to the file and patched later through
// positioned writes. Every operation that touches the file, or stores a length, fails with
// writeFailed when a write fails or a value does not fit its field, the message saying which.
#include "engine/foundation/GUID.hpp"
#include "engine/io/psd/PSDDocument.hpp"
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace pemlark {
class BigEndianDataStream;
class FileHandle;

namespace psd {

// One layer record as written, and where in the file it began.
struct LayerRecordToEncode {
    LayerRecord record;
    std::optional<GUID> layerId;
    std::optional<GUID> drawingId;
    int64_t clipIndex = 0;
    uint64_t writtenFileOffset = 0;
};

struct DocumentSize {
    int64_t width = 0;
    int64_t height = 0;
};

// Direct writes: the value goes through the otherwise empty buffer straight to the file; the
// buffer is empty afterwards whether the write succeeded or not.
[[nodiscard]] Status writeUInt32ToFile(int64_t value, BigEndianDataStream& buffer, FileHandle& file);
[[nodiscard]] Status writeInt32ToFile(int32_t value, BigEndianDataStream& buffer, FileHandle& file);
[[nodiscard]] Status writeUInt64ToFile(uint64_t value, BigEndianDataStream& buffer, FileHandle& file);
[[nodiscard]] Status writeUInt16ToFile(uint16_t value, BigEndianDataStream& buffer, FileHandle& file);
[[nodiscard]] Status writeBoolToFile(bool value, BigEndianDataStream& buffer, FileHandle& file);

// Writes the buffer's bytes, if any, and empties it; a failed write keeps them.
[[nodiscard]] Status flush(BigEndianDataStream& buffer, FileHandle& file);

// Completes a section whose zero length field (4 or 8 bytes) lies at the file offset start: the
// length of what follows it, padded with zero bytes to the alignment, the padding counted.
[[nodiscard]] Status patchLength32(uint64_t start, int64_t alignment, BigEndianDataStream& buffer,
                                   FileHandle& file);
[[nodiscard]] Status patchLength64(uint64_t start, int64_t alignment, BigEndianDataStream& buffer,
                                   FileHandle& file);
// The record count at offset, when it is at most 32766; a larger one leaves the placeholder.
[[nodiscard]] Status patchLayerCount(FileHandle& file, uint64_t offset, int64_t records,
                                     BigEndianDataStream& buffer);

// Ends a block whose zero UInt32 length was appended at lengthOffset of the buffer.
// An image resource: one unaccounted zero byte after data of odd length.
[[nodiscard]] Status endImageResourceBlock(BigEndianDataStream& buffer, int64_t lengthOffset, int64_t dataStart);
// Padded to a multiple of 4 from lengthOffset, the padding counted.
[[nodiscard]] Status endPaddedBlock(BigEndianDataStream& buffer, int64_t lengthOffset);
// 1 to 4 zero bytes, counted: a payload already a multiple of 4 still gets 4.
[[nodiscard]] Status endAdditionalInfoBlock(BigEndianDataStream& buffer, int64_t lengthOffset);

// A length byte and at most 255 bytes of UTF-8 (a cut may split a character); returns the bytes
// appended. Pads nothing.
int64_t writePascalString(BigEndianDataStream& buffer, std::string_view text);

// A point in document pixels as 8.24 fixed-point fractions of the size: (horizontal, vertical).
[[nodiscard]] std::pair<int32_t, int32_t> toFixedPoint(std::pair<float, float> point, DocumentSize size);

void writeLayerRecordHead(BigEndianDataStream& buffer, const LayerRecord& record);
// Writes the record at index at the file's current offset, stores that offset in the entry and
// flushes. The buffer must be empty.
[[nodiscard]] Status writeLayerRecord(BigEndianDataStream& buffer, std::vector<LayerRecordToEncode>& records,
                                      FileHandle& file, size_t index, DocumentSize size);
[[nodiscard]] Status writeAdditionalLayerInfo(BigEndianDataStream& buffer, const AdditionalLayerInfo& info,
                                              DocumentSize size);
// The four-character key of a block's kind; other's key is its own.
[[nodiscard]] uint32_t additionalLayerInfoKey(const AdditionalLayerInfo& info);

void writeVectorMaskPayload(BigEndianDataStream& buffer, const VectorMaskSetting& mask, DocumentSize size);
[[nodiscard]] Status writeMetadataPayload(BigEndianDataStream& buffer, const Metadata& metadata);
void writeTypeToolInfo(BigEndianDataStream& buffer, const TypeToolInfo& info);

// Channel data, PackBits-encoded (compression 1), appended to the buffer.

// One row of bytes read every stride bytes, appended as run-length packets.
void encodeRLERow(BigEndianDataStream& buffer, const uint8_t* first, int64_t count, int64_t stride);
// Red, green, blue and alpha of a BGRA pixel buffer, each with its own row counts; fills the
// dataLength of the record's first four channel entries.
void writeLayerChannelsRLE(std::span<const uint8_t> pixels, BigEndianDataStream& buffer, LayerRecord& record,
                           int64_t width, int64_t height);
// The merged image's planes after the caller's compression and 4 x height zero row counts, whose
// first lies at rowCountPosition.
void writeMergedImageRLE(std::span<const uint8_t> pixels, int64_t height, int64_t width, BigEndianDataStream& buffer,
                         int64_t rowCountPosition);
// Four channels of one colour (0xAARRGGBB) in closed form; nothing unless the record has exactly
// four channel entries.
void writeSolidColorChannels(BigEndianDataStream& buffer, LayerRecord& record, uint32_t color, int64_t width,
                             int64_t height);

}  // namespace psd
}  // namespace pemlark
