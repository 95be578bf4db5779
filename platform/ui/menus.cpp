/*
 * Builds pop-up menus on QMenu, where each item wraps one QAction of its menu. An item enters
 * itself in the menu's list when constructed and leaves it when destroyed. Choosing an item and
 * opening the menu both reach the handlers through the guard.
 */
#include "platform/ui/menus.h"

#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_application.h"
#include "platform/ui/ui_text.h"

#include <QMenu>

#include <algorithm>

TMenuItem::TMenuItem(TPopupMenu& menu) : menu(&menu), action(menu.qtMenu->addAction(QString()))
{
    menu.entries.push_back(this);
    QObject::connect(action, &QAction::triggered, [this] { callHandler(OnClick); });
}

TMenuItem::~TMenuItem()
{
    // The destructor reaches into the menu, so an item must be destroyed before its menu.
    auto& entries = menu->entries;
    entries.erase(std::remove(entries.begin(), entries.end(), this), entries.end());
    menu->qtMenu->removeAction(action);
    delete action;
}

std::string TMenuItem::caption() const { return fromQString(action->text()); }
void TMenuItem::setCaption(std::string_view caption) { action->setText(toQString(caption)); }
bool TMenuItem::enabled() const { return action->isEnabled(); }
void TMenuItem::setEnabled(bool enabled) { action->setEnabled(enabled); }
bool TMenuItem::visible() const { return action->isVisible(); }
void TMenuItem::setVisible(bool visible) { action->setVisible(visible); }
void TMenuItem::click() { action->trigger(); }

TPopupMenu::TPopupMenu()
{
    // Must come before the QMenu is made: Qt allows no widget without an application object.
    ensureUiApplication();
    qtMenu = std::make_unique<QMenu>();
    QObject::connect(qtMenu.get(), &QMenu::aboutToShow, [this] { callHandler(OnPopup); });
}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::popup(QPoint at) { qtMenu->popup(at); }
