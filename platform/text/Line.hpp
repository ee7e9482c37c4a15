#pragma once
// Laid-out lines of text and what draws them: a font face opened from a file, the glyphs of a
// line placed from its origin, drawn into a bitmap context. Text layout builds the lines; this
// layer only reads faces and draws. Any thread: a face may be shared by lines drawn in parallel.
#include "platform/foundation/Result.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/Geometry.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

struct _cairo_font_face;
struct FT_FaceRec_;

namespace pemlark::text {

class FontFace {
public:
    // Design metrics in font units, read when the face is opened.
    struct Metrics {
        double unitsPerEm = 1000;
        double ascender = 0;   // above the baseline, positive
        double descender = 0;  // below the baseline, negative
        double lineGap = 0;
        double capHeight = 0;
        int weightClass = 400;  // 1 to 1000; 400 when the face does not say
        bool italic = false;
    };

    // The face at index of the font file.
    static Result<std::shared_ptr<const FontFace>> open(const std::filesystem::path& file, int64_t faceIndex = 0);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The glyph of a Unicode code point; 0 (the missing glyph) when the face has none.
    [[nodiscard]] uint32_t glyphIndex(char32_t codePoint) const;
    // The glyph's horizontal advance at the size (units per em), unhinted; 0 for a glyph the
    // face does not have.
    [[nodiscard]] double advance(uint32_t glyph, double size) const;

    [[nodiscard]] const Metrics& metrics() const { return mMetrics; }
    [[nodiscard]] const std::filesystem::path& file() const { return mFile; }
    [[nodiscard]] int64_t faceIndex() const { return mFaceIndex; }

    [[nodiscard]] _cairo_font_face* nativeHandle() const { return mFace; }

private:
    static Metrics metricsOf(FT_FaceRec_* face);
    FontFace(_cairo_font_face* face, Metrics metrics, std::filesystem::path file, int64_t faceIndex)
        : mFace(face), mMetrics(metrics), mFile(std::move(file)), mFaceIndex(faceIndex) {}
    _cairo_font_face* mFace;  // owns the FreeType face
    Metrics mMetrics;
    std::filesystem::path mFile;
    int64_t mFaceIndex;
};

struct Glyph {
    uint32_t index = 0;
    graphics::Point position;  // from the line's origin, y up
};

// One line: glyphs of one face, size and colour.
struct Line {
    std::shared_ptr<const FontFace> face;
    double size = 0;  // units per em
    graphics::Color color;
    std::vector<Glyph> glyphs;
};

// Draws the line's glyphs with their baseline origin at position, in a user space whose y runs
// up (the glyphs stand upright there), source over whatever the context's blend mode. A line
// without face or glyphs, a size not positive and finite, or a non-finite position draws
// nothing.
void drawLine(const Line& line, graphics::BitmapContext& context, graphics::Point position);

}  // namespace pemlark::text
