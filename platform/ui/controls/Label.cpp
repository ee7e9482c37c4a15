/*
 * Breaks, truncates, measures and draws the text of a label. Setters store a value and ask for a
 * redraw, a new intrinsic size or both; the work is done later, in sizeThatFits for layout and in
 * layoutText for drawing. Both break lines with breakLines, but only layoutText shrinks the font,
 * limits lines to the height and adds ellipses. Typeset lines and measured sizes are kept per
 * thread under all the values they were made from, so a changed property misses the old entry and
 * nothing has to be cleared.
 */
#include "platform/ui/controls/Label.hpp"

#include "platform/text/PlatformFont.hpp"
#include "platform/text/Typesetter.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui {
namespace {

constexpr const char* ELLIPSIS = "\u2026";

// Writes one to four bytes by the size of the code point: U+2026 takes the third branch and
// becomes E2 80 A6. Surrogates are not checked for here; utf8 replaces unpaired ones before
// calling.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// UTF-16 code units [from, to) as UTF-8 (unpaired surrogates as U+FFFD).
std::string utf8(const std::u16string& s, int64_t from, int64_t to) {
    std::string out;
    for (int64_t i = from; i < to; ++i) {
        char32_t c = s[size_t(i)];
        // The low half must lie inside the range too, so a pair cut by the range's end becomes
        // U+FFFD. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < to && s[size_t(i + 1)] >= 0xDC00 && s[size_t(i + 1)] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[size_t(i + 1)] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

bool isSpace(char16_t c) { return c == ' ' || c == '\t' || text::Typesetter::isLineSeparator(c); }

// Texts typeset whole on one line, the last of them kept for every label of the thread: a screen
// drawn or opened again sets the same texts in the same fonts, and a label measures, lays out and
// draws the same line.
constexpr size_t KEPT_LINES = 256;

// The last KEPT_LINES items kept, the oldest replaced first.
template <class T>
struct KeptRing {
    std::vector<T> items;
    // Stays 0 while the ring fills, so the first item replaced is the first one kept; after that
    // it marks the oldest item.
    size_t next = 0;
    void keep(T item) {
        if (items.size() < KEPT_LINES) {
            items.push_back(std::move(item));
        } else {
            items[next] = std::move(item);
            next = (next + 1) % KEPT_LINES;
        }
    }
};

// A font is its face at its size: screens make their fonts anew, of the same faces.
bool sameFont(const std::shared_ptr<const text::PlatformFont>& a, const std::shared_ptr<const text::PlatformFont>& b) {
    // Two null fonts are the same, and a null one never equals a set one.
    return a == b || (a && b && a->face() == b->face() && a->pointSize() == b->pointSize());
}

// Returns the kept line for the same text, font, kern and colour, or typesets and keeps a new one.
// The colour is part of the key because the line is created with it: measuring uses the default
// black, so text drawn in another colour takes a second entry.
std::shared_ptr<const text::TypesetLine> typesetWhole(const std::string& s, const std::shared_ptr<const text::PlatformFont>& font,
                                                      double kern, graphics::Color color = {0, 0, 0, 1}) {
    struct Kept {
        std::string text;
        std::shared_ptr<const text::PlatformFont> font;
        double kern;
        graphics::Color color;
        std::shared_ptr<const text::TypesetLine> line;
    };
    thread_local KeptRing<Kept> kept;
    // A linear search over at most KEPT_LINES entries; the cheap number comparisons come before
    // the strings.
    for (const Kept& k : kept.items)
        if (k.kern == kern && k.color == color && k.text == s && sameFont(k.font, font)) return k.line;
    const text::Typesetter t(s, font, kern);
    auto line = t.createLine({0, t.length()}, color);
    kept.keep({s, font, kern, color, line});
    return line;
}

// The width of a piece of text in the font.
double widthOf(const std::string& s, const std::shared_ptr<const text::PlatformFont>& font, double kern) {
    if (s.empty()) return 0;
    return typesetWhole(s, font, kern)->bounds().width();
}

// Moves an index off the second half of a surrogate pair.
int64_t clusterStart(const std::u16string& s, int64_t i) {
    // An index at either end of the string is returned as it is, so callers may pass 0 or the
    // length.
    if (i > 0 && i < int64_t(s.size()) && s[size_t(i)] >= 0xDC00 && s[size_t(i)] < 0xE000) return i - 1;
    return i;
}

struct Broken {
    std::vector<std::pair<int64_t, int64_t>> ranges;  // without trailing white space
    bool more = false;  // text left after the last line
};

// Lines of the text within the width, at most maxLines (0: no limit).
Broken breakLines(const text::Typesetter& t, double width, int64_t maxLines, LineBreakMode mode, bool singleLine) {
    Broken out;
    const std::u16string& s = t.utf16();
    const int64_t n = t.length();
    // As many code units from start as fit, at least one, ending on a cluster.
    const auto charsThatFit = [&](int64_t start) {
        // Grows the range one code unit at a time and typesets it again from start, until it is
        // too wide or its last unit is a line separator. The separator is thus taken into the
        // line, and trimmed from it later.
        int64_t end = start + 1;
        while (end < n && !text::Typesetter::isLineSeparator(s[size_t(end - 1)])) {
            const int64_t next = std::min(n, end + 1);
            if (t.createLine({start, next - start})->bounds().width() > width) break;
            end = next;
        }
        // Backing off to start would give an empty line and keep the caller's loop from advancing,
        // so end is used then.
        return clusterStart(s, end) > start ? clusterStart(s, end) : end;
    };
    int64_t start = 0;
    while (start < n) {
        // Tested only while text remains, so a text that ends exactly on the last allowed line
        // does not set more.
        if (maxLines > 0 && int64_t(out.ranges.size()) == maxLines) {
            out.more = true;
            break;
        }
        int64_t end;
        if (singleLine) {
            // One line: the text up to its first line separator.
            end = start;
            while (end < n && !text::Typesetter::isLineSeparator(s[size_t(end)])) ++end;
        } else if (mode == LineBreakMode::byCharWrapping) {
            end = charsThatFit(start);
        } else {
            // At least one code unit is taken even if no break is suggested, or the loop would not
            // end.
            end = start + std::max<int64_t>(1, t.suggestLineBreak(start, width));
            // A word wider than the line (a long path or id) is broken where the line ends, unless
            // the label clips.
            if (mode != LineBreakMode::byClipping) {
                // Trailing white space is left out of the measure, so a word that fits is not
                // broken because of the space after it.
                int64_t inked = std::min(end, n);
                while (inked > start && isSpace(s[size_t(inked - 1)])) --inked;
                if (t.createLine({start, inked - start})->bounds().width() > width) end = charsThatFit(start);
            }
        }
        end = std::min(end, n);
        int64_t trimmed = end;
        while (trimmed > start && isSpace(s[size_t(trimmed - 1)])) --trimmed;
        // The range kept is the trimmed one, but the next line starts at the untrimmed end, so the
        // white space at the break belongs to neither line.
        out.ranges.emplace_back(start, trimmed);
        start = end;
        if (singleLine) {
            // Here end stopped on the separator: "ab\ncd" gives the range 0 to 2, and start = 2 is
            // below 5, so more is set.
            if (start < n) out.more = true;
            break;
        }
    }
    return out;
}

// The text of a line truncated with an ellipsis to fit the width (the head, the middle or the
// tail given up); all of it when it fits, the ellipsis alone when nothing does.
std::string truncated(const std::u16string& s, int64_t from, int64_t to, bool more, double width, LineBreakMode mode,
                      const std::shared_ptr<const text::PlatformFont>& font, double kern) {
    const std::string whole = utf8(s, from, to);
    if (!more && widthOf(whole, font, kern) <= width) return whole;
    const int64_t length = to - from;
    // Builds the text with about keep code units left; cuts are moved off the middle of surrogate
    // pairs, which can shift the count by one.
    const auto candidate = [&](int64_t keep) {
        switch (mode) {
        case LineBreakMode::byTruncatingHead: {
            const int64_t b = clusterStart(s, to - keep);
            return std::string(ELLIPSIS) + utf8(s, b, to);
        }
        case LineBreakMode::byTruncatingMiddle: {
            // An odd count favours the head: keep = 5 leaves 3 units before the ellipsis and 2
            // after it.
            const int64_t head = clusterStart(s, from + (keep + 1) / 2), tail = clusterStart(s, to - keep / 2);
            std::string h = utf8(s, from, head);
            while (!h.empty() && h.back() == ' ') h.pop_back();
            return h + ELLIPSIS + utf8(s, tail, to);
        }
        default: {
            // Tail truncation, also used for the wrapping and clipping modes. Spaces before the
            // cut are dropped so that the ellipsis follows the last word directly.
            int64_t e = clusterStart(s, from + keep);
            while (e > from && isSpace(s[size_t(e - 1)])) --e;
            return utf8(s, from, e) + ELLIPSIS;
        }
        }
    };
    // The most code units kept that fit.
    int64_t lo = 0, hi = more ? length : length - 1;
    while (lo < hi) {
        // Rounded up so that the search ends: with lo = 3 and hi = 4, rounding down would give 3
        // and lo = mid would change nothing. Widths are taken to grow with keep. Each probe goes
        // through typesetWhole and so takes a place in the thread's ring if it is new.
        const int64_t mid = (lo + hi + 1) / 2;
        if (widthOf(candidate(mid), font, kern) <= width) lo = mid;
        else hi = mid - 1;
    }
    // With lo = 0 this is the ellipsis alone, which is returned without checking that it fits.
    return candidate(lo);
}

}  // namespace

std::string truncatedLine(const std::u16string& text, double width, LineBreakMode mode,
                          const std::shared_ptr<const text::PlatformFont>& font, double kern) {
    // The text is taken as one line from end to end; line separators in it are not looked for.
    return truncated(text, 0, int64_t(text.size()), false, width, mode, font, kern);
}

std::shared_ptr<const text::PlatformFont> Label::defaultFont() {
    // Made once on first use and shared, so labels without a font of their own compare equal by
    // pointer in sameFont.
    static const std::shared_ptr<const text::PlatformFont> font = text::PlatformFont::systemFont(17);
    return font;
}

Label::Label(graphics::Rect frame) : View(frame) {
    // The layout depends on the bounds, so the text has to be drawn anew when they change, not
    // stretched.
    setContentMode(ContentMode::redraw);
    setUserInteractionEnabled(false);
}

Label::~Label() = default;

// For changes that affect both the drawing and the measured size. Setters that touch only one of
// them, such as those for colour or alignment, make the single call themselves.
void Label::changed() {
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void Label::setText(std::string text) {
    // The same string still counts as a change while attributed text is set, as its font, colour
    // and kern have to go.
    if (text == mText && !mAttributed) return;
    mText = std::move(text);
    mAttributed.reset();
    changed();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
    if (text == mAttributed) return;
    mAttributed = std::move(text);
    // Keeps text() in step. Clearing the attributed text leaves mText alone, so the label goes on
    // showing the same characters in its own font and colour.
    if (mAttributed) mText = mAttributed->string;
    changed();
}

void Label::setFont(std::shared_ptr<const text::PlatformFont> font) {
    mFont = std::move(font);
    changed();
}

void Label::setTextColor(Color color) {
    if (color == mTextColor) return;
    mTextColor = std::move(color);
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    if (alignment == mTextAlignment) return;
    mTextAlignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int64_t lines) {
    lines = std::max<int64_t>(0, lines);
    if (lines == mNumberOfLines) return;
    mNumberOfLines = lines;
    changed();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    if (mode == mLineBreakMode) return;
    mLineBreakMode = mode;
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    if (adjusts == mAdjustsFontSize) return;
    mAdjustsFontSize = adjusts;
    // sizeThatFits measures with the unshrunk font, so the intrinsic size does not depend on this
    // or on the minimum scale.
    setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor) {
    // NaN would pass through clamp and never equal the stored value, so values that are not finite
    // become 0, which turns shrinking off.
    factor = std::isfinite(factor) ? std::clamp(factor, 0.0, 1.0) : 0;
    if (factor == mMinimumScaleFactor) return;
    mMinimumScaleFactor = factor;
    setNeedsDisplay();
}

void Label::setPreferredMaxLayoutWidth(double width) {
    width = std::isfinite(width) ? std::max(0.0, width) : 0;
    if (width == mPreferredMaxLayoutWidth) return;
    mPreferredMaxLayoutWidth = width;
    // Drawing wraps at the bounds, not at this width, so no redraw is needed.
    invalidateIntrinsicContentSize();
}

void Label::setEnabled(bool enabled) {
    if (enabled == mEnabled) return;
    mEnabled = enabled;
    setNeedsDisplay();
}

// The font of the attributed text wins over the label's own, and the default comes last.
std::shared_ptr<const text::PlatformFont> Label::effectiveFont() const {
    if (mAttributed && mAttributed->font) return mAttributed->font;
    return mFont ? mFont : defaultFont();
}

Label::TextLayout Label::layoutText(std::optional<graphics::Rect> in) const {
    TextLayout out;
    const graphics::Rect r = in.value_or(bounds());
    auto font = effectiveFont();
    const std::string& string = displayedString();
    if (!font || string.empty()) return out;
    const bool single = mNumberOfLines == 1;
    const bool wraps = !single;
    const auto lineHeightOf = [](const text::PlatformFont& f) { return f.ascender() - f.descender() + f.leading(); };
    // Lines the height holds, at least one.
    const auto linesThatFit = [&](const text::PlatformFont& f) {
        const double lh = lineHeightOf(f);
        // The last line needs no leading below it, so the leading is added to the height before
        // dividing. With ascender 16, descender -4 and leading 2 a line is 22 high, and a height
        // of 42 holds (42 + 2) / 22 = 2 lines. The small addend keeps rounding from losing a line.
        const int64_t fit = lh > 0 ? std::max<int64_t>(1, int64_t(std::floor((r.height() + f.leading() + 1e-6) / lh))) : 1;
        return mNumberOfLines > 0 ? std::min(mNumberOfLines, fit) : fit;
    };

    // Shrinking: the largest font down to the minimum scale whose text fits untruncated.
    if (mAdjustsFontSize && mMinimumScaleFactor > 0 && mMinimumScaleFactor < 1) {
        const double size = font->pointSize();
        // The text fits when none is left over and no line is too wide. The line limit is worked
        // out anew for each font, as a smaller one gets more lines into the height.
        const auto fits = [&](const std::shared_ptr<const text::PlatformFont>& f) {
            const text::Typesetter t(string, f, kern());
            const Broken b = breakLines(t, r.width(), linesThatFit(*f), mLineBreakMode, single);
            if (b.more) return false;
            for (const auto& [from, to] : b.ranges)
                if (t.createLine({from, to - from})->bounds().width() > r.width() + 1e-9) return false;
            return true;
        };
        if (!fits(font)) {
            if (single) {
                // One line: straight to the scale that makes its width fit.
                const text::Typesetter t(string, font, kern());
                const Broken b = breakLines(t, r.width(), 1, mLineBreakMode, true);
                const double w = b.ranges.empty() ? 0 : t.createLine({b.ranges[0].first, b.ranges[0].second - b.ranges[0].first})->bounds().width();
                // Just under the width: a line measured at exactly the width would be cut.
                const double scale = w > 0 ? std::clamp((r.width() - 1e-6) / w, mMinimumScaleFactor, 1.0) : 1;
                font = font->withSize(size * scale);
            } else {
                double scale = 1;
                std::shared_ptr<const text::PlatformFont> f = font;
                // Goes down in steps of 0.05 and stops exactly at the minimum: for 0.88 the scales
                // are 0.95, 0.9 and 0.88. The last font is used even if the text still does not
                // fit. Each step breaks the whole text again.
                while (scale > mMinimumScaleFactor) {
                    scale = std::max(mMinimumScaleFactor, scale - 0.05);
                    f = font->withSize(size * scale);
                    if (fits(f)) break;
                }
                font = f;
            }
        }
    }

    const text::Typesetter t(string, font, kern());
    const int64_t maxLines = linesThatFit(*font);
    const Broken broken = breakLines(t, wraps ? r.width() : INFINITY, single ? 1 : maxLines, mLineBreakMode, single);
    const double lh = lineHeightOf(*font);
    out.fontSize = font->pointSize();
    out.lineHeight = lh;
    const size_t n = broken.ranges.size();
    // The lines without the leading under the last one, matching the line count above and the
    // height in sizeThatFits. Two lines of 22 with leading 2 make 42; in a height of 60 the block
    // starts 9 down, and with ascender 16 the baselines lie at 25 and 47.
    const double block = double(n) * lh - font->leading();
    const double top = r.minY() + (r.height() - block) / 2;
    const bool rtl = effectiveLayoutDirection() == UserInterfaceLayoutDirection::rightToLeft;
    TextAlignment alignment = mTextAlignment;
    if (alignment == TextAlignment::natural || alignment == TextAlignment::justified)
        alignment = rtl ? TextAlignment::right : TextAlignment::left;
    const bool truncates = mLineBreakMode == LineBreakMode::byTruncatingHead ||
                           mLineBreakMode == LineBreakMode::byTruncatingTail ||
                           mLineBreakMode == LineBreakMode::byTruncatingMiddle;
    for (size_t i = 0; i < n; ++i) {
        const auto [from, to] = broken.ranges[i];
        const bool last = i + 1 == n;
        LaidOutLine line;
        // Only the last line can get an ellipsis. In the wrapping and clipping modes leftover text
        // is dropped, and out.truncated stays false.
        if (last && truncates) {
            line.text = truncated(t.utf16(), from, to, broken.more, r.width(), mLineBreakMode, font, kern());
            out.truncated = broken.more || line.text != utf8(t.utf16(), from, to);
        } else {
            line.text = utf8(t.utf16(), from, to);
        }
        // Measured again from the final text, since an ellipsis changes the width the alignment
        // needs.
        line.width = widthOf(line.text, font, kern());
        line.x = alignment == TextAlignment::left     ? r.minX()
                 : alignment == TextAlignment::center ? r.minX() + (r.width() - line.width) / 2
                                                      : r.maxX() - line.width;
        line.baseline = top + double(i) * lh + font->ascender();
        out.lines.push_back(std::move(line));
    }
    return out;
}

// Several lines wrap at the preferred width, else at the current bounds, else not at all.
graphics::Size Label::intrinsicContentSize() const {
    const double width = mNumberOfLines == 1 ? INFINITY
                         : mPreferredMaxLayoutWidth > 0 ? mPreferredMaxLayoutWidth
                         : bounds().width() > 0   ? bounds().width()
                                                  : INFINITY;
    return sizeThatFits({width, INFINITY});
}

graphics::Size Label::sizeThatFits(graphics::Size size) const {
    auto font = effectiveFont();
    const std::string& string = displayedString();
    if (!font || string.empty()) return {0, 0};
    // A width of zero or less means no limit. The height asked for is ignored: only mNumberOfLines
    // limits the lines here.
    const double w = mNumberOfLines == 1 ? INFINITY : size.width > 0 ? size.width : INFINITY;
    const double k = contentScaleFactor();
    // Holds every input of the measurement; a new property that affects the size has to be added
    // here and to Measured, or stale sizes are returned.
    const auto same = [&](const Measured& m) {
        return m.width == w && m.scale == k && m.kern == kern() && m.lines == mNumberOfLines && m.mode == mLineBreakMode &&
               m.text == string && sameFont(m.font, font);
    };
    // Two slots per label, so a layout that asks for two widths in turn finds both.
    for (const Measured& m : mMeasured)
        if (same(m)) return m.size;
    // Measures of every label of the thread: the rows of a screen opened again measure the same.
    thread_local KeptRing<Measured> kept;
    for (const Measured& m : kept.items)
        if (same(m)) {
            // Copied into the label's own slots, so the next request skips the longer search
            // through the ring.
            mMeasured[mNextMeasured] = m;
            mNextMeasured ^= 1;
            return m.size;
        }
    const text::Typesetter t(string, font, kern());
    const Broken b = breakLines(t, w, mNumberOfLines, mLineBreakMode, mNumberOfLines == 1);
    double widest = 0;
    for (const auto& [from, to] : b.ranges) widest = std::max(widest, t.createLine({from, to - from})->bounds().width());
    const double lh = font->ascender() - font->descender() + font->leading();
    const double height = double(std::max<size_t>(1, b.ranges.size())) * lh - font->leading();
    // Whole pixels, up.
    const graphics::Size fits{std::ceil(widest * k - 1e-9) / k, std::ceil(height * k - 1e-9) / k};
    mMeasured[mNextMeasured] = {string, font, kern(), w, k, mNumberOfLines, mLineBreakMode, fits};
    // Has to come before the index flips, as it reads the slot just written.
    kept.keep(mMeasured[mNextMeasured]);
    mNextMeasured ^= 1;
    return fits;
}

void Label::draw(graphics::BitmapContext& context) {
    const TextLayout layout = layoutText();
    if (layout.lines.empty()) return;
    auto font = effectiveFont();
    // layoutText returns only the size of a shrunken font, so the font is made again here;
    // sameFont matches it by face and size. Lines are present only if effectiveFont was not null.
    if (layout.fontSize != font->pointSize()) font = font->withSize(layout.fontSize);
    const Color& color = mAttributed && mAttributed->foregroundColor ? *mAttributed->foregroundColor : mTextColor;
    // Resolved at each draw, and passed to typesetWhole as part of its key.
    graphics::Color resolved = resolvedColor(color);
    if (!mEnabled) resolved.alpha /= 3;
    context.saveGState();
    // The flip turns y over, so baselines are negated below: one at 25 is drawn at -25 and lands
    // 25 down. The saved state keeps the flip from later drawing.
    context.concatCTM({1, 0, 0, -1, 0, 0});  // lines draw upright in a y-up space
    for (const LaidOutLine& line : layout.lines)
        text::drawLine(typesetWhole(line.text, font, kern(), resolved)->glyphs(), context, {line.x, -line.baseline});
    context.restoreGState();
}

}  // namespace pemlark::ui
