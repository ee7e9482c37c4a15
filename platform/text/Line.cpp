/*
 * Opens font files as FreeType faces wrapped in Cairo faces, answers glyph and advance queries
 * from them, and draws placed glyphs. FontFace::open reads the design metrics first, then ties the
 * FreeType face to the Cairo face, whose release closes it through closeFace. Queries build a
 * short-lived unhinted scaled font and use Cairo's own face lock, while opening and closing take
 * the process-wide FreeType mutex.
 */
#include "platform/text/Line.hpp"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <mutex>

namespace pemlark::text {

namespace {

// One FreeType library for the process; opening and closing faces go through its lock.
struct FreeType {
    std::mutex mutex;
    FT_Library library = nullptr;
};

// Never destroyed, so a face released while the process exits still finds the mutex. A failed
// start leaves library null, which open() reports.
FreeType& freeType() {
    static FreeType* shared = [] {
        auto* f = new FreeType;
        if (FT_Init_FreeType(&f->library) != 0) f->library = nullptr;
        return f;
    }();
    return *shared;
}

const cairo_user_data_key_t FT_FACE_KEY{};

// Cairo runs this when the last reference to the font face goes. The mutex is not recursive, so
// this must not be reached with it held.
void closeFace(void* face) {
    std::lock_guard lock(freeType().mutex);
    FT_Done_Face(static_cast<FT_Face>(face));
}

}  // namespace

FontFace::Metrics FontFace::metricsOf(FT_FaceRec_* face) {
    Metrics m;
    if (face->units_per_EM > 0) m.unitsPerEm = face->units_per_EM;
    m.ascender = face->ascender;
    m.descender = face->descender;
    // The descender is negative, so adding it subtracts its depth: height 1200, ascender 900 and
    // descender -200 leave a gap of 100. A negative result becomes 0.
    m.lineGap = std::max(0.0, double(face->height) - face->ascender + face->descender);
    m.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks an absent OS/2 table with version 0xFFFF; the bold style flag then decides
    // the weight. A weight class outside 1 to 1000 leaves the default 400.
    if (os2 && os2->version != 0xFFFF) {
        if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) m.weightClass = os2->usWeightClass;
        if (os2->version >= 2 && os2->sCapHeight > 0) m.capHeight = os2->sCapHeight;
    } else if (face->style_flags & FT_STYLE_FLAG_BOLD) {
        m.weightClass = 700;
    }
    if (m.capHeight <= 0) {
        // The height of the capital H's outline.
        const FT_UInt h = FT_Get_Char_Index(face, 'H');
        // Unscaled loading keeps the bearing in font units, like the other metrics. Without an H
        // the cap height stays 0.
        if (h != 0 && FT_Load_Glyph(face, h, FT_LOAD_NO_SCALE) == 0)
            m.capHeight = double(face->glyph->metrics.horiBearingY);
    }
    return m;
}

Result<std::shared_ptr<const FontFace>> FontFace::open(const std::filesystem::path& file, int64_t faceIndex) {
    FreeType& ft = freeType();
    FT_Face face = nullptr;
    {
        std::lock_guard lock(ft.mutex);
        if (!ft.library) return Error::unsupported("font: FreeType could not start");
        // FreeType takes a negative index as a query about the file, not as a face, so it is
        // refused first.
        if (faceIndex < 0 || FT_New_Face(ft.library, file.c_str(), FT_Long(faceIndex), &face) != 0)
            return Error::invalid("font: no face " + std::to_string(faceIndex) + " in " + file.string());
    }
    const Metrics metrics = metricsOf(face);
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(cairoFace, &FT_FACE_KEY, face, &closeFace) != CAIRO_STATUS_SUCCESS) {
        // The closing callback is not attached on this path, so the face is closed by hand, after
        // the Cairo face that refers to it. The lock above has already been released.
        cairo_font_face_destroy(cairoFace);
        closeFace(face);
        return Error{ErrorCode::outOfMemory, "font: no memory for the face of " + file.string()};
    }
    return std::shared_ptr<const FontFace>(new FontFace(cairoFace, metrics, file, faceIndex));
}

// Gives up one reference; Cairo may hold others, and the FreeType face closes with the last.
FontFace::~FontFace() { cairo_font_face_destroy(mFace); }

namespace {

// The face at the size, unhinted, through Cairo: Cairo serialises every use of its FreeType face,
// also by lines drawn in parallel.
cairo_scaled_font_t* unhintedScaledFont(cairo_font_face_t* face, double size) {
    cairo_matrix_t fontMatrix, ctm;
    cairo_matrix_init_scale(&fontMatrix, size, size);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &fontMatrix, &ctm, options);
    cairo_font_options_destroy(options);
    return font;
}

}  // namespace

uint32_t FontFace::glyphIndex(char32_t codePoint) const {
    cairo_scaled_font_t* font = unhintedScaledFont(mFace, 1);
    uint32_t glyph = 0;
    if (FT_Face face = cairo_ft_scaled_font_lock_face(font)) {
        glyph = FT_Get_Char_Index(face, FT_ULong(codePoint));
        cairo_ft_scaled_font_unlock_face(font);
    }
    cairo_scaled_font_destroy(font);
    return glyph;
}

double FontFace::advance(uint32_t glyph, double size) const {
    if (!std::isfinite(size) || size <= 0) return 0;
    cairo_scaled_font_t* font = unhintedScaledFont(mFace, size);
    bool known = false;
    if (FT_Face face = cairo_ft_scaled_font_lock_face(font)) {
        known = glyph < uint32_t(face->num_glyphs);
        cairo_ft_scaled_font_unlock_face(font);
    }
    double advance = 0;
    // Indexes run from 0 to num_glyphs - 1. The face is unlocked before the extents are asked for,
    // since Cairo locks it itself for those.
    if (known) {
        const cairo_glyph_t g{glyph, 0, 0};
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(font, &g, 1, &extents);
        // Under the identity matrix the advance is in the unit of size: 600 of 1000 font units at
        // size 20 give 12.
        if (cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS) advance = extents.x_advance;
    }
    cairo_scaled_font_destroy(font);
    return advance;
}

void drawLine(const Line& line, graphics::BitmapContext& context, graphics::Point position) {
    if (!line.face || line.glyphs.empty() || !std::isfinite(line.size) || line.size <= 0 ||
        !std::isfinite(position.x) || !std::isfinite(position.y))
        return;
    cairo_t* cairo = context.nativeHandle();
    if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) return;

    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(line.glyphs.size());
    for (const Glyph& g : line.glyphs) {
        const double x = position.x + g.position.x, y = position.y + g.position.y;
        // A glyph at a non-finite place is dropped alone; the rest of the line is still drawn.
        if (std::isfinite(x) && std::isfinite(y)) glyphs.push_back({g.index, x, y});
    }
    // The matching restore gives the caller back its font, source colour and operator.
    cairo_save(cairo);
    cairo_set_font_face(cairo, line.face->nativeHandle());
    // Font space has y down; flipping it stands the glyphs upright in this y-up user space.
    cairo_matrix_t fontMatrix;
    cairo_matrix_init(&fontMatrix, line.size, 0, 0, -line.size, 0, 0);
    cairo_set_font_matrix(cairo, &fontMatrix);
    // Outlines as designed, at their exact positions.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cairo, options);
    cairo_font_options_destroy(options);
    const graphics::Color& c = line.color;
    cairo_set_source_rgba(cairo, c.red, c.green, c.blue, c.alpha);
    cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
    cairo_show_glyphs(cairo, glyphs.data(), int(glyphs.size()));
    cairo_restore(cairo);
}

}  // namespace pemlark::text
