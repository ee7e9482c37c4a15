/*
 * Turns one text in one font into line lengths and positioned glyphs. The constructor decodes the
 * text to UTF-16, shapes it whole and records an advance per cluster and the break opportunities;
 * suggestLineBreak then only sums those advances. createLine shapes its range again, so its glyphs
 * and tab stops belong to that line alone. Cluster values index the whole text throughout, which
 * is what ties glyphs back to code units. HarfBuzz fonts are shared by the process behind a mutex,
 * while each thread has its own break iterator.
 */
#include "platform/text/Typesetter.hpp"

#include "platform/text/PlatformFont.hpp"

#include <hb.h>
#include <unicode/ubrk.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace pemlark::text {

namespace {

// The byte count is enough to reserve: no UTF-8 sequence yields more UTF-16 units than it has
// bytes.
std::u16string utf16Of(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = int32_t(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT moves i past the sequence and gives a negative value for an ill-formed one.
        U8_NEXT(s, i, length, c);
        if (c < 0) c = 0xFFFD;
        if (c <= 0xFFFF) {
            out.push_back(char16_t(c));
        } else {
            // Four bytes become two units here: U+1F600 is stored as D83D DE00.
            out.push_back(char16_t(U16_LEAD(c)));
            out.push_back(char16_t(U16_TRAIL(c)));
        }
    }
    return out;
}

// A face whose file has no OpenType tables (a Type 1 font) gives HarfBuzz no character map: its
// glyphs and advances come from FreeType instead, through the face. data is the FontFace.
hb_bool_t freeTypeNominalGlyph(hb_font_t*, void* data, hb_codepoint_t unicode, hb_codepoint_t* glyph, void*) {
    *glyph = static_cast<const FontFace*>(data)->glyphIndex(char32_t(unicode));
    // Glyph 0 is the missing glyph, so it is reported to HarfBuzz as not found.
    return *glyph != 0;
}

// Asking at a size of unitsPerEm gives the advance in font units, the scale shapingFontOf sets on
// the font.
hb_position_t freeTypeAdvance(hb_font_t*, void* data, hb_codepoint_t glyph, void*) {
    const auto* face = static_cast<const FontFace*>(data);
    return hb_position_t(std::lround(face->advance(glyph, face->metrics().unitsPerEm)));
}

hb_font_funcs_t* freeTypeFontFuncs() {
    static hb_font_funcs_t* funcs = [] {
        hb_font_funcs_t* f = hb_font_funcs_create();
        hb_font_funcs_set_nominal_glyph_func(f, &freeTypeNominalGlyph, nullptr, nullptr);
        hb_font_funcs_set_glyph_h_advance_func(f, &freeTypeAdvance, nullptr, nullptr);
        hb_font_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

// HarfBuzz faces of the font files, shared by every typesetter of the process; each keeps the
// face it was made from, which a face without OpenType tables reads its glyphs through.
hb_font_t* shapingFontOf(const std::shared_ptr<const FontFace>& face) {
    // The font's callbacks hold a bare pointer to the FontFace; face owns it for them and stays
    // null when HarfBuzz reads the tables itself.
    struct Shaping {
        hb_font_t* font = nullptr;
        std::shared_ptr<const FontFace> face;
    };
    static std::mutex mutex;
    // Entries are never erased or destroyed, so a returned font stays valid after the lock is
    // released.
    static auto* fonts = new std::map<std::pair<std::string, int64_t>, Shaping>;
    std::lock_guard lock(mutex);
    // The key has no point size: one font serves every size of a face. A new entry has a null
    // font, which marks the first use.
    Shaping& shaping = (*fonts)[{face->file().string(), face->faceIndex()}];
    if (!shaping.font) {
        hb_blob_t* blob = hb_blob_create_from_file(face->file().c_str());
        hb_face_t* hbFace = hb_face_create(blob, unsigned(face->faceIndex()));
        // The face holds its own reference to the blob, as the font below does to the face, so the
        // local ones can go.
        hb_blob_destroy(blob);
        const bool outlineTables = hb_face_get_glyph_count(hbFace) > 0;
        shaping.font = hb_font_create(hbFace);
        hb_face_destroy(hbFace);
        int upem = int(hb_face_get_upem(hb_font_get_face(shaping.font)));
        if (!outlineTables) {
            shaping.face = face;
            hb_font_set_funcs(shaping.font, freeTypeFontFuncs(), const_cast<FontFace*>(face.get()), nullptr);
            upem = int(face->metrics().unitsPerEm);
        }
        // Positions come out in font units, and callers multiply by pointSize / unitsPerEm: an
        // advance of 500 in a 1000 unit face at 12 points is 6 points.
        hb_font_set_scale(shaping.font, upem, upem);
        // Once immutable, the font can be shaped with from several threads at once without the
        // mutex, so all setup must come before this.
        hb_font_make_immutable(shaping.font);
    }
    return shaping.font;
}

// infos and positions run in parallel, one entry per glyph in visual order, copied out because the
// buffer dies with shape.
struct Shaped {
    std::vector<hb_glyph_info_t> infos;
    std::vector<hb_glyph_position_t> positions;
    bool rightToLeft = false;
};

// HarfBuzz gets the whole text with the range marked in it: characters around the range act as
// context, for joining scripts say, and clusters count from the start of the text, not of the
// range.
Shaped shape(const std::shared_ptr<const FontFace>& face, const std::u16string& text, int64_t from, int64_t length) {
    Shaped result;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), unsigned(from),
                        int(length));
    // Script and direction are guessed once for the buffer, so a range of mixed directions is
    // shaped in a single one.
    hb_buffer_guess_segment_properties(buffer);
    result.rightToLeft = hb_buffer_get_direction(buffer) == HB_DIRECTION_RTL;
    hb_shape(shapingFontOf(face), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    result.infos.assign(infos, infos + count);
    result.positions.assign(positions, positions + count);
    hb_buffer_destroy(buffer);
    return result;
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// One line break iterator per thread: opening one loads the break rules, which costs more than
// breaking a label's text.
UBreakIterator* threadLineBreaks() {
    // A failed open leaves this null and is tried again at the next call; the constructor then has
    // the end of the text as its only break.
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator;
    if (!iterator) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(ubrk_open(UBRK_LINE, "en", nullptr, 0, &status));
        if (U_FAILURE(status)) iterator.reset();
    }
    return iterator.get();
}

// A tab draws nothing and moves to the next stop, every TAB_INTERVAL points from the line's start.
constexpr double TAB_INTERVAL = 28;
// The result is above zero even on a stop: x 0 gives 28, x 28 gives 28 and x 30 gives 26.
double advanceToNextTabStop(double x) { return (std::floor(x / TAB_INTERVAL) + 1) * TAB_INTERVAL - x; }

bool isTrailingSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000 || Typesetter::isLineSeparator(c); }

}  // namespace

