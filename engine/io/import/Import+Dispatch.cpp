// How a file handed to the import is recognised: by its extension, then by its bytes.
#include "engine/io/import/Import+Private.hpp"

#include "engine/core/ColorPalette.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/foundation/AvailableMemory.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

namespace pemlark::importdispatch {
namespace {

// Decides what kind of import a file needs and gathers what that import starts from. Some kinds
// are settled by extension alone, without opening the file; for the rest recognise sniffs the head
// of the file, maps the type to a kind through kindOfType, and reads the whole file when the kind
// takes bytes or only the full text can tell. The answer is one ImportSource, whose error must be
// checked before its other fields. The small functions after recognise answer per-kind questions
// for the progress display, and a new kind has to be placed in each of these switches.
std::string lowercasedExtension(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char beyond ASCII can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

ImportSource failed(Error error) {
    ImportSource source;
    source.error = error;
    return source;
}

ImportSource tooLargeToRead(const std::filesystem::path& url, uint64_t size, uint64_t byteCap) {
    return failed(fileTooLarge(url, size, byteCap));
}

// Up to limit bytes from the start of the file; none when it cannot be opened or read.
std::optional<std::vector<std::byte>> readHead(const std::filesystem::path& url, uint64_t limit) {
    std::ifstream in(url, std::ios::binary);
    if (!in) return std::nullopt;
    // The full limit is allocated up front, so a caller must bound it first: recognise passes
    // either the sniffing limit or a size already checked against byteCap.
    std::vector<std::byte> bytes(static_cast<size_t>(limit));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(limit));
    // Reaching the end early sets the eof and fail bits but not bad, so a short file is no
    // failure. With a limit of 100 and 40 bytes in the file, the buffer is cut to 40 below.
    if (in.bad()) return std::nullopt;
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

// Text that may open a JSON document: the sniffer can only tell from the whole of it.
bool mayBeJson(std::span<const std::byte> head) {
    for (std::byte b : head) {
        const char c = char(b);
        // The first character that is not blank decides: a newline followed by { gives true, a
        // leading letter gives false. Empty or all-blank input falls through to false.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '{' || c == '[';
    }
    return false;
}

// The kind of a sniffed type; false for the types no importer takes.
bool kindOfType(MimeType type, const ImportOptions& options, ImportKind& kind) {
    // Gives kind a value even when false is returned, so the return value, not kind, tells whether
    // the type is taken.
    kind = ImportKind::palette;
    switch (type) {
        case MimeType::aiff:
        case MimeType::flac:
        case MimeType::m4a:
        case MimeType::mp3:
        case MimeType::ogg:
        case MimeType::wav:
            kind = ImportKind::audio;
            return true;
        case MimeType::bmp:
        case MimeType::jpeg:
        case MimeType::png:
        case MimeType::tiff:
        case MimeType::heif:
            kind = options.importImageAsBrushTexture ? ImportKind::brushTexture : ImportKind::image;
            return true;
        case MimeType::gif:
            kind = ImportKind::gif;
            return true;
        case MimeType::m4v:
        case MimeType::mov:
        case MimeType::mp4:
            kind = options.importVideosAsAudioFiles ? ImportKind::audioFromVideo : ImportKind::video;
            return true;
        case MimeType::psd:
            kind = ImportKind::psd;
            return true;
        case MimeType::json:
            kind = ImportKind::palette;
            return true;
        case MimeType::avi:
        case MimeType::mkv:
        case MimeType::mpg:
        case MimeType::opus:
        case MimeType::pdf:
        case MimeType::wmv: return false;
    }
    // Reached only by a value with no case above. Without a default, a compiler can warn about an
    // enumerator left out.
    return false;
}

}  // namespace

Error fileTooLarge(const std::filesystem::path& url, uint64_t size, uint64_t byteCap) {
    // The first text carries the exact byte count; the localized one is filled in two passes, the
    // file's size first and the cap second, so the nesting order matters.
    return Error::pastLimit(url.string() + " is larger (" + std::to_string(size) + " bytes) than the import reads",
                            formatted(formatted(localized("alert.error.failed_import.file_too_large"), byteCountText(size)),
                                      byteCountText(byteCap)));
}

// Measured anew at each call, so the cap can differ between two files. With 2 GB available it is
// 512 MB, unless the fixed limit is lower.
uint64_t wholeFileByteCap() { return std::min(WHOLE_FILE_BYTE_LIMIT, availableMemory() / 4); }

bool needsEditor(ImportKind kind) {
    switch (kind) {
        case ImportKind::svg:
        case ImportKind::audio:
        case ImportKind::image:
        case ImportKind::gif:
        case ImportKind::audioFromVideo:
        case ImportKind::video: return true;
        // A kind missing from the list is accepted without an open project, so one whose importer
        // uses the editor must be added above.
        default: return false;
    }
}

// For kinds answering false, recognise leaves the source's bytes unfilled, even if the head
// already held the whole file.
bool takesBytes(ImportKind kind) {
    switch (kind) {
        case ImportKind::brushTexture:
        case ImportKind::image:
        case ImportKind::gif:
        case ImportKind::psd:
        case ImportKind::palette: return true;
        default: return false;
    }
}

ImportSource recognise(const std::filesystem::path& url, const ImportOptions& options, bool hasEditor,
                       uint64_t byteCap) {
    // Both the extension and the sniffing routes end here, so the editor check cannot be bypassed
    // by either.
    const auto found = [&](ImportKind kind) {
        if (needsEditor(kind) && !hasEditor)
            return failed(Error(ErrorCode::missingEditor, "no project is open for " + url.string()));
        ImportSource source;
        source.kind = kind;
        return source;
    };
    std::string extension = url.extension().string();
    // extension() keeps the leading dot, so ".ABR" becomes "ABR" here and "abr" further down.
    if (!extension.empty()) extension.erase(0, 1);
    // These three are compared in the case they are written in, before lowercasing. None of the
    // extension matches touches the disk, so a missing .svg file is still recognised and its
    // absence is left to the importer.
    if (extension == ProjectPaths::projectFileExtension) return found(ImportKind::project);
    if (extension == BRUSH_EXTENSION) return found(ImportKind::brush);
    if (extension == BRUSH_COLLECTION_EXTENSION) return found(ImportKind::brushCollection);
    extension = lowercasedExtension(std::move(extension));
    if (extension == "otf" || extension == "ttf" || extension == "ttc") return found(ImportKind::font);
    if (extension == "abr") return found(ImportKind::abrBrushPack);
    if (extension == "svg") return found(ImportKind::svg);

    std::error_code ec;
    // The error_code overload returns a failure as a value instead of throwing.
    const uint64_t size = std::filesystem::file_size(url, ec);
    if (ec) return failed(Error(ErrorCode::io, url.string() + " cannot be read: " + ec.message()));
    std::optional<std::vector<std::byte>> head = readHead(url, std::min<uint64_t>(size, SNIFF_HEAD_BYTES));
    if (!head) return failed(Error(ErrorCode::io, url.string() + " cannot be read"));
    // An empty file counts as whole, since 0 >= 0, and goes straight on with what the sniffer made
    // of no bytes.
    const bool whole = head->size() >= size;
    std::optional<MimeType> type = mime::sniff(*head, extension);
    ImportKind kind = ImportKind::palette;
    bool known = type && kindOfType(*type, options, kind);
    // Bytes are read whole only for the kinds that take them, and for text that may be a palette.
    const bool readWhole = !whole && ((known && takesBytes(kind)) || (!type && mayBeJson(*head)) ||
                                      type == MimeType::json);
    // A palette is refused from its size before its bytes are read.
    const bool mayBePalette = type == MimeType::json || (!type && mayBeJson(*head));
    if (readWhole && mayBePalette && size > ColorPaletteLoader::MAX_FILE_BYTES) {
        Error refused = ColorPaletteLoader::fileTooLarge(size);
        // Only the message gains the path; the rest of the loader's error is passed on as it is.
        refused.message = url.string() + ": " + refused.message;
        return failed(std::move(refused));
    }
    if (readWhole) {
        // Has to come before readHead, which allocates the whole size at once.
        if (size > byteCap) return tooLargeToRead(url, size, byteCap);
        std::optional<std::vector<std::byte>> all = readHead(url, size);
        // Catches a file that became shorter after its size was taken.
        if (!all || all->size() != size) return failed(Error(ErrorCode::io, url.string() + " cannot be read whole"));
        head = std::move(all);
        // The full text can settle what the head could not: a long file opening with { may have
        // had no type until now and become a palette. Type, known and kind must all be renewed
        // together, since the code below uses each.
        type = mime::sniff(*head, extension);
        known = type && kindOfType(*type, options, kind);
    }
    if (!known) {
        // A kind recognised but not taken is named, so the refusal can say which kinds are.
        if (type && *type != MimeType::json)
            return failed(Error(ErrorCode::refusedFileKind,
                                url.string() + " is " + std::string(mime::fileExtension(*type)) + ", a kind the import does not take",
                                int32_t(*type), {}));
        return failed(Error(ErrorCode::unsupportedFileType, url.string() + " is of no kind the import takes"));
    }
    // On this route a missing editor is noticed only now, after any whole read, because the kind
    // was not final before.
    ImportSource source = found(kind);
    if (source.error) return source;
    // Set only for sniffed files; a kind found by extension returns earlier without it.
    source.type = type;
    if (takesBytes(kind)) {
        // Covers files that fitted in the head and so skipped the earlier check; it matters when
        // little memory is available and the cap is very low.
        if (head->size() > byteCap) return tooLargeToRead(url, head->size(), byteCap);
        source.bytes = std::move(*head);
    }
    return source;
}

// The views point at string literals, so they stay valid for good. Fonts and palettes have no
// title key, while brush packs share the brush title and audio taken from video shares the audio
// one.
std::string_view progressTitleKey(ImportKind kind) {
    switch (kind) {
        case ImportKind::project: return "progress.import.project";
        case ImportKind::brush: return "progress.import.brush";
        case ImportKind::brushCollection: return "progress.import.brush_collection";
        case ImportKind::abrBrushPack: return "progress.import.brush";
        case ImportKind::svg: return "progress.import.svg";
        case ImportKind::audio: return "progress.import.audio";
        case ImportKind::brushTexture: return "progress.import.brush_texture";
        case ImportKind::image: return "progress.import.image";
        case ImportKind::gif: return "progress.import.gif";
        case ImportKind::audioFromVideo: return "progress.import.audio";
        case ImportKind::video: return "progress.import.video";
        case ImportKind::psd: return "progress.import.psd";
        case ImportKind::font:
        case ImportKind::palette: return {};
    }
    return {};
}

// For brush textures this matches runBrushTextureImport, which looks at the progress only before
// decoding.
bool offersCancel(ImportKind kind) { return kind != ImportKind::image && kind != ImportKind::brushTexture; }

std::shared_ptr<ProgressViewController> makeProgressScreen(const std::string& title, const std::shared_ptr<Progress>& progress,
                                                           bool cancellable) {
    std::function<void()> onCancel;
    // The weak pointer keeps the screen from prolonging the progress's life; once the progress is
    // gone, cancelling does nothing. When not cancellable, onCancel stays empty.
    if (cancellable) onCancel = [weak = std::weak_ptr<Progress>(progress)] {
        if (const auto p = weak.lock()) p->cancel();
    };
    const std::shared_ptr<ProgressViewController> screen = ProgressViewController::create(title, progress, std::move(onCancel));
    // Closing is left to the caller: importFiles dismisses the screen itself and hands on the
    // results once that has finished.
    screen->autoDismiss = false;
    return screen;
}

}  // namespace pemlark::importdispatch
