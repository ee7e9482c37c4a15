/*
 * Reads policy markup in one pass from left to right and gives a title and a flat list of blocks.
 * PolicyDocument::parse cuts the input at '<' and '>', sends text through decodePolicyText and
 * appendCollapsed, and hands the inside of each tag to parsePolicyTag. A stack of open element
 * names checks the nesting, while at most one block and one link are being filled. A block joins
 * the document when its closing tag is read. The first error ends the parse, and no partial page
 * is returned.
 */
#include "engine/ui/help/PolicyDocument.hpp"

#include <cctype>
#include <optional>

namespace pemlark {
namespace {

constexpr size_t POLICY_MAX_DEPTH = 32;

bool isPolicySpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Writes one code point as UTF-8, the top bits first: 0xE9 takes the second branch and gives 0xC3
// 0xA9. Nothing is checked here, so policyEntity refuses surrogates and values above 0x10FFFF
// before calling it.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// The entity's text ("amp" → "&"); none for an unknown one.
std::optional<std::string> policyEntity(std::string_view name) {
    if (name == "amp") return "&";
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "quot") return "\"";
    if (name == "apos") return "'";
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        // Six digits are enough for 10FFFF in hexadecimal and keep cp below 2^24, so the sum below
        // cannot overflow its 32 bits.
        if (digits.empty() || digits.size() > 6) return std::nullopt;
        uint32_t cp = 0;
        for (char c : digits) {
            const auto u = static_cast<unsigned char>(c);
            if (hex ? !std::isxdigit(u) : !std::isdigit(u)) return std::nullopt;
            cp = cp * (hex ? 16 : 10) + uint32_t(std::isdigit(u) ? u - '0' : std::tolower(u) - 'a' + 10);
        }
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        std::string out;
        appendUtf8(out, cp);
        return out;
    }
    return std::nullopt;
}

// Decodes a piece of text or an attribute value; one bad '&' fails the whole piece. Decoded text
// is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<". The offset in its error counts
// from the start of raw.
Result<std::string> decodePolicyText(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out.push_back(raw[i]);
            continue;
        }
        const size_t end = raw.find(';', i);
        // The distance runs from '&' to ';', so "&#x10FFFF;", with 9, fits. The limit keeps a
        // stray '&' from pairing with a semicolon much later in the sentence.
        if (end == std::string_view::npos || end - i > 10)
            return Error::invalid("policy page: '&' without an entity at offset " + std::to_string(i));
        const auto text = policyEntity(raw.substr(i + 1, end - i - 1));
        if (!text) return Error::invalid("policy page: unknown entity " + std::string(raw.substr(i, end - i + 1)));
        out += *text;
        i = end;
    }
    return out;
}

// Appends text with its runs of blanks made one blank.
void appendCollapsed(std::string& to, std::string_view text) {
    for (char c : text) {
        if (isPolicySpace(c)) {
            // Looking at the end of the target, not of the text, joins blanks across calls: "see "
            // followed by " this" gives "see this". Blanks at the start and after a line break are
            // dropped the same way.
            if (!to.empty() && to.back() != ' ' && to.back() != '\n') to.push_back(' ');
        } else {
            to.push_back(c);
        }
    }
}

void trimPolicyText(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    size_t start = 0;
    while (start < s.size() && s[start] == ' ') ++start;
    s.erase(0, start);
    // A blank before a br is already written when the break arrives: "one <br/> two" is collected
    // as "one \ntwo" and becomes "one\ntwo" here.
    for (size_t at; (at = s.find(" \n")) != std::string::npos;) s.erase(at, 1);
}

struct PolicyTag {
    std::string name;
    bool closing = false;
    bool selfClosing = false;
    std::string href;
};