bool Typesetter::isLineSeparator(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

Typesetter::Typesetter(const std::string& text, std::shared_ptr<const PlatformFont> font, double tracking)
    : mText(utf16Of(text)), mFont(std::move(font)), mTracking(std::isfinite(tracking) ? tracking : 0) {
    const auto n = int64_t(mText.size());
    mAdvances.assign(size_t(n), 0);
    mClusterOf.resize(size_t(n));
    // Without a font each code unit stays its own cluster and all advances stay 0.
    for (int64_t i = 0; i < n; ++i) mClusterOf[size_t(i)] = i;
    if (n == 0) return;
    if (mFont) {
        const double scale = mFont->pointSize() / mFont->face()->metrics().unitsPerEm;
        const Shaped shaped = shape(mFont->face(), mText, 0, n);
        std::vector<bool> starts(size_t(n), false);
        for (size_t g = 0; g < shaped.infos.size(); ++g) {
            const auto cluster = int64_t(shaped.infos[g].cluster);
            if (cluster < 0 || cluster >= n) continue;
            // Several glyphs may share a cluster; their advances add up on its first code unit,
            // with tracking counted for each glyph.
            starts[size_t(cluster)] = true;
            // Where a tab stops depends on the line's start: line breaking counts a whole interval.
            if (mText[size_t(cluster)] == u'\t') mAdvances[size_t(cluster)] = TAB_INTERVAL;
            else if (!isLineSeparator(mText[size_t(cluster)]))
                mAdvances[size_t(cluster)] += shaped.positions[g].x_advance * scale + mTracking;
        }
        // Code units that start no cluster join the nearest start before them: an "ffi" ligature
        // at 0 gives 0, 0, 0. Walking the text rather than the glyphs makes this work for
        // right-to-left order too.
        int64_t current = 0;
        for (int64_t i = 0; i < n; ++i) {
            if (starts[size_t(i)]) current = i;
            mClusterOf[size_t(i)] = current;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    if (UBreakIterator* breaks = threadLineBreaks()) {
        ubrk_setText(breaks, reinterpret_cast<const UChar*>(mText.data()), int32_t(n), &status);
        if (U_SUCCESS(status))
            for (int32_t b = ubrk_following(breaks, 0); b != UBRK_DONE; b = ubrk_next(breaks)) {
                // The rule status tells a break required by a separator from a mere opportunity:
                // "ab cd\nef" breaks at 3, 6 and 8, and 6 is the hard one.
                const int32_t rule = ubrk_getRuleStatus(breaks);
                mBreaks.push_back(b);
                mHardBreaks.push_back(rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT);
            }
        // The iterator reads the text in place: it lets go of it before the text goes.
        status = U_ZERO_ERROR;
        ubrk_setText(breaks, nullptr, 0, &status);
    }
    // The last break must be the text's end, even when the iterator failed, since suggestLineBreak
    // relies on it. Both lists grow together because they share indices.
    if (mBreaks.empty() || mBreaks.back() != n) {
        mBreaks.push_back(n);
        mHardBreaks.push_back(false);
    }
}

Typesetter::~Typesetter() = default;

double Typesetter::width(int64_t from, int64_t to) const {
    double w = 0;
    for (int64_t i = from; i < to; ++i) w += mAdvances[size_t(i)];
    return w;
}

// With advances of 10, "ab cd" has breaks at 3 and 5. For width 25 the first needs 20 without its
// space and fits, the second needs 50, so the result is 3.
int64_t Typesetter::suggestLineBreak(int64_t start, double width) const {
    const auto n = int64_t(mText.size());
    if (start < 0 || start >= n) return 0;
    // Strictly after start, so a line takes at least one code unit and a caller's loop moves on.
    auto it = std::upper_bound(mBreaks.begin(), mBreaks.end(), start);
    int64_t best = -1;
    for (; it != mBreaks.end(); ++it) {
        const int64_t b = *it;
        int64_t inked = b;
        while (inked > start && isTrailingSpace(mText[size_t(inked - 1)])) --inked;
        if (this->width(start, inked) > width) break;
        best = b;
        // Text after a separator belongs to the next line, however much room is left.
        if (mHardBreaks[size_t(it - mBreaks.begin())]) break;
    }
    if (best < 0) best = it != mBreaks.end() ? *it : n;  // one word wider than the line
    return best - start;
}

std::shared_ptr<const TypesetLine> Typesetter::createLine(StringRange range, graphics::Color color) const {
    const auto n = int64_t(mText.size());
    // The location is clamped first because the room left for the length depends on it.
    range.location = std::clamp<int64_t>(range.location, 0, n);
    range.length = std::clamp<int64_t>(range.length, 0, n - range.location);
    auto line = std::make_shared<TypesetLine>();
    line->mRange = range;
    const double ascent = mFont ? mFont->ascender() : 0, descent = mFont ? -mFont->descender() : 0;
    const double leading = mFont ? mFont->leading() : 0;
    std::vector<double> advances(size_t(range.length), 0);
    bool rightToLeft = false;
    if (mFont && range.length > 0) {
        const double scale = mFont->pointSize() / mFont->face()->metrics().unitsPerEm;
        const Shaped shaped = shape(mFont->face(), mText, range.location, range.length);
        rightToLeft = shaped.rightToLeft;
        line->mGlyphs.face = mFont->face();
        line->mGlyphs.size = mFont->pointSize();
        line->mGlyphs.color = color;
        double x = 0;
        for (size_t g = 0; g < shaped.infos.size(); ++g) {
            const auto cluster = int64_t(shaped.infos[g].cluster);
            const bool separator = cluster >= 0 && cluster < n && isLineSeparator(mText[size_t(cluster)]);
            if (separator) continue;
            if (cluster >= 0 && cluster < n && mText[size_t(cluster)] == u'\t') {
                // The real stop counts here, unlike the constructor's flat 28: after 10 points of
                // text a tab advances 18.
                const double advance = advanceToNextTabStop(x);
                x += advance;
                if (cluster >= range.location && cluster < range.end()) advances[size_t(cluster - range.location)] += advance;
                continue;
            }
            const hb_glyph_position_t& p = shaped.positions[g];
            // Offsets shift this glyph only; the pen moves by the advance alone.
            line->mGlyphs.glyphs.push_back({shaped.infos[g].codepoint, {x + p.x_offset * scale, p.y_offset * scale}});
            const double advance = p.x_advance * scale + mTracking;
            x += advance;
            if (cluster >= range.location && cluster < range.end()) advances[size_t(cluster - range.location)] += advance;
        }
    }
    double total = 0;
    for (double a : advances) total += a;
    line->mCarets.resize(size_t(range.length) + 1);
    double before = 0;
    for (int64_t i = 0; i <= range.length; ++i) {
        const int64_t index = range.location + i;
        const bool clusterStart = i == range.length || mClusterOf[size_t(index)] == index;
        // Right-to-left carets run down from the line's width: advances 10 and 20 give 30, 20, 0.
        if (clusterStart) line->mCarets[size_t(i)] = rightToLeft ? total - before : before;
        else line->mCarets[size_t(i)] = line->mCarets[size_t(i - 1)];
        if (i < range.length) before += advances[size_t(i)];
    }
    line->mBounds = {{0, -descent}, {total, ascent + descent + leading}};
    line->mRuns.push_back({range, rightToLeft});
    return line;
}

// Scans every caret; on a tie the lower index wins, so with carets 0 and 10 an x of 5 gives the
// first.
int64_t TypesetLine::stringIndexForPosition(double x) const {
    int64_t best = mRange.location;
    double bestDistance = INFINITY;
    for (int64_t i = 0; i <= mRange.length; ++i) {
        if (i > 0 && i < mRange.length && mCarets[size_t(i)] == mCarets[size_t(i - 1)]) continue;  // inside a cluster
        const double distance = std::abs(mCarets[size_t(i)] - x);
        if (distance < bestDistance) best = mRange.location + i, bestDistance = distance;
    }
    return best;
}

std::pair<double, double> TypesetLine::offsetForStringIndex(int64_t index) const {
    const int64_t i = std::clamp<int64_t>(index - mRange.location, 0, mRange.length);
    const double x = mCarets[size_t(i)];
    // Lines from createLine have no secondary carets and repeat the primary; those from make carry
    // both.
    return {x, mSecondaryCarets.empty() ? x : mSecondaryCarets[size_t(i)]};
}

std::shared_ptr<const TypesetLine> TypesetLine::make(StringRange range, std::vector<TypesetRun> runs,
                                                     graphics::Rect bounds,
                                                     const std::vector<std::pair<double, double>>& carets) {
    auto line = std::make_shared<TypesetLine>();
    line->mRange = range;
    line->mRuns = std::move(runs);
    line->mBounds = bounds;
    const auto n = size_t(std::max<int64_t>(range.length, 0)) + 1;
    line->mCarets.assign(n, 0);
    line->mSecondaryCarets.assign(n, 0);
    // Indices without a pair keep caret 0, and surplus pairs are ignored.
    for (size_t i = 0; i < n && i < carets.size(); ++i) {
        line->mCarets[i] = carets[i].first;
        line->mSecondaryCarets[i] = carets[i].second;
    }
    return line;
}

}  // namespace pemlark::text
