// The base of every control: a Qt widget placed by pixels in its parent, with the VCL-style properties
// the forms set. A control is created on a parent (a form, a panel) and deletes its widget when it goes.
#pragma once

#include "keys.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TWinControl;

// Colours as 0x00BBGGRR.
using TColor = unsigned int;
enum : TColor { clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clGreen = 0x008000, clBlue = 0xFF0000 };

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TControl {
  public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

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
    bool enabled() const;
    void setEnabled(bool enabled);

    TAlign align() const { return alignment; }
    void setAlign(TAlign align);

    // Font attributes set here override the parent's; the rest follow it.
    void setFontName(std::string_view name);
    void setFontHeight(int pixels);
    void setFontBold(bool bold);
    void setFontColor(TColor color);
    int fontHeight() const;
    bool fontBold() const;

    TWinControl* parent() const { return parentControl; }
    QWidget* widget() const { return qtWidget; }

    // The control that wraps a widget, or null.
    static TControl* of(const QObject* widget);

  protected:
    TControl(QWidget* widget, TWinControl* parent);

  private:
    QPointer<QWidget> qtWidget;
    TWinControl* parentControl;
    TAlign alignment = alNone;
    QFont ownFont;
};

// A control that can hold the focus and other controls.
class TWinControl : public TControl {
  public:
    ~TWinControl() override;

    // Position among the parent's controls when Tab moves the focus; the first visible, enabled
    // control in this order gets the focus when the form shows.
    int tabOrder() const;
    void setTabOrder(int order);
    bool tabStop() const { return stops; }
    void setTabStop(bool tabStop) { stops = tabStop; }
    bool canFocus() const;
    void setFocus();
    bool focused() const;

    // Keys reach the focused control after the form's action short-cuts; setting key to 0 ends the key.
    std::function<void(int& key, TShiftState shift)> OnKeyDown;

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
