#pragma once
// A font (resource type 10) named by its font name, which is also its id.
#include "engine/core/ResourceHandle.hpp"

#include <string>

namespace pemlark {

class Font;

class FontHandle final : public TypedResourceHandle<Font, ResourceType::font> {
public:
    explicit FontHandle(std::string fontName) : mId(fontName), mFontName(std::move(fontName)) {}
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] const std::string& fontName() const { return mFontName; }
    bool operator==(const FontHandle& o) const { return mId == o.mId && mFontName == o.mFontName; }

private:
    GUID mId;
    std::string mFontName;
};

}  // namespace pemlark
