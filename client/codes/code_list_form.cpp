#include "client/codes/code_list_form.h"

#include "client/codes/code_help.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"

namespace {

const TCodeListKind markUseKind{"MarkUse", "積分使用列表", "積分", 100, "積分折扣", 100, "client_help/setting.htm"};
const TCodeListKind couponBuyKind{"CouponBuy", "儲值購買列表", "金額", 100, "所值", 100, "client_help/setting.htm"};
const TCodeListKind soStatusKind{"SOStatus", "銷售備註列表", "編號", 0, "備註", 300, "help/setting.htm"};

}  // namespace

TCodeListForm::TCodeListForm(TForm* owner, const TCodeListKind& kind)
    : TForm(owner), actionPanel(*this), closeButton(actionPanel), grid(*this), ActionList1(*this),
      closeAction(ActionList1), helpAction(ActionList1), kind(kind)
{
    setCaption(kind.caption);
    setPosition(poOwnerFormCenter);
    setFontName("細明體");
    setFontHeight(16);
    setBounds(0, 0, 800, 600);

    actionPanel.setAlign(alTop);
    actionPanel.setHeight(41);
    closeAction.setCaption("關閉 Esc");
    closeAction.setShortCut(shortCut(vkEscape));
    closeAction.OnExecute = [this] { closeActionExecute(); };
    helpAction.setShortCut(shortCut(vkF1));
    helpAction.OnExecute = [this] { helpActionExecute(); };
    closeButton.setBounds(1, 1, 90, 39);
    closeButton.setAction(&closeAction);

    grid.setAlign(alClient);
    grid.setColCount(3);
    grid.setRowCount(1);
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setDefaultRowHeight(20);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    const struct {
        const char* title;
        int width;
    } columns[] = {{"ID", 1}, {kind.title1, kind.width1}, {kind.title2, kind.width2}};
    for (int col = 0; col < 3; ++col) {
        grid.setCell(col, 0, columns[col].title);
        grid.setColWidth(col, columns[col].width);
    }
    grid.OnDblClick = [this] { gridDblClick(); };
}

void TCodeListForm::loadList()
{
    grid.setFixedRows(0);
    grid.setRowCount(1);
    connection->appendString(kind.table);
    if (!connection->sendCommand(listCommand) || !connection->receiveMessage())
        return;
    int32_t count = connection->readInt4();
    for (int32_t row = 1; row <= count; ++row) {
        int32_t oid = connection->readInt4();
        std::string first = connection->readString();
        std::string second = connection->readString();
        if (connection->readFailed())
            break;
        grid.setRowCount(row + 1);
        grid.setCell(0, row, std::to_string(oid));
        grid.setCell(1, row, first);
        grid.setCell(2, row, second);
    }
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        grid.setRow(1);
    }
}

void TCodeListForm::gridDblClick()
{
    if (!actionPanel.visible() && grid.selection().top >= 1)
        setModalResult(mrOk);
}

void TCodeListForm::closeActionExecute() { setModalResult(mrCancel); }

void TCodeListForm::helpActionExecute() { openProgramPage(kind.helpPage); }

TMarkUseListForm::TMarkUseListForm(TForm* owner) : TCodeListForm(owner, markUseKind)
{
    OnShow = [this] { loadList(); };
}

TCouponBuyListForm::TCouponBuyListForm(TForm* owner) : TCodeListForm(owner, couponBuyKind)
{
    OnShow = [this] { loadList(); };
}

TSOStatusListForm::TSOStatusListForm(TForm* owner)
    : TCodeListForm(owner, soStatusKind), selectPanel(*this), XiButton3(selectPanel), XiButton4(selectPanel)
{
    selectPanel.setAlign(alTop);
    selectPanel.setHeight(41);
    selectPanel.setTop(41);
    selectPanel.setVisible(false);
    XiButton3.setBounds(1, 1, 90, 39);
    XiButton3.setCaption("選擇");
    XiButton3.OnClick = [this] { XiButton3Click(); };
    XiButton4.setBounds(92, 1, 90, 39);
    XiButton4.setAction(&closeAction);
    grid.setDefaultRowHeight(28);
    grid.OnClick = [this] { gridClick(); };
}

void TSOStatusListForm::loadList()
{
    grid.setColCount(3);
    TCodeListForm::loadList();
    if (grid.rowCount() < 2 || !selectPanel.visible())
        return;
    grid.setColCount(4);
    grid.setCell(3, 0, "選擇");
    for (int row = 1; row < grid.rowCount(); ++row)
        grid.setCell(3, row, "否");
}

void TSOStatusListForm::gridClick()
{
    int row = grid.selection().top;
    if (actionPanel.visible() || row < 1)
        return;
    if (selectPanel.visible())
        grid.setCell(grid.colCount() - 1, row, "是");
    else
        setModalResult(mrOk);
}

void TSOStatusListForm::XiButton3Click() { setModalResult(mrOk); }
