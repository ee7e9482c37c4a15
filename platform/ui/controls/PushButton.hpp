#pragma once
// Push buttons: a title (plain or attributed), an image and a background image per state
// (falling back to the normal state's), title colours per state, laid out side by side (image
// first, in the layout direction) within the content insets and aligned by the control's content
// alignment, each shifted by its own insets; an image without a title fills the content along an
// axis aligned to fill (its view's content mode fits it there). A system button shows its title and template images
// in the tint, faded while highlighted and greyed while disabled; a custom button its template images in the tint
// and its title white unless given a colour. The plain configuration sets
// the content (attributed title, image, padding between them, directional insets, foreground
// and background colours) instead. A lift inside is the primary action. Main thread only.
#include "platform/ui/controls/Control.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Image.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pemlark::ui {

enum class ButtonType : uint8_t { custom, system };

struct DirectionalEdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
    bool operator==(const DirectionalEdgeInsets&) const = default;
};

// Where the image goes beside the title.
enum class ButtonImagePlacement : uint8_t { leading, trailing, top, bottom };

struct ButtonConfiguration {
    // The plain style: no background, the tint for the content, insets of 7 by 12 points.
    static ButtonConfiguration plain();

    std::optional<std::string> title;
    std::optional<AttributedString> attributedTitle;  // wins over title
    std::shared_ptr<const Image> image;
    double imagePadding = 0;
    ButtonImagePlacement imagePlacement = ButtonImagePlacement::leading;
    DirectionalEdgeInsets contentInsets{7, 12, 7, 12};
    std::optional<Color> baseForegroundColor;  // none: the tint
    std::optional<Color> baseBackgroundColor;  // none: clear
    double cornerRadius = 0;
};

class PushButton : public Control {
public:
    explicit PushButton(ButtonType type = ButtonType::custom, graphics::Rect frame = {});
    static std::shared_ptr<PushButton> make(ButtonType type = ButtonType::system) { return std::make_shared<PushButton>(type); }
    // With the configuration.
    static std::shared_ptr<PushButton> make(ButtonConfiguration configuration);

    [[nodiscard]] ButtonType buttonType() const { return mType; }

    void setTitle(std::optional<std::string> title, uint8_t state = CONTROL_STATE_NORMAL);
    [[nodiscard]] std::optional<std::string> title(uint8_t state = CONTROL_STATE_NORMAL) const;
    void setAttributedTitle(std::optional<AttributedString> title, uint8_t state = CONTROL_STATE_NORMAL);
    [[nodiscard]] std::optional<AttributedString> attributedTitle(uint8_t state = CONTROL_STATE_NORMAL) const;
    void setTitleColor(std::optional<Color> color, uint8_t state = CONTROL_STATE_NORMAL);
    [[nodiscard]] std::optional<Color> titleColor(uint8_t state = CONTROL_STATE_NORMAL) const;
    void setImage(std::shared_ptr<const Image> image, uint8_t state = CONTROL_STATE_NORMAL);
    [[nodiscard]] std::shared_ptr<const Image> image(uint8_t state = CONTROL_STATE_NORMAL) const;
    void setBackgroundImage(std::shared_ptr<const Image> image, uint8_t state = CONTROL_STATE_NORMAL);
    [[nodiscard]] std::shared_ptr<const Image> backgroundImage(uint8_t state = CONTROL_STATE_NORMAL) const;

    // For the state the button is in now.
    [[nodiscard]] std::optional<std::string> currentTitle() const { return title(state()); }
    [[nodiscard]] std::shared_ptr<const Image> currentImage() const { return image(state()); }
    [[nodiscard]] Color currentTitleColor() const;

    // The title's label and the image's view, subviews made on first use.
    [[nodiscard]] const std::shared_ptr<Label>& titleLabel();
    [[nodiscard]] const std::shared_ptr<ImageView>& imageView();

    [[nodiscard]] EdgeInsets contentEdgeInsets() const { return mContentInsets; }
    void setContentEdgeInsets(EdgeInsets insets);
    [[nodiscard]] EdgeInsets titleEdgeInsets() const { return mTitleInsets; }
    void setTitleEdgeInsets(EdgeInsets insets);
    [[nodiscard]] EdgeInsets imageEdgeInsets() const { return mImageInsets; }
    void setImageEdgeInsets(EdgeInsets insets);

    [[nodiscard]] const std::optional<ButtonConfiguration>& configuration() const { return mConfiguration; }
    void setConfiguration(std::optional<ButtonConfiguration> configuration);

    [[nodiscard]] graphics::Size intrinsicContentSize() const override;
    [[nodiscard]] graphics::Size sizeThatFits(graphics::Size size) const override;
    void layoutSubviews() override;

protected:
    void stateDidChange() override;
    void tintColorDidChange() override;
    void traitCollectionDidChange(const TraitCollection& previous) override;

private:
    template <class T>
    [[nodiscard]] static std::optional<T> forState(const std::map<uint8_t, T>& values, uint8_t state);
    void restyle();
    [[nodiscard]] graphics::Size titleSize() const;
    [[nodiscard]] graphics::Size imageSize() const;
    [[nodiscard]] EdgeInsets effectiveContentInsets() const;
    [[nodiscard]] double padding() const;
    [[nodiscard]] bool hasTitle() const;

    ButtonType mType;
    std::map<uint8_t, std::optional<std::string>> mTitles;
    std::map<uint8_t, std::optional<AttributedString>> mAttributedTitles;
    std::map<uint8_t, std::optional<Color>> mTitleColors;
    std::map<uint8_t, std::shared_ptr<const Image>> mImages, mBackgroundImages;
    EdgeInsets mContentInsets, mTitleInsets, mImageInsets;
    std::optional<ButtonConfiguration> mConfiguration;
    std::shared_ptr<Label> mTitleLabel;
    std::shared_ptr<ImageView> mImageView;
    std::shared_ptr<ImageView> mBackgroundView;
};

}  // namespace pemlark::ui
