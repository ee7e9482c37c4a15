// SVG parser: numbers, lengths and units, colours, transform lists, dash lists and matrices.
#include "engine/support/SvgParser+Private.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace pemlark::svg {

namespace {

// Nineteen nines still stay below the 64-bit limit of about 1.8e19, while a twentieth digit could
// overflow.
constexpr int MAX_SIGNIFICANT_DIGITS = 19;  // fits a 64-bit unsigned mantissa
// Exponent digits stop being added once the value reaches this, so "1e1234567" reads as exponent
// 123456. That is already far outside the range parseNumber calculates with, and the remaining
// digits are still consumed.
constexpr int64_t MAX_EXPONENT = 100000;

bool isHex(char c) {
    return isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that isHex accepted; whatever is neither a digit nor a lower-case letter is
// taken as 'A' to 'F'.
uint32_t hexValue(char c) {
    if (isdigit(c))
        return uint32_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return uint32_t(c - 'a' + 10);
    return uint32_t(c - 'A' + 10);
}

// The fallback of parseColor for any text it can't read.
const uint32_t GREY = rgb(128, 128, 128);

// 10^e; exact for the exponents of ordinary numbers.
double powerOfTen(int e) {
    // 1e22 is the largest power of ten that a double holds exactly. The index must not be
    // negative, so parseNumber passes the absolute exponent and divides for negative ones.
    static constexpr double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (e < int(sizeof(exact) / sizeof(exact[0])))
        return exact[e];
    // Beyond 1e308 this is infinity. A product with it is then clamped by parseNumber, and a
    // quotient becomes 0.
    return std::pow(10.0, double(e));
}

}  // namespace

// Reads an optional sign, digits, an optional fraction and an optional exponent (not when the
// 'e' starts the unit em or ex). The mantissa keeps 19 significant digits and the exponent is
// limited, so no text overflows; values beyond the float range are clamped to it.
const char* parseNumber(const char* s, double* value) {
    while (*s && isspace(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    // Digits are counted only once the mantissa is non-zero, so leading zeros don't use up
    // precision. "0.00012" gives mantissa 12, digits 2 and exponent -5.
    uint64_t mantissa = 0;
    int digits = 0;
    int64_t exponent = 0;
    for (; isdigit(*s); ++s) {
        if (digits < MAX_SIGNIFICANT_DIGITS) {
            mantissa = mantissa * 10 + uint64_t(*s - '0');
            if (mantissa > 0)
                ++digits;
        } else {
            // The digit is dropped, but the magnitude must still grow by ten for each one.
            ++exponent;
        }
    }
    if (*s == '.') {
        ++s;
        for (; isdigit(*s); ++s) {
            // Fraction digits past the limit can be dropped without touching the exponent, since
            // they only add precision.
            if (digits < MAX_SIGNIFICANT_DIGITS) {
                mantissa = mantissa * 10 + uint64_t(*s - '0');
                if (mantissa > 0)
                    ++digits;
                --exponent;
            }
        }
    }
    // For "2em" the 'e' must stay unread, because parseUnits looks at the text this function
    // returns. Reading s[1] stays inside the string, as *s is not the terminator here.
    if ((*s == 'e' || *s == 'E') && s[1] != 'm' && s[1] != 'x') {
        ++s;
        bool negativeExponent = false;
        if (*s == '+' || *s == '-') {
            negativeExponent = *s == '-';
            ++s;
        }
        int64_t e = 0;
        for (; isdigit(*s); ++s)
            if (e < MAX_EXPONENT)
                e = e * 10 + (*s - '0');
        exponent += negativeExponent ? -e : e;
    }
    double v = double(mantissa);
    // A zero mantissa skips the scaling, otherwise "0e999" would become the largest float instead
    // of 0. For "1.5e3" the mantissa is 15 and the exponent -1 + 3 = 2, which gives 1500.
    if (mantissa != 0 && exponent != 0) {
        // With 1 to 19 mantissa digits, exponents past 400 either way are certain to leave the
        // float range, so they are settled here and the casts to int below stay small.
        if (exponent > 400)
            v = HUGE_VAL;
        else if (exponent < -400)
            v = 0;
        else if (exponent > 0)
            v *= powerOfTen(int(exponent));
        else
            v /= powerOfTen(int(-exponent));
    }
    // The value has no sign yet, so only the upper limit matters. The negated comparison would
    // catch a NaN as well as infinity.
    if (!(v <= FLT_MAX))
        v = FLT_MAX;
    *value = negative ? -v : v;
    return s;
}

// Gives 0 for text without a number. Unlike the standard function of the same name it expects '.'
// whatever the locale, and its result is clamped to the float range.
double atof(const char* s) {
    double v = 0;
    parseNumber(s, &v);
    return v;
}

// Looks only at the first one or two characters, in lower case, and ignores what follows. Empty or
// unknown text means user units. The second character is read only when the first one matched, so
// the read never passes the terminator.
uint8_t parseUnits(const char* units) {
    if (units[0] == 'p' && units[1] == 'x')
        return UNITS_PX;
    if (units[0] == 'p' && units[1] == 't')
        return UNITS_PT;
    if (units[0] == 'p' && units[1] == 'c')
        return UNITS_PC;
    if (units[0] == 'm' && units[1] == 'm')
        return UNITS_MM;
    if (units[0] == 'c' && units[1] == 'm')
        return UNITS_CM;
    if (units[0] == 'i' && units[1] == 'n')
        return UNITS_IN;
    if (units[0] == '%')
        return UNITS_PERCENT;
    if (units[0] == 'e' && units[1] == 'm')
        return UNITS_EM;
    if (units[0] == 'e' && units[1] == 'x')
        return UNITS_EX;
    return UNITS_USER;
}

// The unit must directly follow the number: "1.5em" gives 1.5 and UNITS_EM, but "12 px" gives 12
// in user units because the space is not skipped.
NSVGcoordinate parseCoordinateRaw(const char* str) {
    double v = 0;
    const char* rest = parseNumber(str, &v);
    return {float(v), parseUnits(rest)};
}

// Absolute units go through inches and p->dpi: at 96 dpi, 12pt is 12 / 72 * 96 = 16 pixels.
// Percentages are a share of length added to orig, so 50% with orig 10 and length 200 is 110. Only
// em and ex depend on the current font size.
float convertToPixels(NSVGparseState* p, NSVGcoordinate c, float orig, float length) {
    NSVGstyleFrame* attr = getAttr(p);
    switch (c.units) {
    case UNITS_USER:
    case UNITS_PX: return c.value;
    case UNITS_PT: return c.value / 72.0f * p->dpi;
    case UNITS_PC: return c.value / 6.0f * p->dpi;
    case UNITS_MM: return c.value / 25.4f * p->dpi;
    case UNITS_CM: return c.value / 2.54f * p->dpi;
    case UNITS_IN: return c.value * p->dpi;
    case UNITS_EM: return c.value * attr->fontSize;
    case UNITS_EX: return c.value * attr->fontSize * 0.52f;
    case UNITS_PERCENT: return orig + c.value / 100.0f * length;
    default: return c.value;
    }
}

float parseCoordinate(NSVGparseState* p, const char* str, float orig, float length) {
    return convertToPixels(p, parseCoordinateRaw(str), orig, length);
}

namespace {

// "rgb(" followed by three unsigned integers, each but the last directly followed by ','.
bool parseRgbIntegers(const char* s, uint32_t* out) {
    for (int i = 0; i < 3; ++i) {
        while (*s && isspace(*s))
            ++s;
        bool negative = false;
        if (*s == '+' || *s == '-') {
            negative = *s == '-';
            ++s;
        }
        if (!isdigit(*s))
            return false;
        uint32_t v = 0;
        // Stops adding digits once the value exceeds 255, so a long number can't overflow:
        // "999999" stays at 999 and is then limited to 255.
        for (; isdigit(*s); ++s)
            v = v > 255 ? v : v * 10 + uint32_t(*s - '0');
        // A negative value wraps around as an unsigned number and so ends up at the limit.
        out[i] = std::min<uint32_t>(negative && v != 0 ? 255 : v, 255);
        if (i < 2) {
            if (*s != ',')
                return false;
            ++s;
        }
    }
    return true;
}

// Three percentages followed by ',', ',' and ')'.
bool parseRgbPercentages(const char* s, uint32_t* out) {
    const char separators[3] = {',', ',', ')'};
    for (int i = 0; i < 3; ++i) {
        while (*s && isspace(*s))
            ++s;
        if (*s == '+')
            ++s;
        // Rejects a minus sign, which parseNumber would otherwise accept; the conversion to
        // unsigned below needs a value that isn't negative.
        if (!isdigit(*s) && *s != '.')
            return false;
        double v = 0;
        s = parseNumber(s, &v);
        while (*s && isspace(*s))
            ++s;
        if (*s != '%')
            return false;
        ++s;
        while (*s && isspace(*s))
            ++s;
        if (*s != separators[i])
            return false;
        ++s;
        // 20% becomes 51 and 100% becomes 255. Larger percentages are cut to 255 before the
        // conversion to an integer.
        const float scaled = std::round(float(std::min(v, 1000.0)) * 2.55f);
        out[i] = uint32_t(std::min(scaled, 255.0f));
    }
    return true;
}

}  // namespace

uint32_t parseColor(const char* str) {
    while (*str == ' ')
        ++str;
    if (*str == '#') {
        const char* h = str + 1;
        int n = 0;
        // Stops at the first character that isn't a hex digit, so the terminator ends the count
        // too and h is never read past it.
        while (n < 6 && isHex(h[n]))
            ++n;
        if (n == 6)
            return rgb(hexValue(h[0]) * 16 + hexValue(h[1]), hexValue(h[2]) * 16 + hexValue(h[3]),
                       hexValue(h[4]) * 16 + hexValue(h[5]));
        // Three to five digits are read as the short form from the first three. Multiplying by 17
        // doubles a digit, as f becomes ff: "#f80" gives 255, 136, 0.
        if (n >= 3)
            return rgb(hexValue(h[0]) * 17, hexValue(h[1]) * 17, hexValue(h[2]) * 17);
        return GREY;
    }
    if (std::strncmp(str, "rgb(", 4) == 0) {
        uint32_t c[3] = {};
        // The integer form may fail after storing some components, for example at the '%' of
        // "10%". That does no harm, since the percentage form writes all three before it succeeds.
        if (parseRgbIntegers(str + 4, c) || parseRgbPercentages(str + 4, c))
            return rgb(c[0], c[1], c[2]);
        return GREY;
    }
    uint32_t named = GREY;
    if (parseColorName(str, &named))
        return named;
    return GREY;
}

// Transforms ---------------------------------------------------------------------------------

void xformIdentity(float* t) {
    // The layout used by all matrices here: x' = x*t[0] + y*t[2] + t[4] and y' = x*t[1] + y*t[3] +
    // t[5].
    t[0] = 1.0f; t[1] = 0.0f;
    t[2] = 0.0f; t[3] = 1.0f;
    t[4] = 0.0f; t[5] = 0.0f;
}

void xformSetTranslation(float* t, float tx, float ty) {
    xformIdentity(t);
    t[4] = tx;
    t[5] = ty;
}

void xformSetScale(float* t, float sx, float sy) {
    xformIdentity(t);
    t[0] = sx;
    t[3] = sy;
}

namespace {

// The angle is in radians; x shifts by y * tan(a).
void xformSetSkewX(float* t, float a) {
    xformIdentity(t);
    t[2] = std::tan(a);
}

void xformSetSkewY(float* t, float a) {
    xformIdentity(t);
    t[1] = std::tan(a);
}

// Takes radians and maps the point (1, 0) to (cos a, sin a), so a quarter turn moves it to (0, 1).
void xformSetRotation(float* t, float a) {
    const float cs = std::cos(a), sn = std::sin(a);
    t[0] = cs; t[1] = sn;
    t[2] = -sn; t[3] = cs;
    t[4] = 0.0f; t[5] = 0.0f;
}

}  // namespace

// Sets t to the matrix that applies t first and then s. A translation by 10 followed by a scale of
// 2 gets t[4] = 20, so x = 1 maps to 22. The new t[0], t[2] and t[4] wait in locals because the
// odd elements still need the old ones. s must not be the same array as t.
void xformMultiply(float* t, const float* s) {
    const float t0 = t[0] * s[0] + t[1] * s[2];
    const float t2 = t[2] * s[0] + t[3] * s[2];
    const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

// Sets t to the matrix that applies s first and then the old t. The work happens in a copy, so s
// is unchanged.
void xformPremultiply(float* t, const float* s) {
    float s2[6];
    std::memcpy(s2, s, sizeof(float) * 6);
    xformMultiply(s2, t);
    std::memcpy(t, s2, sizeof(float) * 6);
}

// A matrix with a determinant within 1e-6 of zero has no usable inverse and yields the identity.
// The two arrays must differ, since elements of t are read after inverse has been partly written.
void xformInverse(float* inverse, const float* t) {
    const double det = double(t[0]) * t[3] - double(t[2]) * t[1];
    if (det > -1e-6 && det < 1e-6) {
        xformIdentity(inverse);
        return;
    }
    const double invdet = 1.0 / det;
    inverse[0] = float(t[3] * invdet);
    inverse[2] = float(-t[2] * invdet);
    inverse[4] = float((double(t[2]) * t[5] - double(t[3]) * t[4]) * invdet);
    inverse[1] = float(-t[1] * invdet);
    inverse[3] = float(t[0] * invdet);
    inverse[5] = float((double(t[1]) * t[4] - double(t[0]) * t[5]) * invdet);
}

// x and y are passed by value, so dx and dy may point to the variables they came from.
void xformPoint(float* dx, float* dy, float x, float y, const float* t) {
    *dx = x * t[0] + y * t[2] + t[4];
    *dy = x * t[1] + y * t[3] + t[5];
}

// Scales of 2 and 4 average to 3, and a pure rotation gives 1.
float getAverageScale(const float* t) {
    const float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
    const float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
    return (sx + sy) * 0.5f;
}

namespace {

// Reads the numbers between '(' and ')' after the keyword at str. Returns the text after ')', or
// null when no '(' follows the keyword (only whitespace may stand between them), when another
// '(' comes first, or when there are more than maxNa numbers. So no byte is scanned for more than
// one keyword.
const char* parseTransformArgs(const char* str, size_t keywordLength, float* args, int maxNa, int* na) {
    *na = 0;
    const char* s = str + keywordLength;
    while (*s && isspace(*s))
        ++s;
    if (*s != '(')
        return nullptr;
    ++s;
    while (*s && *s != ')') {
        if (*s == '(')
            return nullptr;  // a second '(' before ')' is malformed, and would be read again
        // Commas, spaces and other characters between the numbers are skipped one at a time.
        if (isNumberStart(*s)) {
            if (*na >= maxNa)
                return nullptr;
            double v = 0;
            s = parseNumber(s, &v);
            args[(*na)++] = float(v);
        } else {
            ++s;
        }
    }
    // At the end of the text without a ')' the numbers read so far still count, and the caller's
    // loop ends at the terminator.
    return *s ? s + 1 : s;
}

bool startsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// Each transform is premultiplied, so the last one in the text acts on a point first:
// "translate(10) scale(2)" maps x to 2x + 10. Text without a usable transform leaves the identity.
void parseTransform(float* xform, const char* str) {
    xformIdentity(xform);
    const char* s = str;
    while (*s) {
        // Cleared for each keyword, so that omitted arguments read as 0.
        float args[6] = {};
        float t[6];
        int na = 0;
        const char* next = nullptr;
        if (startsWith(s, "matrix")) {
            next = parseTransformArgs(s, 6, args, 6, &na);
            if (next && na == 6)
                std::memcpy(t, args, sizeof(float) * 6);
            else
                next = nullptr;
        } else if (startsWith(s, "translate")) {
            next = parseTransformArgs(s, 9, args, 2, &na);
            if (next)
                xformSetTranslation(t, args[0], na == 1 ? 0.0f : args[1]);
        } else if (startsWith(s, "scale")) {
            next = parseTransformArgs(s, 5, args, 2, &na);
            if (next)
                xformSetScale(t, args[0], na == 1 ? args[0] : args[1]);
        } else if (startsWith(s, "rotate")) {
            next = parseTransformArgs(s, 6, args, 3, &na);
            if (next) {
                float m[6];
                xformIdentity(t);
                // To turn about a centre, the centre is moved to the origin, the rotation applied
                // and the centre moved back, in this order, as xformMultiply appends each step.
                // "rotate(90 10 0)" therefore leaves (10, 0) in place.
                if (na > 1) {
                    xformSetTranslation(m, -args[1], -args[2]);
                    xformMultiply(t, m);
                }
                xformSetRotation(m, args[0] / 180.0f * PI);
                xformMultiply(t, m);
                if (na > 1) {
                    xformSetTranslation(m, args[1], args[2]);
                    xformMultiply(t, m);
                }
            }
        } else if (startsWith(s, "skewX")) {
            next = parseTransformArgs(s, 5, args, 1, &na);
            if (next)
                xformSetSkewX(t, args[0] / 180.0f * PI);
        } else if (startsWith(s, "skewY")) {
            next = parseTransformArgs(s, 5, args, 1, &na);
            if (next)
                xformSetSkewY(t, args[0] / 180.0f * PI);
        }
        // No keyword starts here or its arguments were refused. Moving on by one character skips
        // separators and unknown words, and later transforms still apply.
        if (!next) {
            ++s;
            continue;
        }
        xformPremultiply(xform, t);
        s = next;
    }
}

// Returns the number of lengths stored, where 0 means no dashes. Any text starting with 'n', such
// as "none", counts as no list. The array needs room for MAX_DASHES values.
int parseStrokeDashArray(NSVGparseState* p, const char* str, float* strokeDashArray) {
    if (!str[0] || str[0] == 'n')
        return 0;
    int count = 0;
    float sum = 0.0f;
    const char* s = str;
    while (*s) {
        while (*s && (isspace(*s) || *s == ','))
            ++s;
        if (!*s)
            break;
        char item[64];
        size_t n = 0;
        // Characters past the 63rd are dropped but still consumed, so the next item starts at a
        // real separator.
        while (*s && !isspace(*s) && *s != ',') {
            if (n < sizeof(item) - 1)
                item[n++] = *s;
            ++s;
        }
        item[n] = 0;
        // Entries beyond MAX_DASHES are read over without being stored.
        if (count < MAX_DASHES) {
            strokeDashArray[count] = std::fabs(parseCoordinate(p, item, 0.0f, actualLength(p)));
            sum += strokeDashArray[count];
            ++count;
        }
    }
    // Lengths that add up to practically nothing can't form a pattern, so they count as no dashes.
    if (sum <= 1e-6f)
        count = 0;
    return count;
}

}  // namespace pemlark::svg
