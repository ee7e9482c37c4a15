/*
 * Builds the tree of menus and commands, lets a builder edit it by identifier, and flattens a menu
 * into the rows a drop-down lists. MenuSystem::menu() makes the standard tree on demand, passes a
 * MenuBuilder on it to the application delegate and keeps the result until setNeedsRebuild().
 * Builder edits go through findMenu(), which yields a slot in a live children vector, so a slot is
 * used at once and not kept across edits. menuRows() settles which commands are visible;
 * validateCommand() settles separately whether one can act.
 */
#include "platform/ui/controls/Menu.hpp"

#include "platform/ui/window/Application.hpp"

#include <algorithm>

namespace pemlark::ui {

namespace {

struct NamedInput {
    std::string_view input;
    std::string_view text;
};
constexpr NamedInput INPUT_NAMES[] = {
    {KEY_INPUT_UP_ARROW, "\u2191"},   {KEY_INPUT_DOWN_ARROW, "\u2193"}, {KEY_INPUT_LEFT_ARROW, "\u2190"},
    {KEY_INPUT_RIGHT_ARROW, "\u2192"}, {KEY_INPUT_ESCAPE, "Esc"},       {KEY_INPUT_PAGE_UP, "Page Up"},
    {KEY_INPUT_PAGE_DOWN, "Page Down"}, {KEY_INPUT_HOME, "Home"},       {KEY_INPUT_END, "End"},
    {KEY_INPUT_DELETE, "Delete"},       {" ", "Space"},                {"\r", "Return"},
    {"\t", "Tab"},
};

// The menu, and the list that holds it and its place there, found depth first.
struct Found {
    MenuElements* list = nullptr;
    size_t index = 0;
};

// Tests each menu before its children and returns at the first match, so of duplicate identifiers
// the earliest in that order wins. Callers start at the root's children, so the root itself is not
// found here. out is written only on success.
bool findMenu(MenuElements& list, std::string_view identifier, Found& out) {
    for (size_t i = 0; i < list.size(); ++i) {
        auto* m = dynamic_cast<Menu*>(list[i].get());
        if (!m) continue;
        if (m->identifier == identifier) {
            out = {&list, i};
            return true;
        }
        if (findMenu(m->children, identifier, out)) return true;
    }
    return false;
}

std::shared_ptr<Command> findCommand(const MenuElements& list, std::string_view action) {
    for (const auto& e : list) {
        if (auto c = std::dynamic_pointer_cast<Command>(e); c && c->action == action) return c;
        if (const auto* m = dynamic_cast<const Menu*>(e.get()))
            if (auto c = findCommand(m->children, action)) return c;
    }
    return nullptr;
}

std::shared_ptr<Menu> section(std::string_view identifier, MenuElements children) {
    return Menu::make("", nullptr, std::string(identifier), MENU_OPTION_DISPLAY_INLINE, std::move(children));
}

std::shared_ptr<MenuElement> command(std::string title, std::string_view action, std::string key = {},
                                     uint32_t modifiers = KEY_MODIFIER_COMMAND) {
    // key is copied, not moved, because key.empty() is read in the same call and the order in
    // which arguments are evaluated is not fixed. Without a key the default command modifier is
    // dropped, as for Delete.
    return Command::make(std::move(title), nullptr, std::string(action), key, key.empty() ? KEY_MODIFIER_NONE : modifiers);
}

// separatorPending says that a nested menu has just ended at this level, so the next visible
// command needs a line before it. A section with Undo and Redo followed by one with Cut and Copy
// gives the rows Undo, Redo, Cut, Copy, and only Cut has separatorBefore. A pending line with no
// row after it is dropped.
void appendRows(const MenuElements& children, std::vector<MenuRow>& rows, bool& separatorPending) {
    for (const auto& e : children) {
        if (const auto c = std::dynamic_pointer_cast<Command>(e)) {
            // Skipped before the flag is cleared, so a hidden command leaves the pending separator
            // to the next visible one.
            if (c->isHidden()) continue;
            rows.push_back({c, {}, separatorPending && !rows.empty()});
            separatorPending = false;
            continue;
        }
        const auto* m = dynamic_cast<const Menu*>(e.get());
        if (!m) continue;
        // Collected apart first, so that a menu whose commands are all hidden leaves neither a
        // title nor a separator behind.
        std::vector<MenuRow> inner;
        bool innerPending = false;
        appendRows(m->children, inner, innerPending);
        if (inner.empty()) continue;
        // A section (or a submenu, under its title) stands between separators.
        bool separator = !rows.empty();
        if (!m->displaysInline()) {
            rows.push_back({nullptr, m->title, separator});
            separator = false;
        }
        // The inner call started from an empty list and could not know whether rows come before
        // it, so its first row is marked here. After a title row the mark is false, since the
        // title carries the line.
        inner.front().separatorBefore = separator;
        for (MenuRow& r : inner) rows.push_back(std::move(r));
        separatorPending = true;
    }
}

}  // namespace

std::shared_ptr<Command> Command::make(std::string title, std::shared_ptr<const Image> image, std::string action,
                                       std::string keyInput, uint32_t keyModifierFlags) {
    auto c = std::make_shared<Command>();
    c->title = std::move(title);
    c->image = std::move(image);
    c->action = std::move(action);
    c->keyInput = std::move(keyInput);
    c->keyModifierFlags = keyModifierFlags;
    return c;
}

std::string Command::keyEquivalentText() const {
    if (keyInput.empty()) return {};
    std::string text;
    // The order of these tests is the order in the text: "z" with command and shift gives
    // "Ctrl+Shift+Z", "f" with command and control gives "Ctrl+Super+F".
    if (keyModifierFlags & KEY_MODIFIER_COMMAND) text += "Ctrl+";
    if (keyModifierFlags & KEY_MODIFIER_CONTROL) text += "Super+";
    if (keyModifierFlags & KEY_MODIFIER_ALTERNATE) text += "Alt+";
    if (keyModifierFlags & KEY_MODIFIER_SHIFT) text += "Shift+";
    for (const NamedInput& n : INPUT_NAMES)
        if (keyInput == n.input) return text + std::string(n.text);
    if (keyInput.starts_with(KEY_INPUT_FUNCTION_PREFIX)) return text + "F" + keyInput.substr(KEY_INPUT_FUNCTION_PREFIX.size());
    std::string key = keyInput;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text + key;
}

std::shared_ptr<Menu> Menu::make(std::string title, std::shared_ptr<const Image> image, std::string identifier,
                                 uint8_t options, MenuElements children) {
    auto m = std::make_shared<Menu>();
    m->title = std::move(title);
    m->image = std::move(image);
    m->identifier = std::move(identifier);
    m->options = options;
    m->children = std::move(children);
    return m;
}

std::shared_ptr<Menu> Menu::replacingChildren(MenuElements newChildren) const {
    return make(title, image, identifier, options, std::move(newChildren));
}

std::shared_ptr<Menu> MenuBuilder::menu(std::string_view identifier) const {
    if (mRoot->identifier == identifier) return mRoot;
    Found f;
    if (!findMenu(mRoot->children, identifier, f)) return nullptr;
    return std::static_pointer_cast<Menu>((*f.list)[f.index]);
}

std::shared_ptr<Command> MenuBuilder::command(std::string_view action) const { return findCommand(mRoot->children, action); }

void MenuBuilder::replaceMenu(std::string_view identifier, std::shared_ptr<Menu> menu) {
    Found f;
    // The root has no slot in a list, so naming it here changes nothing; replaceChildren() can
    // exchange its contents.
    if (!menu || !findMenu(mRoot->children, identifier, f)) return;
    (*f.list)[f.index] = std::move(menu);
}

void MenuBuilder::replaceChildren(std::string_view identifier, const std::function<MenuElements(const MenuElements&)>& make) {
    // The root is changed in place, while any other menu gives up its slot to a new object. A
    // pointer got from menu() earlier therefore shows the edit for the root, but for another menu
    // still refers to the replaced one.
    if (mRoot->identifier == identifier) {
        mRoot->children = make(mRoot->children);
        return;
    }
    Found f;
    if (!findMenu(mRoot->children, identifier, f)) return;
    auto& menu = static_cast<Menu&>(*(*f.list)[f.index]);
    (*f.list)[f.index] = menu.replacingChildren(make(menu.children));
}

void MenuBuilder::insertSiblingBefore(std::shared_ptr<Menu> menu, std::string_view sibling) {
    Found f;
    if (!menu || !findMenu(mRoot->children, sibling, f)) return;
    f.list->insert(f.list->begin() + std::ptrdiff_t(f.index), std::move(menu));
}

void MenuBuilder::insertSiblingAfter(std::shared_ptr<Menu> menu, std::string_view sibling) {
    Found f;
    if (!menu || !findMenu(mRoot->children, sibling, f)) return;
    // With the sibling at index 2 the new menu lands at 3; after the last sibling the position is
    // end(), which insert() accepts.
    f.list->insert(f.list->begin() + std::ptrdiff_t(f.index) + 1, std::move(menu));
}

void MenuBuilder::insertChildAtStart(std::shared_ptr<Menu> menu, std::string_view parent) {
    if (!menu) return;
    // The parameter hides the method of the same name, hence this->. The lookup includes the root,
    // so a new top-level menu can go in here.
    if (auto p = this->menu(parent)) p->children.insert(p->children.begin(), std::move(menu));
}

void MenuBuilder::insertChildAtEnd(std::shared_ptr<Menu> menu, std::string_view parent) {
    if (!menu) return;
    if (auto p = this->menu(parent)) p->children.push_back(std::move(menu));
}

void MenuBuilder::removeMenu(std::string_view identifier) {
    Found f;
    if (!findMenu(mRoot->children, identifier, f)) return;
    f.list->erase(f.list->begin() + std::ptrdiff_t(f.index));
}

MenuSystem& MenuSystem::main() {
    static MenuSystem system = [] {
        MenuSystem s;
        s.mIsMain = true;
        return s;
    }();
    return system;
}

MenuSystem& MenuSystem::context() {
    static MenuSystem system;
    return system;
}

std::shared_ptr<Menu> MenuSystem::standardMenu() const {
    if (!mIsMain) return Menu::make("", nullptr, std::string(MenuIdentifier::root), MENU_OPTIONS_NONE, {});
    const auto top = [](std::string title, std::string_view id, MenuElements children) {
        return Menu::make(std::move(title), nullptr, std::string(id), MENU_OPTIONS_NONE, std::move(children));
    };
    // applicationName is read here, so a later change shows only after setNeedsRebuild(). Help
    // starts without children and yields no rows until something is added to it.
    MenuElements menus{
        top(applicationName, MenuIdentifier::application,
            {section(MenuIdentifier::quit, {command("Quit " + applicationName, StandardAction::terminate, "q")})}),
        top("File", MenuIdentifier::file,
            {section(MenuIdentifier::close, {command("Close Window", StandardAction::closeWindow, "w")})}),
        top("Edit", MenuIdentifier::edit,
            {section(MenuIdentifier::undoRedo,
                     {command("Undo", StandardAction::undo, "z"),
                      command("Redo", StandardAction::redo, "z", KEY_MODIFIER_COMMAND | KEY_MODIFIER_SHIFT)}),
             section(MenuIdentifier::standardEdit,
                     {command("Cut", StandardAction::cut, "x"), command("Copy", StandardAction::copy, "c"),
                      command("Paste", StandardAction::paste, "v"), command("Delete", StandardAction::delete_),
                      command("Select All", StandardAction::selectAll, "a")})}),
        top("Format", MenuIdentifier::format,
            {section(MenuIdentifier::text,
                     {command("Bold", StandardAction::toggleBoldface, "b"), command("Italic", StandardAction::toggleItalics, "i"),
                      command("Underline", StandardAction::toggleUnderline, "u")})}),
        top("View", MenuIdentifier::view,
            {section(MenuIdentifier::fullscreen,
                     {command("Enter Full Screen", StandardAction::toggleFullScreen, "f",
                              KEY_MODIFIER_COMMAND | KEY_MODIFIER_CONTROL)})}),
        top("Window", MenuIdentifier::window,
            {section(MenuIdentifier::minimizeAndZoom, {command("Minimize", StandardAction::minimize, "m")})}),
        top("Help", MenuIdentifier::help, {}),
    };
    return Menu::make("", nullptr, std::string(MenuIdentifier::root), MENU_OPTIONS_NONE, std::move(menus));
}

std::shared_ptr<Menu> MenuSystem::menu() {
    // Both the build and setNeedsRebuild() raise the count: a first menu() gives 1,
    // setNeedsRebuild() 2, the next menu() 3. A caller that remembers the generation must read it
    // after menu(), or its own call makes the number out of date. mBuilt is set only once the
    // delegate returns, so buildMenu must not call menu() on this system, which would start
    // another build.
    if (!mBuilt) {
        MenuBuilder builder(*this, standardMenu());
        if (mIsMain)
            if (const auto delegate = Application::delegate()) delegate->buildMenu(builder);
        mBuilt = builder.root();
        ++mGeneration;
    }
    return mBuilt;
}

void MenuSystem::setNeedsRebuild() {
    mBuilt.reset();
    ++mGeneration;
}

ValidatedCommand validateCommand(const Command& command, Responder* chainStart) {
    // The target edits a copy, so the command in the menu tree keeps its own title, state and
    // attributes, and each validation starts afresh from them.
    auto copy = std::make_shared<Command>(command);
    Responder* target = chainStart ? chainStart->targetForAction(command.action, &command) : nullptr;
    if (!target) copy->attributes |= MENU_ELEMENT_ATTRIBUTE_DISABLED;
    else target->validateCommand(*copy);
    return {copy, target};
}

std::vector<MenuRow> menuRows(const Menu& menu) {
    std::vector<MenuRow> rows;
    bool pendingSeparator = false;
    appendRows(menu.children, rows, pendingSeparator);
    return rows;
}

}  // namespace pemlark::ui
