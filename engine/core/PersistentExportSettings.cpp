/*
 * Writes and reads two sets of export choices: those shared by all projects and those of one
 * project. In the shared set most keys are always written and required on reading, and the rest
 * are left out at their defaults and filled in again from a default-constructed object. In the
 * project set an absent choice is stored as null, apart from the codec, whose key is left out.
 * Readers return the first error they meet and no partly filled object.
 */
#include "engine/core/PersistentExportSettings.hpp"

#include "engine/core/StoredForm.hpp"

namespace pemlark {

std::optional<ExportTab> exportTabFromRaw(int64_t raw) { return stored::contiguousFromRaw<ExportTab, 6>(raw); }
std::optional<ExportVideoFileType> exportVideoFileTypeFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<ExportVideoFileType, 2>(raw);
}
std::optional<ExportImageFileType> exportImageFileTypeFromRaw(int64_t raw) {
    // The count of 6 below covers raw values 0 to 5, and 3 lies inside it without a case, so it is
    // turned away first: 4 gives bmp, 3 and 6 give none.
    if (raw == 3) return std::nullopt;
    return stored::contiguousFromRaw<ExportImageFileType, 6>(raw);
}
std::optional<ExportResamplingBehaviour> exportResamplingBehaviourFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<ExportResamplingBehaviour, 3>(raw);
}
std::optional<ExportAntialiasingQuality> exportAntialiasingQualityFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<ExportAntialiasingQuality, 5>(raw);
}
std::optional<ExportVideoCodec> exportVideoCodecFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<ExportVideoCodec, 3>(raw);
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
    // The default is high, raw value 1, so best is written as 0 and a missing "aQ" means high, not
    // the case numbered 0.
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
    // The writer always stores "psd", yet a document without it is accepted and keeps the default
    // layered-image options.
    PEMLARK_TRY(stored::readIfPresent(value, "psd", s.psdExportOptions));
    return s;
}

json::Value PerProjectExportSettings::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    // Empty optionals are written as null rather than left out, because the reader insists on the
    // keys "re", "cI" and "iA".
    o.set("re", json::encode(resolution));
    o.set("cI", json::encode(clipIdForResolution));
    o.set("iA", json::encode(includeAudio));
    o.set("iT", json::encode(includeTransparency));
    if (videoCodec) o.set("vC", stored::raw(*videoCodec));
    return o;
}

Result<PerProjectExportSettings> PerProjectExportSettings::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "PerProjectExportSettings"));
    PEMLARK_TRY(stored::readVersion(value, 1));
    PerProjectExportSettings s;
    // Tells a missing key from a null one before any field is read: {"re": null, "iA": true} is
    // refused with a message naming "cI", while a null "cI" would pass as no clip.
    for (const char* key : {"re", "cI", "iA"})
        if (!value.contains(key))
            return Error::notFound("PerProjectExportSettings: missing key \"" + std::string(key) + "\"");
    PEMLARK_TRY(stored::readRequired(value, "re", s.resolution));
    PEMLARK_TRY(stored::readRequired(value, "cI", s.clipIdForResolution));
    PEMLARK_TRY(stored::readRequired(value, "iA", s.includeAudio));
    PEMLARK_TRY(stored::readIfPresent(value, "iT", s.includeTransparency));
    const json::Value* codec = value.find("vC");
    // A missing or null codec leaves the field empty, meaning that none was chosen; an unknown
    // number is an error reported with its key.
    if (codec && !codec->isNull()) {
        auto c = stored::decodeRaw<ExportVideoCodec>(*codec, exportVideoCodecFromRaw, "ExportVideoCodec");
        if (!c) return stored::withKey(c.error(), "vC");
        s.videoCodec = *c;
    }
    return s;
}

}  // namespace pemlark
