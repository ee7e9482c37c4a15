#pragma once
// Reading a layered image document (PSD, or PSB for large ones) held in memory: the container,
// the image resources, the layer records with their tagged blocks and the channel image data.
// Synchronous, on the caller's thread; nothing is shared but the progress.
#include "engine/io/psd/PSDDocument.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {
class Progress;
class StreamReader;
struct PSDImportOptions;

namespace psd {

// The whole document; the merged image of the result points into bytes, which the caller keeps.
[[nodiscard]] ResultOrError<PSDInfo> readPSDInfo(const uint8_t* bytes, int64_t count, const std::string& fileName,
                                                 const PSDImportOptions& options, Progress& progress);

// One image resource block at the reader's position; the position ends after its padding.
[[nodiscard]] ResultOrError<ImageResourceBlock> readImageResourceBlock(StreamReader& reader, int64_t sectionEnd);

// The layer info section: its records are appended to info.layers, then their channel data read.
[[nodiscard]] std::optional<Error> readLayerInfo(StreamReader& reader, PSDInfo& info, const uint8_t* bytes,
                                                       bool isPSB, const PSDImportOptions& options, Progress& progress);
[[nodiscard]] ResultOrError<LayerRecord> readLayerRecord(StreamReader& reader, PSDInfo& info, const uint8_t* bytes,
                                                         bool isPSB, const PSDImportOptions& options, Progress& progress);
void readLayerMaskData(StreamReader& reader, LayerRecord& record);
[[nodiscard]] std::optional<SectionDivider> readSectionDivider(StreamReader& reader, int64_t length);

// Moves to the next "8BIM" or "8B64" at or after the position and before end.
[[nodiscard]] bool nextTaggedBlockOffset(StreamReader& reader, int64_t end);
// Moves to the next "8BIM" before end.
[[nodiscard]] bool readSignedBlock(StreamReader& reader, int64_t end);
[[nodiscard]] ResultOrError<AdditionalLayerInfo> readAdditionalLayerInfo(StreamReader& reader, PSDInfo& info,
                                                                         const uint8_t* bytes, bool isPSB,
                                                                         const PSDImportOptions& options, int64_t end,
                                                                         Progress& progress);
[[nodiscard]] std::optional<TypeToolInfo> readTypeToolInfo(StreamReader& reader, int64_t length);
[[nodiscard]] std::optional<HueSaturation> readHueSaturation(StreamReader& reader);
[[nodiscard]] std::optional<Metadata> readTimelineMetadata(StreamReader& reader, int64_t blockEnd);

// How deeply embedded documents, and layer info blocks inside layer records, may nest.
inline constexpr int MAX_NESTED_DOCUMENTS = 8;
inline constexpr int MAX_NESTED_LAYER_INFO = 8;

// One record of a linked-file block at the reader's position, an embedded document read in place
// from bytes (the document's first byte); the position ends at the record's end.
[[nodiscard]] ResultOrError<LinkedLayer> readLinkedFiles(StreamReader& reader, const uint8_t* bytes,
                                                         const PSDImportOptions& options, Progress& progress);
// A "PlLd" block's data; nothing when short or of a version or placed type not known.
[[nodiscard]] std::optional<PlacedLayer> readPlacedLayer(StreamReader& reader);
// An "lrFX" block's data up to end; nothing, never a part, when any effect record does not read.
[[nodiscard]] std::optional<EffectsLayer> readLayerEffects(StreamReader& reader, int64_t end);
// A "vmsk" or "vsms" block's data of length bytes; nothing when any path record does not read.
[[nodiscard]] std::optional<VectorMaskSetting> readVectorMask(StreamReader& reader, int64_t length);

// Makes the record a vector record: the subpaths in document pixels, with the fill and stroke of
// its blocks. Never fails.
void assignVectorShape(LayerRecord& record, const std::vector<VectorMaskSetting::Subpath>& subpaths, int64_t width,
                       int64_t height, float pixelPerInch);
// A fill descriptor's colour (alpha = opacity) or gradient over the box; nothing without either.
[[nodiscard]] std::optional<Fill> makeFill(const std::map<std::string, DescriptorItem>& items, float opacity,
                                           Float2 origin, Float2 size);

// One record's channel planes, read from the reader's position into the record's channel data.
[[nodiscard]] std::optional<Error> readLayerChannelData(StreamReader& reader, LayerRecord& record,
                                                              const PSDInfo& info, bool isPSB);
// The merged image's planes: red, green, blue and, with four channels, transparency. None when
// mergedPlanesFitTheirData says no.
[[nodiscard]] std::vector<LayerRecord::Channel> readMergedImageData(const PSDInfo& info, PSDCompression compression,
                                                                     const uint8_t* bytes, int64_t length, bool isPSB);
// Whether length bytes of the compression can fill the merged image's planes: raw data holds them
// whole, PackBits rows after their table and deflate data fill at most their greatest expansion.
[[nodiscard]] bool mergedPlanesFitTheirData(const PSDInfo& info, PSDCompression compression, int64_t length, bool isPSB);

// The largest total of decoded planes a document may ask for: half the memory still available.
[[nodiscard]] uint64_t planeMemoryCap();
// A refusal of one of the program's limits by the reader: pastLimit, the sentence told to the user
// under the title of the reader's other refusals.
[[nodiscard]] Error documentPastLimit(std::string message, std::string userMessage);
// The refusal of planes that together pass the cap: pastLimit, told to the user.
[[nodiscard]] Error planesPastMemory(std::string message, uint64_t cap);

}  // namespace psd
}  // namespace pemlark
