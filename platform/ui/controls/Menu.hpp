#pragma once
// Menus: commands (a title, an icon, an action sent along the responder chain, optionally a key
// equivalent) in menus, whose inline children are sections drawn between separators. The main
// menu is built from the standard menus (application, File, Edit, Format, View, Window, Help) by
// the application delegate's buildMenu through a builder that replaces, removes and inserts
// menus and children; a window shows it as a menu bar atop its content, and its key equivalents
// act as shortcuts. Before a command shows or acts, the responder that would perform its action
// validates it; a command nobody performs is disabled. Main thread only.
#include "platform/ui/core/Responder.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::ui {

class Image;

// Attributes of a command (an option set).
enum MenuElementAttributes : uint8_t {
    MENU_ELEMENT_ATTRIBUTES_NONE = 0,
    MENU_ELEMENT_ATTRIBUTE_DISABLED = 1,
    MENU_ELEMENT_ATTRIBUTE_DESTRUCTIVE = 2,
    MENU_ELEMENT_ATTRIBUTE_HIDDEN = 4,
};
enum class MenuElementState : uint8_t { off, on, mixed };
// Options of a menu (an option set): inline menus are sections of their parent.
enum MenuOptions : uint8_t {
    MENU_OPTIONS_NONE = 0,
    MENU_OPTION_DISPLAY_INLINE = 1,
    MENU_OPTION_DESTRUCTIVE = 2,
};

class MenuElement {
public:
    virtual ~MenuElement() = default;
    std::string title;
    std::shared_ptr<const Image> image;
};
using MenuElements = std::vector<std::shared_ptr<MenuElement>>;

class Command final : public MenuElement {
public:
    static std::shared_ptr<Command> make(std::string title, std::shared_ptr<const Image> image, std::string action,
                                         std::string keyInput = {}, uint32_t keyModifierFlags = KEY_MODIFIER_NONE);
    // The action the responder chain performs.
    std::string action;
    std::string discoverabilityTitle;
    uint8_t attributes = MENU_ELEMENT_ATTRIBUTES_NONE;
    MenuElementState state = MenuElementState::off;
    // The key equivalent: an input as key commands have it (empty: none) and its modifiers.
    std::string keyInput;
    uint32_t keyModifierFlags = KEY_MODIFIER_NONE;

    [[nodiscard]] bool isDisabled() const { return attributes & MENU_ELEMENT_ATTRIBUTE_DISABLED; }
    [[nodiscard]] bool isHidden() const { return attributes & MENU_ELEMENT_ATTRIBUTE_HIDDEN; }
    // "Ctrl+Shift+Z" as the menu shows it (Ctrl for command, Alt for alternate, Super for
    // control); empty without a key equivalent.
    [[nodiscard]] std::string keyEquivalentText() const;
};

// The identifiers of the standard menus and of their sections.
namespace MenuIdentifier {
inline constexpr std::string_view root = "menu.root";
inline constexpr std::string_view application = "menu.application";
inline constexpr std::string_view quit = "menu.quit";
inline constexpr std::string_view file = "menu.file";
inline constexpr std::string_view close = "menu.close";
inline constexpr std::string_view edit = "menu.edit";
inline constexpr std::string_view undoRedo = "menu.undoRedo";
inline constexpr std::string_view standardEdit = "menu.standardEdit";
inline constexpr std::string_view format = "menu.format";
inline constexpr std::string_view text = "menu.text";
inline constexpr std::string_view view = "menu.view";
inline constexpr std::string_view fullscreen = "menu.fullscreen";
inline constexpr std::string_view window = "menu.window";
inline constexpr std::string_view minimizeAndZoom = "menu.minimizeAndZoom";
inline constexpr std::string_view help = "menu.help";
}  // namespace MenuIdentifier

