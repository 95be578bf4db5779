// A printed document drawn from a window whose controls are its fields, the window being its own designer:
// with "Position and Font Setting" the fields are moved and resized on a 10-pixel grid, and the Edit
// commands change the selected field's font, colour, text and visibility; "&Save" keeps the layout as
// rows of a local table, one per field and one for the window, which every later creation of the window
// applies over its built-in design, also when it is made only to print.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/quelm_database.h"
#include "platform/ui/form_designer.h"
#include "platform/ui/toolkit.h"

class TFieldLayoutForm : public TForm {
  public:
    // The window's name, under which its rows are kept.
    TFieldLayoutForm(TForm* owner, const char* windowName);

    TPanel menuBar;
    TButton formMenuButton;  // "&Form"
    TButton editMenuButton;  // "Edit"
    TPopupMenu formMenu, editMenu;
    TMenuItem SetValue1, SetPosition1, Save1, Print1, Reset1, Close1;
    TMenuItem Font1, Color1, Visible1, Delete1, text1;
    TActionList ActionList1;
    TAction saveAction, printAction, closeAction, fontAction, visibleAction, invisibleAction, textAction;
    TFormDesigner FormDesigner1;
    TFontDialog FontDialog1;
    TColorDialog ColorDialog1;

    // The field last selected in the designer; null at first.
    TControl* currentControl = nullptr;

    void SetValue1Click();
    void SetPosition1Click();
    void Save1Click();
    virtual void Print1Click() = 0;
    void Reset1Click();
    void Close1Click();
    void Font1Click();
    void Color1Click();
    void Visible1Click();
    void Delete1Click();
    void textClick();
    void FormDesigner1SelectControl(TControl& control);

    // The field of that name, or null.
    TControl* field(const std::string& name) const;
    const std::string& windowName() const { return name; }

  protected:
    // Makes each control one of the window's fields under its name, in the order of creation.
    void addFields(std::initializer_list<std::pair<TControl*, const char*>> named);
    // A surface on which the designer shows its grid.
    void addSurface(TWinControl& surface) { FormDesigner1.addSurface(surface); }

    // The stored rows of the window over its controls, and the window's rows written or removed; Row is
    // the window's table.
    template <class Row>
    void applyRows();
    template <class Row>
    void insertRows();
    template <class Row>
    void removeRows();

    virtual void loadLayout() = 0;
    virtual void saveLayout() = 0;
    virtual void removeLayout() = 0;

  private:
    std::string name;
    std::vector<std::pair<std::string, TControl*>> fields;
    quelmBuffer texts;
};