// Takes what stands between '<' and '>': "/p" gives a closing p, "br /" a self-closing br. Names
// come out in lower case, so parse can compare them exactly. The offset serves only the error
// messages.
Result<PolicyTag> parsePolicyTag(std::string_view inner, size_t offset) {
    PolicyTag tag;
    size_t i = 0;
    if (i < inner.size() && inner[i] == '/') {
        tag.closing = true;
        ++i;
    }
    while (i < inner.size() && (std::isalnum(static_cast<unsigned char>(inner[i])))) tag.name.push_back(char(std::tolower(inner[i++])));
    if (tag.name.empty()) return Error::invalid("policy page: a tag without a name at offset " + std::to_string(offset));
    // Each round takes one '/' or one attribute with its value. Values must be quoted even for
    // attributes other than href, which are checked and then dropped.
    while (i < inner.size()) {
        while (i < inner.size() && isPolicySpace(inner[i])) ++i;
        if (i >= inner.size()) break;
        if (inner[i] == '/') {
            tag.selfClosing = true;
            ++i;
            continue;
        }
        std::string attribute;
        while (i < inner.size() && inner[i] != '=' && !isPolicySpace(inner[i]) && inner[i] != '/')
            attribute.push_back(char(std::tolower(inner[i++])));
        while (i < inner.size() && isPolicySpace(inner[i])) ++i;
        if (i >= inner.size() || inner[i] != '=')
            return Error::invalid("policy page: attribute " + attribute + " without a value at offset " + std::to_string(offset));
        ++i;
        while (i < inner.size() && isPolicySpace(inner[i])) ++i;
        if (i >= inner.size() || (inner[i] != '"' && inner[i] != '\''))
            return Error::invalid("policy page: attribute " + attribute + " not quoted at offset " + std::to_string(offset));
        const char quote = inner[i++];
        const size_t close = inner.find(quote, i);
        if (close == std::string_view::npos)
            return Error::invalid("policy page: attribute " + attribute + " not closed at offset " + std::to_string(offset));
        if (attribute == "href") {
            auto value = decodePolicyText(inner.substr(i, close - i));
            if (!value) return value.error();
            tag.href = std::move(*value);
        }
        i = close + 1;
    }
    return tag;
}

// Each of these becomes a PolicyBlock. Parse lets none stand inside another, so a p or a nested
// list's item within an li is an error.
bool isPolicyBlockTag(std::string_view name) {
    return name == "h1" || name == "h2" || name == "h3" || name == "p" || name == "li";
}
bool isPolicyInlineTag(std::string_view name) {
    return name == "a" || name == "b" || name == "strong" || name == "i" || name == "em" || name == "span" ||
           name == "code";
}
// Accepted, but they make no block of their own. Except for br they use the stack of open
// elements, so a meta must be self-closing or have a closing tag. Their text outside a block is
// dropped, save the title's.
bool isPolicyFrameTag(std::string_view name) {
    return name == "html" || name == "head" || name == "body" || name == "title" || name == "ul" || name == "ol" ||
           name == "meta" || name == "section" || name == "div" || name == "br" || name == "style";
}

}  // namespace

