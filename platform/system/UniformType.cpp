/*
 * Keeps a process-wide registry of type records, filled from the bundle's JSON table at first use
 * and added to by declarations. A UniformType is a handle on a shared record that no longer
 * changes once registered, so the mutex covers only the registry's containers. Records name their
 * parents by identifier, and each walk up the hierarchy looks those names up again. Lookups by tag
 * that find no record build a dynamic one outside the registry. Lookups take the mutex themselves,
 * so none of them may be called with it held.
 */
#include "platform/system/UniformType.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/json/Json.hpp"
#include "platform/system/Bundle.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace pemlark {

// Parents are identifiers rather than pointers, so a type may name a parent that is declared later
// or not at all. Extensions and MIME types are in lower case, which the tag lookups depend on.
struct UniformType::Record {
    std::string identifier;
    Declaration declaration = Declaration::system;
    std::vector<std::string> parents;
    std::vector<std::string> extensions;
    std::vector<std::string> mimeTypes;
};

namespace {

// Changes only ASCII letters, whatever the locale; the bytes of UTF-8 characters beyond ASCII pass
// through as they are.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const UniformType::Record>, std::less<>> types;
    std::vector<std::shared_ptr<const UniformType::Record>> order;  // as declared: lookups by tag take the first

    // Once the registry is in use, the caller must hold the mutex. For a repeated identifier
    // emplace keeps the first record in types, while order would get both, so declare() checks for
    // the identifier beforehand.
    void add(std::shared_ptr<const UniformType::Record> r) {
        order.push_back(r);
        types.emplace(r->identifier, std::move(r));
    }
};

// A missing key (null), a value that is not an array or an element that toString() refuses gives
// fewer strings, not an error, so one bad entry does not spoil the table.
std::vector<std::string> strings(const json::Value* v) {
    std::vector<std::string> out;
    if (!v || !v->isArray()) return out;
    for (const json::Value& e : v->elements())
        if (auto s = e.toString(); s.ok()) out.push_back(*s);
    return out;
}

// Built once, on the first call; other threads wait in the static's initialization, so no lock is
// taken in here. The builder must not call find() or known(), which would enter registry() again
// before it is ready. The registry is never destroyed and stays usable while other statics go.
Registry& registry() {
    static Registry* r = [] {
        auto* reg = new Registry;
        const auto path = Bundle::main().path("UniformTypes", "json");
        std::string text;
        if (path) {
            std::ifstream in(*path, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            text = s.str();
        }
        // Without a file the text is empty and goes through the same check as a malformed table;
        // the program then goes on with just the roots added below.
        auto parsed = json::parse(text);
        if (!parsed.ok() || !parsed->isObject()) {
            logWrite({"system", "types"}, LogType::error, "UniformTypes.json is missing or not an object; no known types");
        } else {
            for (const auto& [id, value] : parsed->members()) {
                auto rec = std::make_shared<UniformType::Record>();
                rec->identifier = id;
                rec->parents = strings(value.find("conformsTo"));
                for (std::string& e : strings(value.find("extensions"))) rec->extensions.push_back(lowered(e));
                for (std::string& m : strings(value.find("mimeTypes"))) rec->mimeTypes.push_back(lowered(m));
                if (const json::Value* d = value.find("declared")) {
                    // Any other word, or no "declared" key, leaves the record's default, system.
                    const auto kind = d->toString();
                    if (kind.ok() && *kind == "exported") rec->declaration = UniformType::Declaration::exported;
                    if (kind.ok() && *kind == "imported") rec->declaration = UniformType::Declaration::imported;
                }
                reg->add(std::move(rec));
            }
        }
        // The roots every lookup relies on, should the table lack them.
        for (const char* root : {"public.item", "public.data", "public.content", "public.folder"})
            if (!reg->types.contains(root)) {
                auto rec = std::make_shared<UniformType::Record>();
                rec->identifier = root;
                // public.item and public.content stand at the top without parents; public.data and
                // public.folder are placed under public.item.
                if (std::string_view(root) != "public.item" && std::string_view(root) != "public.content")
                    rec->parents = {"public.item"};
                reg->add(std::move(rec));
            }
        return reg;
    }();
    return *r;
}

std::shared_ptr<const UniformType::Record> find(std::string_view id) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.types.find(id);
    // The shared pointer is copied under the lock, and the caller can then read the record without
    // it.
    return it == r.types.end() ? nullptr : it->second;
}

