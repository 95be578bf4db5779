// The base of every control: a Qt widget placed by pixels in its parent, with the VCL-style properties
// the forms set. A control is created on a parent (a form, a panel) and deletes its widget when it goes.
#pragma once

#include "platform/ui/graphics.h"
#include "platform/ui/keys.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TWinControl;
class TForm;
class TPopupMenu;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
// How a text lies across its control.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TControl {
  public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    // The name of the control's class, such as "TLabel" or "TALEdit" (a form's own class for a form).
    std::string className() const;

    int left() const;
    int top() const;
    virtual int width() const;
    virtual int height() const;
    void setLeft(int left);
    void setTop(int top);
    void setWidth(int width);
    void setHeight(int height);
    virtual void setBounds(int left, int top, int width, int height);

    bool visible() const;
    virtual void setVisible(bool visible);
    // Puts the control in front of the other controls of its parent.
    void bringToFront();
    bool enabled() const;
    void setEnabled(bool enabled);

    TAlign align() const { return alignment; }
    void setAlign(TAlign align);

    // The background colour.
    TColor color() const { return backColor; }
    void setColor(TColor color);

    // The font as the control shows it: its own attributes over those it takes from its parent.
    TFont font() const;
    void setFont(const TFont& font);
    // Font attributes set here override the parent's; the rest follow it.
    void setFontName(std::string_view name);
    void setFontHeight(int pixels);
    void setFontBold(bool bold);
    void setFontColor(TColor color);
    int fontHeight() const;
    bool fontBold() const;
    // The colour of the control's text: its own, else its parent's.
    TColor fontColor() const;

    // A number of the form's own choosing.
    int tag() const { return tagValue; }
    void setTag(int tag) { tagValue = tag; }
    // The tip shown when the mouse rests on the control.
    std::string hint() const;
    void setHint(std::string_view hint);

    // The menu that a right click on the control opens.
    TPopupMenu* popupMenu() const { return menu; }
    void setPopupMenu(TPopupMenu* popupMenu);

    TWinControl* parent() const { return parentControl; }
    // The form the control is on (a form's own form is itself).
    TForm* form() const { return hostForm; }
    QWidget* widget() const { return qtWidget; }

    // The control that wraps a widget, or null.
    static TControl* of(const QObject* widget);

  protected:
    TControl(QWidget* widget, TWinControl* parent);
    // The colour a control of this kind starts with, without painting it.
    void setDefaultColor(TColor color) { backColor = color; }
    // Applies the palette after a change of colours.
    virtual void applyColors();
    // The user changed what the control holds: the form has typed changes.
    void userChanged();

  private:
    friend class TForm;
    QPointer<QWidget> qtWidget;
    TWinControl* parentControl;
    TForm* hostForm;
    TAlign alignment = alNone;
    QFont ownFont;
    std::string ownLogFont;  // the stored record of the font set, which font() carries
    TColor backColor = clBtnFace;
    bool ownBackColor = false;
    TColor textColor = clWindowText;
    bool ownTextColor = false;
    int tagValue = 0;
    TPopupMenu* menu = nullptr;
};

// A control that can hold the focus and other controls.
class TWinControl : public TControl {
  public:
    ~TWinControl() override;

    // The controls placed on this one, in the order they were created.
    const std::vector<TControl*>& controls() const { return children; }

    // Position among the parent's controls when Tab moves the focus; the first visible, enabled
    // control in this order gets the focus when the form shows.
    int tabOrder() const;
    void setTabOrder(int order);
    bool tabStop() const { return stops; }
    void setTabStop(bool tabStop) { stops = tabStop; }
    bool canFocus() const;
    void setFocus();
    bool focused() const;

    // Keys reach the focused control after the form's action short-cuts (and the form's own OnKeyDown
    // when it previews keys); setting key to 0 ends the key.
    std::function<void(int& key, TShiftState shift)> OnKeyDown;
    // Then the character a key types (Enter is 13, Esc 27, Backspace 8; only one-byte characters):
    // setting it to 0 drops it, another character is typed in its place.
    std::function<void(char& key)> OnKeyPress;
    // The control becomes, or stops being, the form's active control.
    std::function<void()> OnEnter;
    std::function<void()> OnExit;

    const std::vector<TWinControl*>& tabList() const { return tabControls; }
    // Lays out the aligned child controls again.
    void realign();

  protected:
    TWinControl(QWidget* widget, TWinControl* parent, bool tabStop);

  private:
    friend class TControl;
    std::vector<TControl*> children;
    std::vector<TWinControl*> tabControls;
    bool stops;
};