Result<PolicyDocument> PolicyDocument::parse(std::string_view xhtml) {
    PolicyDocument doc;
    std::vector<std::string> open;
    // One entry for each open list, the innermost last, so an outer list goes on counting after an
    // inner one ends.
    std::vector<int64_t> listCounters;  // -1 for a bullet list
    std::optional<PolicyBlock> block;
    std::optional<PolicyLink> link;
    bool inTitle = false;

    // The words of a link go to two places: they stay part of the block's sentence and also become
    // the link's own text. With no title, block or link open the text is dropped, which removes
    // the line breaks between elements.
    auto addText = [&](std::string_view text) {
        if (inTitle) appendCollapsed(doc.title, text);
        if (block) appendCollapsed(block->text, text);
        if (link) appendCollapsed(link->text, text);
    };

    size_t i = 0;
    while (i < xhtml.size()) {
        if (xhtml[i] != '<') {
            const size_t next = std::min(xhtml.find('<', i), xhtml.size());
            auto text = decodePolicyText(xhtml.substr(i, next - i));
            if (!text) return text.error();
            addText(*text);
            i = next;
            continue;
        }
        // Tested before the other "<!" forms, because a comment may hold a '>' that would end a
        // declaration too early.
        if (xhtml.compare(i, 4, "<!--") == 0) {
            const size_t end = xhtml.find("-->", i + 4);
            if (end == std::string_view::npos) return Error::invalid("policy page: comment not closed");
            i = end + 3;
            continue;
        }
        if (xhtml.compare(i, 2, "<?") == 0 || xhtml.compare(i, 2, "<!") == 0) {
            const size_t end = xhtml.find('>', i);
            if (end == std::string_view::npos) return Error::invalid("policy page: declaration not closed");
            i = end + 1;
            continue;
        }
        const size_t end = xhtml.find('>', i);
        if (end == std::string_view::npos)
            return Error::invalid("policy page: tag not closed at offset " + std::to_string(i));
        auto parsed = parsePolicyTag(xhtml.substr(i + 1, end - i - 1), i);
        if (!parsed) return parsed.error();
        const PolicyTag tag = std::move(*parsed);
        const size_t at = i;
        i = end + 1;
        if (!isPolicyBlockTag(tag.name) && !isPolicyInlineTag(tag.name) && !isPolicyFrameTag(tag.name))
            return Error::invalid("policy page: unsupported element <" + tag.name + "> at offset " + std::to_string(at));

        // Handled before the stack, so a br needs no closing tag and may be written with or
        // without the slash.
        if (tag.name == "br") {
            if (block) block->text.push_back('\n');
            continue;
        }
        if (tag.closing) {
            if (open.empty() || open.back() != tag.name)
                return Error::invalid("policy page: </" + tag.name + "> closes " +
                                      (open.empty() ? std::string("nothing") : "<" + open.back() + ">") + " at offset " +
                                      std::to_string(at));
            open.pop_back();
            if (tag.name == "title") inTitle = false;
            if (tag.name == "ul" || tag.name == "ol") listCounters.pop_back();
            if (tag.name == "a" && link) {
                trimPolicyText(link->text);
                // An a without an address, or outside a block, leaves no link; inside a block its
                // words still stay in the text.
                if (block && !link->href.empty()) block->links.push_back(std::move(*link));
                link.reset();
            }
            if (isPolicyBlockTag(tag.name) && block) {
                trimPolicyText(block->text);
                doc.blocks.push_back(std::move(*block));
                block.reset();
            }
            continue;
        }
        // A self-closed element is dropped whole: it makes no block, takes no number in an ol and
        // does not count towards the depth.
        if (tag.selfClosing) continue;
        if (open.size() >= POLICY_MAX_DEPTH)
            return Error::invalid("policy page: nested deeper than " + std::to_string(POLICY_MAX_DEPTH) + " elements");
        open.push_back(tag.name);
        if (tag.name == "title") inTitle = true;
        if (tag.name == "ul") listCounters.push_back(-1);
        if (tag.name == "ol") listCounters.push_back(0);
        if (tag.name == "a") {
            if (link) return Error::invalid("policy page: a link inside a link at offset " + std::to_string(at));
            link = PolicyLink{{}, tag.href};
        }
        if (isPolicyBlockTag(tag.name)) {
            if (block) return Error::invalid("policy page: <" + tag.name + "> inside a block at offset " + std::to_string(at));
            PolicyBlock b;
            if (tag.name == "h1") b.kind = PolicyBlock::Kind::heading1;
            else if (tag.name == "h2") b.kind = PolicyBlock::Kind::heading2;
            else if (tag.name == "h3") b.kind = PolicyBlock::Kind::heading3;
            else if (tag.name == "li") {
                if (listCounters.empty()) return Error::invalid("policy page: <li> outside a list at offset " + std::to_string(at));
                // The innermost list decides the kind. An ol starts at 0 and is raised before use,
                // so its first item gets 1.
                if (listCounters.back() < 0) {
                    b.kind = PolicyBlock::Kind::bullet;
                } else {
                    b.kind = PolicyBlock::Kind::numbered;
                    b.number = ++listCounters.back();
                }
            }
            block = std::move(b);
        }
    }
    // With the stack empty, no block or link is still being filled either, as each lives from its
    // opening tag to its closing one.
    if (!open.empty()) return Error::invalid("policy page: <" + open.back() + "> is never closed");
    trimPolicyText(doc.title);
    return doc;
}

}  // namespace pemlark
