// SVG parser: the in-place XML tokenizer.
#include "engine/support/SvgParser+Private.hpp"

#include <cstring>

namespace pemlark::svg {

// Keeps at most dstSize - 1 characters and always adds a zero, so longer text is cut short: with
// dstSize 64 and maxChars 100, at most 63 characters survive. src needs no terminator if it holds
// maxChars characters. A dstSize of 0 leaves dst untouched.
void copyText(char* dst, size_t dstSize, const char* src, size_t maxChars) {
    if (dstSize == 0)
        return;
    if (maxChars > dstSize - 1)
        maxChars = dstSize - 1;
    size_t n = 0;
    while (n < maxChars && src[n])
        ++n;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

namespace {

// Splits one tag's text into its name and attributes and calls the handlers.
bool parseElement(char* s, StartElementFn startElement, EndElementFn endElement, void* ud) {
    // Names and values alternate as pointers into the tag's own text; the two extra slots hold the
    // null pair that ends the list. The array lives only for this call, so a handler must not keep
    // it.
    const char* attr[MAX_ATTRIBS * 2 + 2];
    int nattr = 0;
    bool start = false;
    bool end = false;

    while (*s && isspace(*s))
        ++s;
    if (*s == '/') {
        ++s;
        end = true;
    } else {
        start = true;
    }
    // Comments, declarations, processing instructions and empty tags are skipped.
    if (!*s || *s == '?' || *s == '!')
        return true;

    const char* name = s;
    while (*s && !isspace(*s))
        ++s;
    if (*s)
        *s++ = 0;

    // A closing tag skips this loop. In <path d="M0 0" /> the value is taken first, then the slash
    // sets end, so one tag runs both handlers.
    while (!end && *s && nattr < MAX_ATTRIBS * 2) {
        while (*s && isspace(*s))
            ++s;
        if (!*s)
            break;
        if (*s == '/') {
            end = true;
            break;
        }
        const char* attrName = s;
        while (*s && !isspace(*s) && *s != '=')
            ++s;
        if (*s)
            *s++ = 0;
        // The value starts after the next quote; without one the attribute is dropped.
        while (*s && *s != '"' && *s != '\'')
            ++s;
        if (!*s)
            break;
        const char quote = *s++;
        const char* value = s;
        while (*s && *s != quote)
            ++s;
        if (*s)
            *s++ = 0;
        attr[nattr++] = attrName;
        attr[nattr++] = value;
    }
    attr[nattr++] = nullptr;
    attr[nattr++] = nullptr;

    // A refusal from startElement returns before endElement, and parseXML then stops reading.
    if (start && !startElement(ud, name, attr))
        return false;
    if (end)
        endElement(ud, name);
    return true;
}

bool hasText(const char* s) {
    for (; *s; ++s)
        if (!isspace(*s))
            return true;
    return false;
}

const char* skipSpace(const char* s) {
    while (*s && isspace(*s))
        ++s;
    return s;
}

}  // namespace

// Cuts the input into runs by writing zeros over the angle brackets; mark is where the current run
// of text or tag begins. Text after the last tag is not reported.
void parseXML(char* input, StartElementFn startElement, EndElementFn endElement,
                    ContentFn content, void* ud) {
    char* s = input;
    char* mark = s;
    bool inTag = false;

    while (*s) {
        if (!inTag && *s == '<') {
            *s = 0;
            if (hasText(mark))
                content(ud, skipSpace(mark));
            // Each test runs only if the one before it held, so a '<' at the very end reads no
            // further than the terminator.
            if (s[1] == '!' && s[2] == '-' && s[3] == '-') {
                // A comment ends only at "-->", whatever it holds; unterminated, it ends the input.
                char* close = std::strstr(s + 4, "-->");
                if (!close)
                    return;
                s = close + 3;
                mark = s;
                continue;
            }
            ++s;
            mark = s;
            inTag = true;
        } else if (inTag && *s == '>') {
            *s++ = 0;
            if (!parseElement(mark, startElement, endElement, ud))
                return;
            mark = s;
            inTag = false;
        } else {
            ++s;
        }
    }
}

}  // namespace pemlark::svg
