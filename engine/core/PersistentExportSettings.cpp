#include "engine/core/PersistentExportSettings.hpp"

#include "engine/core/StoredForm.hpp"

namespace pemlark {

std::optional<ExportTab> exportTabFromRaw(int64_t raw) { return stored::contiguousFromRaw<ExportTab, 6>(raw); }
std::optional<ExportVideoFileType> exportVideoFileTypeFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<ExportVideoFileType, 2>(raw);
}
std::optional<ExportImageFileType> exportImageFileTypeFromRaw(int64_t raw) {
    if (raw == 3) return std::nullopt;
    return stored::contiguousFromRaw<ExportImageFileType, 6>(raw);
}
std::optional<ExportResamplingBehaviour> exportResamplingBehaviourFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<ExportResamplingBehaviour, 3>(raw);
}
std::optional<ExportAntialiasingQuality> exportAntialiasingQualityFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<ExportAntialiasingQuality, 5>(raw);
}

json::Value PersistentExportSettings::toJson() const {
    const PersistentExportSettings d;
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    o.set("eT", stored::raw(exportTab));
    o.set("vFT", stored::raw(videoFileType));
    o.set("iFT", stored::raw(imageFileType));
    o.set("jQ", json::Value(jpegQuality));
    json::encodeIfNotDefault(o, "aT", gifAlphaThreshold, d.gifAlphaThreshold);
    o.set("gBD", json::Value(gifBitDepth));
    o.set("dE", json::Value(ditheringEnabled));
    if (renderBehaviour != d.renderBehaviour) o.set("rB", stored::raw(renderBehaviour));
    if (aaQuality != d.aaQuality) o.set("aQ", stored::raw(aaQuality));
    json::encodeIfNotDefault(o, "eDS", exportDrawingSequences, d.exportDrawingSequences);
    o.set("psd", psdExportOptions.toJson());
    return o;
}

Result<PersistentExportSettings> PersistentExportSettings::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "PersistentExportSettings"));
    PEMLARK_TRY(stored::readVersion(value, 1));
    PersistentExportSettings s;
    PEMLARK_TRY(stored::readRawRequired(value, "eT", exportTabFromRaw, "ExportTab", s.exportTab));
    PEMLARK_TRY(stored::readRawRequired(value, "vFT", exportVideoFileTypeFromRaw, "ExportVideoFileType",
                                        s.videoFileType));
    PEMLARK_TRY(stored::readRawRequired(value, "iFT", exportImageFileTypeFromRaw, "ExportImageFileType",
                                        s.imageFileType));
    PEMLARK_TRY(stored::readRequired(value, "jQ", s.jpegQuality));
    PEMLARK_TRY(stored::readIfPresent(value, "aT", s.gifAlphaThreshold));
    PEMLARK_TRY(stored::readRequired(value, "gBD", s.gifBitDepth));
    PEMLARK_TRY(stored::readRequired(value, "dE", s.ditheringEnabled));
    PEMLARK_TRY(stored::readRawIfPresent(value, "rB", exportResamplingBehaviourFromRaw, "ExportResamplingBehaviour",
                                         s.renderBehaviour));
    PEMLARK_TRY(stored::readRawIfPresent(value, "aQ", exportAntialiasingQualityFromRaw, "ExportAntialiasingQuality",
                                         s.aaQuality));
    PEMLARK_TRY(stored::readIfPresent(value, "eDS", s.exportDrawingSequences));
    PEMLARK_TRY(stored::readIfPresent(value, "psd", s.psdExportOptions));
    return s;
}

}  // namespace pemlark
