#pragma once
// Uniform type identifiers: named kinds of data ("public.png") in a hierarchy of conformance
// ("public.png" is a "public.image" is a "public.data" is a "public.item"), each with its file
// name extensions and MIME types. The types the platform knows come from the bundle's table
// "UniformTypes.json" (an object from identifier to {"conformsTo": [identifiers], "extensions":
// [...], "mimeTypes": [...], "declared": "exported" | "imported"}); a program may declare more at
// run time. A file's type comes from its extension (a folder is "public.folder"); an extension
// or MIME type nobody declares gives a dynamic type ("dyn.ext.<ext>", conforming to
// "public.data"). Values; any thread.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

class UniformType {
public:
    enum class Declaration : uint8_t { system, exported, imported, dynamic };

    // A type the table or a declaration knows; none for an unknown identifier.
    [[nodiscard]] static std::optional<UniformType> withIdentifier(std::string_view identifier);
    // The first known type with the extension (case ignored), conforming to the given type when
    // one is given; without one, a dynamic type (none when conformance was asked).
    [[nodiscard]] static std::optional<UniformType> withFilenameExtension(std::string_view extension,
                                                                         const UniformType* conformingTo = nullptr);
    [[nodiscard]] static std::optional<UniformType> withMIMEType(std::string_view mimeType);
    // The type of a file by its name: a directory (that is not a package of a known type) is a
    // folder; a file without a known extension is plain data.
    [[nodiscard]] static UniformType ofFile(const std::filesystem::path& path);
    // Declares a type of this program (exported) or of another maker (imported) conforming to
    // the parent (none: to nothing); a type the table has already is returned as it is.
    static UniformType exportedAs(std::string identifier, std::optional<UniformType> parent = std::nullopt);
    static UniformType importedAs(std::string identifier, std::optional<UniformType> parent = std::nullopt);

    // The well-known types.
    static UniformType item();
    static UniformType content();
    static UniformType data();
    static UniformType folder();
    static UniformType text();
    static UniformType plainText();
    static UniformType utf8PlainText();
    static UniformType json();
    static UniformType image();
    static UniformType png();
    static UniformType jpeg();
    static UniformType audiovisualContent();
    static UniformType movie();
    static UniformType audio();
    static UniformType font();
    static UniformType zip();

    [[nodiscard]] const std::string& identifier() const;
    [[nodiscard]] Declaration declaration() const;
    [[nodiscard]] bool isDynamic() const { return declaration() == Declaration::dynamic; }
    [[nodiscard]] const std::vector<std::string>& filenameExtensions() const;
    [[nodiscard]] const std::vector<std::string>& mimeTypes() const;
    [[nodiscard]] std::optional<std::string> preferredFilenameExtension() const;
    [[nodiscard]] std::optional<std::string> preferredMIMEType() const;
    // The direct parents' identifiers, and every ancestor (nearest first, each once).
    [[nodiscard]] const std::vector<std::string>& parents() const;
    [[nodiscard]] std::vector<UniformType> supertypes() const;
    // The type is the other or descends from it.
    [[nodiscard]] bool conforms(const UniformType& to) const;
    [[nodiscard]] bool conforms(std::string_view identifier) const;

    bool operator==(const UniformType& other) const { return identifier() == other.identifier(); }

    struct Record;
    explicit UniformType(std::shared_ptr<const Record> record) : mRecord(std::move(record)) {}

private:
    std::shared_ptr<const Record> mRecord;
};

}  // namespace pemlark