UniformType known(std::string_view id) {
    if (auto r = find(id)) return UniformType(std::move(r));
    // Only a table without its roots lands here; a bare record keeps the program going.
    auto rec = std::make_shared<UniformType::Record>();
    // This record has no parents, so the type conforms only to itself. It is not registered
    // either: withIdentifier still returns none for the identifier.
    rec->identifier = std::string(id);
    return UniformType(std::move(rec));
}

// The record is not registered, so each call makes a new one. Two types for the same extension
// still compare equal, because equality goes by identifier.
UniformType dynamicType(std::string identifier, std::vector<std::string> extensions, std::vector<std::string> mimeTypes) {
    auto rec = std::make_shared<UniformType::Record>();
    rec->identifier = std::move(identifier);
    rec->declaration = UniformType::Declaration::dynamic;
    rec->parents = {"public.data"};
    rec->extensions = std::move(extensions);
    rec->mimeTypes = std::move(mimeTypes);
    return UniformType(std::move(rec));
}

// The search and the insertion share one lock, so two threads that declare the same identifier get
// the same record. find() cannot be used here, as it would lock the mutex a second time. For an
// identifier already present, the parent and kind given are ignored.
UniformType declare(std::string identifier, std::optional<UniformType> parent, UniformType::Declaration kind) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (const auto it = r.types.find(identifier); it != r.types.end()) return UniformType(it->second);
    auto rec = std::make_shared<UniformType::Record>();
    rec->identifier = std::move(identifier);
    rec->declaration = kind;
    if (parent) rec->parents = {parent->identifier()};
    r.add(rec);
    return UniformType(std::move(rec));
}

}  // namespace

std::optional<UniformType> UniformType::withIdentifier(std::string_view identifier) {
    if (auto r = find(identifier)) return UniformType(std::move(r));
    return std::nullopt;
}

// Matches are gathered under the lock but tested after it is released, because conforms() looks up
// ancestors through find(), which takes the same mutex. ".PNG" is looked up as "png"; "" and "."
// give none.
std::optional<UniformType> UniformType::withFilenameExtension(std::string_view extension, const UniformType* conformingTo) {
    if (extension.starts_with('.')) extension.remove_prefix(1);
    if (extension.empty()) return std::nullopt;
    const std::string ext = lowered(extension);
    std::vector<std::shared_ptr<const Record>> candidates;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& rec : r.order)
            if (std::find(rec->extensions.begin(), rec->extensions.end(), ext) != rec->extensions.end())
                candidates.push_back(rec);
    }
    for (auto& rec : candidates) {
        UniformType t(std::move(rec));
        if (!conformingTo || t.conforms(*conformingTo)) return t;
    }
    // A dynamic type conforms to public.data, so it can answer only a request for that or for
    // public.item. An undeclared "xyz" gives dyn.ext.xyz when data() is asked for, and none when
    // image() is.
    if (conformingTo && !(*conformingTo == data()) && !(*conformingTo == item())) return std::nullopt;
    return dynamicType("dyn.ext." + ext, {ext}, {});
}

// The whole string is compared after lowering, with no parameters split off: "text/plain;
// charset=utf-8" matches only a record that lists exactly that.
std::optional<UniformType> UniformType::withMIMEType(std::string_view mimeType) {
    const std::string mime = lowered(mimeType);
    if (mime.empty()) return std::nullopt;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& rec : r.order)
            if (std::find(rec->mimeTypes.begin(), rec->mimeTypes.end(), mime) != rec->mimeTypes.end()) return UniformType(rec);
    }
    return dynamicType("dyn.mime." + mime, {}, {mime});
}

