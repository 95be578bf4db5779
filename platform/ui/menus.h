// Pop-up menus: a right click on a control opens its menu; an item runs its handler.
#pragma once

#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class TPopupMenu;

class TMenuItem {
  public:
    explicit TMenuItem(TPopupMenu& menu);
    ~TMenuItem();
    TMenuItem(const TMenuItem&) = delete;
    TMenuItem& operator=(const TMenuItem&) = delete;

    // "&" marks the key of the item.
    std::string caption() const;
    void setCaption(std::string_view caption);
    bool enabled() const;
    void setEnabled(bool enabled);
    bool visible() const;
    void setVisible(bool visible);

    std::function<void()> OnClick;
    // Chooses the item as the user would (nothing happens when it is disabled).
    void click();

  private:
    TPopupMenu* menu;
    QAction* action;
};

class TPopupMenu {
  public:
    TPopupMenu();
    ~TPopupMenu();
    TPopupMenu(const TPopupMenu&) = delete;
    TPopupMenu& operator=(const TPopupMenu&) = delete;

    const std::vector<TMenuItem*>& items() const { return entries; }
    // Opens the menu at a point of the screen; it stays open while the program goes on.
    void popup(QPoint at);
    // Runs before the menu opens.
    std::function<void()> OnPopup;

    QMenu* widget() const { return qtMenu.get(); }

  private:
    friend class TMenuItem;
    std::unique_ptr<QMenu> qtMenu;
    std::vector<TMenuItem*> entries;
};
