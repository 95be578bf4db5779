#include "string_grid.h"

#include "handler_guard.h"
#include "ui_text.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

namespace {

QTableWidget* table(const TStringGrid& grid) { return static_cast<QTableWidget*>(grid.widget()); }

}  // namespace

TStringGrid::TStringGrid(TWinControl& parent) : TWinControl(new QTableWidget(parent.widget()), &parent, true)
{
    QTableWidget* t = table(*this);
    widget()->resize(320, 120);
    t->verticalHeader()->hide();
    t->horizontalHeader()->hide();
    t->horizontalHeader()->setHighlightSections(false);
    t->verticalHeader()->setMinimumSectionSize(1);
    t->horizontalHeader()->setMinimumSectionSize(1);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setColumnCount(5);
    t->setRowCount(5);
    setOptions(0);
    QObject::connect(t, &QTableWidget::cellClicked, [this] { callHandler(OnClick); });
    QObject::connect(t, &QTableWidget::cellDoubleClicked, [this] { callHandler(OnDblClick); });
}

int TStringGrid::colCount() const { return table(*this)->columnCount(); }
void TStringGrid::setColCount(int count) { table(*this)->setColumnCount(count); }
int TStringGrid::rowCount() const { return table(*this)->rowCount() + fixed; }
void TStringGrid::setRowCount(int count) { table(*this)->setRowCount(std::max(count - fixed, 0)); }

void TStringGrid::setFixedRows(int rows)
{
    int all = rowCount();
    rows = rows > 0 ? 1 : 0;
    if (rows == fixed)
        return;
    QTableWidget* t = table(*this);
    if (rows) {
        for (int c = 0; c < t->columnCount(); ++c)
            t->setHorizontalHeaderItem(c, new QTableWidgetItem(t->item(0, c) ? t->item(0, c)->text() : QString()));
        t->removeRow(0);
    } else {
        t->insertRow(0);
        for (int c = 0; c < t->columnCount(); ++c)
            if (QTableWidgetItem* heading = t->horizontalHeaderItem(c))
                t->setItem(0, c, new QTableWidgetItem(heading->text()));
    }
    fixed = rows;
    t->horizontalHeader()->setVisible(fixed == 1);
    setRowCount(all);
}

void TStringGrid::setOptions(int options)
{
    flags = options;
    QTableWidget* t = table(*this);
    t->setSelectionBehavior(options & goRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    t->setEditTriggers(options & goEditing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                 QAbstractItemView::AnyKeyPressed
                                           : QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setSectionResizeMode(options & goColSizing ? QHeaderView::Interactive : QHeaderView::Fixed);
}

std::string TStringGrid::cell(int col, int row) const
{
    QTableWidget* t = table(*this);
    const QTableWidgetItem* item = row < fixed ? t->horizontalHeaderItem(col) : t->item(row - fixed, col);
    return item ? fromQString(item->text()) : std::string();
}

void TStringGrid::setCell(int col, int row, std::string_view text)
{
    QTableWidget* t = table(*this);
    if (col < 0 || col >= t->columnCount() || row < 0 || row >= rowCount())
        return;
    if (row < fixed)
        t->setHorizontalHeaderItem(col, new QTableWidgetItem(toQString(text)));
    else if (QTableWidgetItem* item = t->item(row - fixed, col))
        item->setText(toQString(text));
    else
        t->setItem(row - fixed, col, new QTableWidgetItem(toQString(text)));
}

int TStringGrid::colWidth(int col) const { return table(*this)->columnWidth(col); }
void TStringGrid::setColWidth(int col, int width) { table(*this)->setColumnWidth(col, width); }
void TStringGrid::setDefaultRowHeight(int height) { table(*this)->verticalHeader()->setDefaultSectionSize(height); }

int TStringGrid::row() const { return table(*this)->currentRow() + fixed; }
void TStringGrid::setRow(int row) { table(*this)->setCurrentCell(row - fixed, std::max(col(), 0)); }
int TStringGrid::col() const { return table(*this)->currentColumn(); }
void TStringGrid::setCol(int col) { table(*this)->setCurrentCell(std::max(table(*this)->currentRow(), 0), col); }
