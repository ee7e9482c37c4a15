/*
 * Builds the file types the import pickers offer and turns them into the identifiers a document
 * picker takes. Each type is a function-local static, made on its first call and handed out by
 * reference. makeDocumentPicker passes its types through utType, where the two flags choose
 * between a declaration under a parent type and a plain lookup; a type with neither flag must be
 * known to the platform, or utType calls fatalError.
 */
#include "engine/io/import/PMUTType.hpp"

#include "engine/storage/ProjectPaths.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/window/DocumentPicker.hpp"

namespace pemlark {

const PMUTType& PMUTType::audio() {
    static const PMUTType type{UniformType::audio().identifier(), false, false, {}};
    return type;
}

const PMUTType& PMUTType::audiovisualContent() {
    static const PMUTType type{UniformType::audiovisualContent().identifier(), false, false, {}};
    return type;
}

const PMUTType& PMUTType::project() {
    static const PMUTType type{std::string(ProjectPaths::projectFileUTI), false, true, "public.data"};
    return type;
}

const PMUTType& PMUTType::brush() {
    static const PMUTType type{"com.vantorel.pemlark.brush", false, true, "public.data"};
    return type;
}

const PMUTType& PMUTType::brushCollection() {
    static const PMUTType type{"com.vantorel.pemlark.brush-collection", false, true, "public.data"};
    return type;
}

const PMUTType& PMUTType::palette() {
    static const PMUTType type{"com.vantorel.pemlark.palette", false, true, "public.json"};
    return type;
}

const PMUTType& PMUTType::photoshopBrushes() {
    static const PMUTType type{"com.adobe.photoshopbrushes", true, false, "public.data"};
    return type;
}

const PMUTType& PMUTType::photoshopImage() {
    static const PMUTType type{"com.adobe.photoshop-image", true, false, "public.data"};
    return type;
}

const std::vector<PMUTType>& PMUTType::documentTypes() {
    // Calling the functions builds each type before it is copied into the list, whatever is used
    // first.
    static const std::vector<PMUTType> types{project(), brush(), brushCollection(), palette(), photoshopBrushes(),
                                             photoshopImage()};
    return types;
}

UniformType PMUTType::utType() const {
    // Compared before the flags are read, so a well-known identifier wins even over a type marked
    // imported or exported. audio() matches here and needs no parent.
    for (const UniformType& known : {UniformType::audiovisualContent(), UniformType::image(), UniformType::font(),
                                     UniformType::folder(), UniformType::audio()})
        if (known.identifier() == id) return known;
    // With both flags set, imported wins.
    if (imported) return UniformType::importedAs(id, UniformType::withIdentifier(conformsTo));
    if (exported) return UniformType::exportedAs(id, UniformType::withIdentifier(conformsTo));
    std::optional<UniformType> known = UniformType::withIdentifier(id);
    if (!known) fatalError("PMUTType::utType: a plain type the platform does not know: " + id);
    return *known;
}

std::shared_ptr<ui::DocumentPickerViewController> makeDocumentPicker(const std::vector<PMUTType>& types, bool asCopy) {
    std::vector<std::string> identifiers;
    identifiers.reserve(types.size());
    for (const PMUTType& type : types) identifiers.push_back(type.utType().identifier());
    return ui::DocumentPickerViewController::forOpening(std::move(identifiers), asCopy);
}

}  // namespace pemlark