// Only the last extension counts, so "a.tar.gz" is looked up as "gz", and ".profile" has none. A
// path that does not exist is not a directory and is typed by its name alone.
UniformType UniformType::ofFile(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::error_code ec;
    const bool directory = std::filesystem::is_directory(path, ec);
    if (!ext.empty()) {
        // A directory takes a type from its extension only if the type is registered; "notes.xyz"
        // with an undeclared extension is a folder as a directory, but dyn.ext.xyz as a file.
        if (auto t = withFilenameExtension(ext); t && !t->isDynamic()) return *t;
        // Dereferencing is sound here: with a non-empty extension and no conformance asked, the
        // lookup ends in a dynamic type at the latest.
        if (!directory) return *withFilenameExtension(ext);
    }
    return directory ? folder() : data();
}

UniformType UniformType::exportedAs(std::string identifier, std::optional<UniformType> parent) {
    return declare(std::move(identifier), std::move(parent), Declaration::exported);
}

UniformType UniformType::importedAs(std::string identifier, std::optional<UniformType> parent) {
    return declare(std::move(identifier), std::move(parent), Declaration::imported);
}

// These look the registry up at each call, so a type missing from the table gets the bare record
// from known().
UniformType UniformType::item() { return known("public.item"); }
UniformType UniformType::content() { return known("public.content"); }
UniformType UniformType::data() { return known("public.data"); }
UniformType UniformType::folder() { return known("public.folder"); }
UniformType UniformType::text() { return known("public.text"); }
UniformType UniformType::plainText() { return known("public.plain-text"); }
UniformType UniformType::utf8PlainText() { return known("public.utf8-plain-text"); }
UniformType UniformType::json() { return known("public.json"); }
UniformType UniformType::image() { return known("public.image"); }
UniformType UniformType::png() { return known("public.png"); }
UniformType UniformType::jpeg() { return known("public.jpeg"); }
UniformType UniformType::audiovisualContent() { return known("public.audiovisual-content"); }
UniformType UniformType::movie() { return known("public.movie"); }
UniformType UniformType::audio() { return known("public.audio"); }
UniformType UniformType::font() { return known("public.font"); }
UniformType UniformType::zip() { return known("public.zip-archive"); }

// The references returned here and below point into the record; for a dynamic type they last only
// while some UniformType still holds it.
const std::string& UniformType::identifier() const { return mRecord->identifier; }
UniformType::Declaration UniformType::declaration() const { return mRecord->declaration; }
const std::vector<std::string>& UniformType::filenameExtensions() const { return mRecord->extensions; }
const std::vector<std::string>& UniformType::mimeTypes() const { return mRecord->mimeTypes; }
const std::vector<std::string>& UniformType::parents() const { return mRecord->parents; }

std::optional<std::string> UniformType::preferredFilenameExtension() const {
    if (mRecord->extensions.empty()) return std::nullopt;
    // The order in the table matters: the first extension listed is the preferred one.
    return mRecord->extensions.front();
}

std::optional<std::string> UniformType::preferredMIMEType() const {
    if (mRecord->mimeTypes.empty()) return std::nullopt;
    return mRecord->mimeTypes.front();
}

std::vector<UniformType> UniformType::supertypes() const {
    std::vector<UniformType> out;
    // Starting with the type itself, seen keeps it out of its own ancestors, ends the walk if the
    // hierarchy has a cycle, and lists an ancestor reached by two paths once.
    std::vector<std::string> seen{identifier()};
    std::vector<std::string> frontier = parents();
    // Breadth first: nearest ancestors first.
    while (!frontier.empty()) {
        std::vector<std::string> next;
        for (const std::string& id : frontier) {
            if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
            seen.push_back(id);
            const auto rec = find(id);
            // An identifier without a record is left out, so conforms() is false for it even when
            // it is a direct parent.
            if (!rec) continue;
            out.emplace_back(rec);
            next.insert(next.end(), rec->parents.begin(), rec->parents.end());
        }
        // Each round handles one level. With png under image, image under data and data under
        // item, the rounds add image, then data, then item, and the empty frontier ends the loop.
        frontier = std::move(next);
    }
    return out;
}

bool UniformType::conforms(std::string_view id) const {
    // Tested on its own because supertypes() leaves the type itself out. Identifiers are compared
    // exactly, including case.
    if (identifier() == id) return true;
    for (const UniformType& t : supertypes())
        if (t.identifier() == id) return true;
    return false;
}

bool UniformType::conforms(const UniformType& to) const { return conforms(to.identifier()); }

}  // namespace pemlark