// The actions of the standard commands.
namespace StandardAction {
inline constexpr std::string_view terminate = "terminate";
inline constexpr std::string_view closeWindow = "performClose";
inline constexpr std::string_view undo = "undo";
inline constexpr std::string_view redo = "redo";
inline constexpr std::string_view cut = "cut";
inline constexpr std::string_view copy = "copy";
inline constexpr std::string_view paste = "paste";
inline constexpr std::string_view delete_ = "delete";
inline constexpr std::string_view selectAll = "selectAll";
inline constexpr std::string_view toggleBoldface = "toggleBoldface";
inline constexpr std::string_view toggleItalics = "toggleItalics";
inline constexpr std::string_view toggleUnderline = "toggleUnderline";
inline constexpr std::string_view toggleFullScreen = "toggleFullScreen";
inline constexpr std::string_view minimize = "performMiniaturize";
}  // namespace StandardAction

class Menu final : public MenuElement {
public:
    static std::shared_ptr<Menu> make(std::string title, std::shared_ptr<const Image> image, std::string identifier,
                                      uint8_t options, MenuElements children);
    // A menu with the same title, image, identifier and options and new children.
    [[nodiscard]] std::shared_ptr<Menu> replacingChildren(MenuElements children) const;

    std::string identifier;
    uint8_t options = MENU_OPTIONS_NONE;
    MenuElements children;

    [[nodiscard]] bool displaysInline() const { return options & MENU_OPTION_DISPLAY_INLINE; }
};

class MenuSystem;

// Edits the menu tree being built. Identifiers name menus anywhere in the tree; an edit naming a
// menu the tree lacks does nothing.
class MenuBuilder {
public:
    explicit MenuBuilder(MenuSystem& system, std::shared_ptr<Menu> root) : mSystem(system), mRoot(std::move(root)) {}

    [[nodiscard]] MenuSystem& system() const { return mSystem; }
    [[nodiscard]] std::shared_ptr<Menu> menu(std::string_view identifier) const;
    // The command of the action anywhere in the tree; none when none has it.
    [[nodiscard]] std::shared_ptr<Command> command(std::string_view action) const;
    void replaceMenu(std::string_view identifier, std::shared_ptr<Menu> menu);
    // The menu's children become what the function makes of them.
    void replaceChildren(std::string_view identifier, const std::function<MenuElements(const MenuElements&)>& make);
    void insertSiblingBefore(std::shared_ptr<Menu> menu, std::string_view sibling);
    void insertSiblingAfter(std::shared_ptr<Menu> menu, std::string_view sibling);
    void insertChildAtStart(std::shared_ptr<Menu> menu, std::string_view parent);
    void insertChildAtEnd(std::shared_ptr<Menu> menu, std::string_view parent);
    void removeMenu(std::string_view identifier);

    [[nodiscard]] const std::shared_ptr<Menu>& root() const { return mRoot; }

private:
    MenuSystem& mSystem;
    std::shared_ptr<Menu> mRoot;
};

class MenuSystem {
public:
    // The menu bar's system, and the one of context menus.
    static MenuSystem& main();
    static MenuSystem& context();

    // The application menu's title.
    std::string applicationName = "Application";

    // The standard menus, before the delegate's changes.
    [[nodiscard]] std::shared_ptr<Menu> standardMenu() const;
    // The menu as built: the standard menus, then the application delegate's buildMenu; built
    // again after setNeedsRebuild. Empty (no children) for the context system.
    [[nodiscard]] std::shared_ptr<Menu> menu();
    void setNeedsRebuild();
    // Grows with every rebuild; windows show the menu of the generation they read.
    [[nodiscard]] uint64_t generation() const { return mGeneration; }

private:
    MenuSystem() = default;
    bool mIsMain = false;
    std::shared_ptr<Menu> mBuilt;
    uint64_t mGeneration = 0;
};

// A command as it would act now, from the responder the chain starts at: its target (none: it
// cannot act) and the command as that target validated it (a copy; disabled when there is no
// target).
struct ValidatedCommand {
    std::shared_ptr<Command> command;
    Responder* target = nullptr;
};
[[nodiscard]] ValidatedCommand validateCommand(const Command& command, Responder* chainStart);

// The visible commands of a menu with the sections (inline menus, and submenus shown as titled
// sections) they belong to, in order: what a drop-down of the menu lists.
struct MenuRow {
    std::shared_ptr<Command> command;  // none: the title of a section
    std::string sectionTitle;
    bool separatorBefore = false;
};
[[nodiscard]] std::vector<MenuRow> menuRows(const Menu& menu);

}  // namespace pemlark::ui
