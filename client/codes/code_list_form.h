// The simple code lists: a whole code table in a grid, one record a row, column 0 the record's oid
// (one pixel wide) and columns 1 and 2 the two fields the table shows. With its action panel hidden a list
// is a chooser: a double-click on a record closes it with OK and the opener reads that row.
#pragma once

#include "platform/ui/toolkit.h"

class WWWconnection;

// What sets one list apart from the others.
struct TCodeListKind {
    const char* table;  // the table and its list request
    const char* caption;
    const char* title1;
    int width1;
    const char* title2;
    int width2;
    const char* helpPage;  // below the program folder
};

class TCodeListForm : public TForm {
  public:
    TCodeListForm(TForm* owner, const TCodeListKind& kind);

    WWWconnection* connection = nullptr;

    TPanel actionPanel;
    TButton closeButton;
    TStringGrid grid;
    TActionList ActionList1;
    TAction closeAction;
    TAction helpAction;

    // Fetches the whole table into the grid.
    virtual void loadList();
    void gridDblClick();
    void closeActionExecute();
    void helpActionExecute();

  protected:
    const TCodeListKind& kind;
};

// "積分使用列表": the point-use rules, fewest points first; loads itself when shown.
class TMarkUseListForm : public TCodeListForm {
  public:
    explicit TMarkUseListForm(TForm* owner);
};

// "儲值購買列表": the stored-value offers, lowest price first; loads itself when shown.
class TCouponBuyListForm : public TCodeListForm {
  public:
    explicit TCouponBuyListForm(TForm* owner);
};

// "銷售備註列表": the ready-made order remarks. With its select panel shown the rows are marked by clicks
// ("是" in a last column "選擇") and "選擇" confirms them.
class TSOStatusListForm : public TCodeListForm {
  public:
    explicit TSOStatusListForm(TForm* owner);

    TPanel selectPanel;
    TButton XiButton3;  // "選擇"
    TButton XiButton4;  // close

    void loadList() override;
    void gridClick();
    void XiButton3Click();
};
