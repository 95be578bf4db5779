// Every form of the counter program, made offscreen on a screen of 1024 x 768 and on one of 1280 x 1024:
// the window fits the screen, each caption fits its control, each item of a list has a row of its own
// in which its text fits, each control showing text lies within the control holding it, and no two
// visible controls side by side that show text overlap, but in the designs listed below that stack them on purpose. The forms come from the program's headers (counter_forms.h), so
// a form added later is walked too; one that needs more than its owner is made from the table of
// unshown_forms.cpp, and the walk fails until it is added there.
// The same forms are then shown, one after the other, over a chain with a row in its lists (logged in to
// the server program as ADMIN), as a clerk opens them: the control a form focuses when it opens keeps
// the focus, and the control the form's description names gets it; every text of a grid lies within its
// column as the form draws it, a list selects its first row and Down at open moves it without turning a
// filter, and the order form's line grid shows every column of a line (with a line in it); its caption is
// on the screen, and a caption that stands beside a grid in the design stays beside it as the window opens
// and when it is maximised, when a list's columns reach across it; a button whose action has a key shows
// the key, a change on F3
// has its button; a form that saves what is typed into it asks before Esc or its close button drops a
// typed change, and stays open on "否"; and Esc closes every form.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/customers/customer_form.h"
#include "client/orders/change_status_form.h"
#include "client/orders/so_form.h"
#include "client/products/product_list_form.h"
#include "client/products/purchase_form.h"
#include "client/shell/local_database.h"
#include "engine/query/typed_cursor.h"
#include "helpers/number_text.h"
#include "platform/big5.h"
#include "platform/ui/toolkit.h"
#include "platform/ui/ui_application.h"
#include "platform/ui/ui_script.h"
#include "platform/ui/ui_text.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/orders.h"
#include "tables/returns.h"
#include "tests/client/counter_fixture.h"
#include "tests/client/forms/counter_forms.h"
#include "tests/client/unshown_forms.h"
#include "tests/support/report_chain.h"
#include "tests/support/test_support.h"

namespace {

// Designs that stack text on purpose: in the form, the control showing the first text may lie over (or
// under) the one showing the second.
struct TStack {
    const char* form;
    const char* text;
    const char* otherText;
};
const TStack stacks[] = {
    // The field layouts: fields are placed freely on the paper by the shop, over their sample texts.
    {"TReceipt2Form", "*", "*"},
    {"TReceiptCardForm", "*", "*"},
    // Never shown: the SMS sender's edits hold one message.
    {"TKorSMSForm", "*", "*"},
};

bool stacked(const std::string& form, const std::string& text, const std::string& otherText)
{
    auto matches = [](const char* pattern, const std::string& text) { return std::string(pattern) == "*" || text == pattern; };
    for (const TStack& stack : stacks)
        if (form == stack.form && ((matches(stack.text, text) && matches(stack.otherText, otherText)) ||
                                   (matches(stack.text, otherText) && matches(stack.otherText, text))))
            return true;
    return false;
}

std::string big5(const QString& text) { return fromQString(text); }

std::string box(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// What a control shows as its own text; empty for a control that shows none (a container, a grid).
QString shownText(TControl& control)
{
    QWidget* w = control.widget();
    if (auto* panel = dynamic_cast<TPanel*>(&control))
        return toQString(panel->caption());
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text().remove(QLatin1Char('&'));
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text().isEmpty() ? QStringLiteral(" ") : edit->text();
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QDateTimeEdit*>(w) || qobject_cast<QTextEdit*>(w))
        return QStringLiteral(" ");
    return {};
}

class FormWalk {
  public:
    explicit FormWalk(std::string name) : name(std::move(name)) {}

    void walk(TForm& form)
    {
        int screenW = screenWidth(), screenH = screenHeight();
        if (form.windowState() != wsMaximized && (form.width() > screenW || form.height() > screenH))
            fault("the window is " + std::to_string(form.width()) + "x" + std::to_string(form.height()));
        std::map<QWidget*, std::vector<TControl*>> byParent;
        std::set<QWidget*> holdingText;
        for (TControl* control : form.components()) {
            QWidget* w = control->widget();
            if (!w->isVisibleTo(form.widget()))
                continue;
            fits(*control);
            within(*control);
            if (!shownText(*control).isEmpty())
                for (QWidget* up = w->parentWidget(); up && up != form.widget(); up = up->parentWidget())
                    holdingText.insert(up);
        }
        // Controls that show text, and containers that hold such controls, side by side.
        for (TControl* control : form.components()) {
            QWidget* w = control->widget();
            if (w->isVisibleTo(form.widget()) && (!shownText(*control).isEmpty() || holdingText.count(w)))
                byParent[w->parentWidget()].push_back(control);
        }
        for (auto& [parent, controls] : byParent)
            for (size_t i = 0; i < controls.size(); ++i)
                for (size_t j = i + 1; j < controls.size(); ++j)
                    overlap(*controls[i], *controls[j]);
    }

    std::vector<std::string> faults;

  private:
    void fault(const std::string& what) { faults.push_back(name + ": " + what); }

    // The caption's text within the control: its width and its line height.
    void fits(TControl& control)
    {
        QWidget* w = control.widget();
        QFontMetrics metrics(w->font());
        QRect room = w->contentsRect();
        auto check = [&](const QString& text, int needWidth, int needHeight, const QRect& within) {
            if (needWidth > within.width() || needHeight > within.height())
                fault("\"" + big5(text) + "\" needs " + std::to_string(needWidth) + "x" + std::to_string(needHeight) +
                      " in " + box(within) + " of " + control.className() + " at " + box(w->geometry()));
        };
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            QTabBar* bar = tabs->tabBar();
            QFontMetrics tabMetrics(bar->font());
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i))
                    check(bar->tabText(i), tabMetrics.horizontalAdvance(bar->tabText(i)), tabMetrics.height(),
                          bar->tabRect(i));
            return;
        }
        if (auto* status = qobject_cast<QStatusBar*>(w)) {
            for (QLabel* panel : status->findChildren<QLabel*>())
                if (!panel->text().isEmpty())
                    check(panel->text(), QFontMetrics(panel->font()).horizontalAdvance(panel->text()),
                          QFontMetrics(panel->font()).height(), QRect(panel->pos(), panel->size()));
            return;
        }
        if (auto* list = dynamic_cast<TListBox*>(&control)) {
            // Each item in a row of its own height, the whole list within the control.
            for (int i = 0; i < list->itemCount(); ++i) {
                QString item = toQString(list->item(i));
                check(item, metrics.horizontalAdvance(item), metrics.height(), QRect(0, 0, room.width(), list->itemHeight()));
            }
            if (list->itemCount() * list->itemHeight() > room.height())
                fault(control.className() + " holds " + std::to_string(list->itemCount()) + " rows of " +
                      std::to_string(list->itemHeight()) + " in " + std::to_string(room.height()));
            return;
        }
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QDateTimeEdit*>(w) ||
            qobject_cast<QTextEdit*>(w))
            return;  // values, not captions
        QString text = shownText(control);
        if (text.isEmpty())
            return;
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->wordWrap()) {
            QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text);
            check(text, needed.width(), needed.height(), room);
            return;
        }
        QRect needed = metrics.boundingRect(QRect(0, 0, 100000, 100000), 0, text);
        int extra = 0;
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
            extra = w->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                    w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        else if (qobject_cast<QGroupBox*>(w))
            extra = 8;  // the frame's corner before the title
        check(text, needed.width() + extra, needed.height(), qobject_cast<QGroupBox*>(w) ? w->rect() : room);
    }

    // A control that shows text lies within the control holding it, where it can be seen whole.
    void within(TControl& control)
    {
        QWidget* w = control.widget();
        QWidget* holder = w->parentWidget();
        // A tab's page takes its size when the tabs are first shown.
        if (holder == nullptr || w->isWindow() || shownText(control).isEmpty() ||
            qobject_cast<QStackedWidget*>(holder->parentWidget()) != nullptr)
            return;
        if (!holder->rect().contains(w->geometry()))
            fault(control.className() + " \"" + big5(shownText(control)) + "\" at " + box(w->geometry()) +
                  " lies outside its holder of " + std::to_string(holder->width()) + "x" +
                  std::to_string(holder->height()));
    }

    void overlap(TControl& a, TControl& b)
    {
        QRect both = a.widget()->geometry().intersected(b.widget()->geometry());
        if (both.isEmpty())
            return;
        auto text = [](TControl& c) {
            QString shown = shownText(c);
            return shown.isEmpty() ? std::string("(its controls)") : big5(shown);
        };
        std::string textA = text(a), textB = text(b);
        if (stacked(name, textA, textB))
            return;
        fault(a.className() + " \"" + textA + "\" at " + box(a.widget()->geometry()) + " overlaps " + b.className() +
              " \"" + textB + "\" at " + box(b.widget()->geometry()));
    }

    std::string name;
};

class FormWalkTest : public ::testing::TestWithParam<QSize> {
  protected:
    void SetUp() override { forms.open(GetParam()); }

    UnshownForms forms;
};

TEST_P(FormWalkTest, EveryFormFitsTheScreenAndItsTexts)
{
    if (!forms.runsHere())
        return;
    std::vector<std::string> faults;
    int walked = 0;
    for (const TCounterForm& found : counterForms()) {
        std::string fault;
        std::unique_ptr<TForm> form = forms.make(found, fault);
        if (!fault.empty())
            faults.push_back(fault);
        if (!form)
            continue;
        FormWalk walk(found.name);
        walk.walk(*form);
        faults.insert(faults.end(), walk.faults.begin(), walk.faults.end());
        ++walked;
    }
    EXPECT_GT(walked, 40);
    for (const std::string& fault : faults)
        ADD_FAILURE() << big5ToUtf8(fault);
}

std::string screenName(const ::testing::TestParamInfo<QSize>& info)
{
    return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
}

INSTANTIATE_TEST_SUITE_P(Screens, FormWalkTest, ::testing::Values(QSize(1024, 768), QSize(1280, 1024)), screenName);

// Forms the shown walk leaves alone: the main window is the program itself, and the forms of madeHere
// need more than their owner.
const std::set<std::string> notShown = {"TMainForm"};

// The control a form's description names as the one that has the focus when the form opens.
template <class Form, auto member>
TWinControl* named(TForm& form)
{
    return &(static_cast<Form&>(form).*member);
}
const std::map<std::string, TWinControl* (*)(TForm&)> focusAtOpen = {
    {"TSOForm", named<TSOForm, &TSOForm::soId>},
    {"TCustomerForm", named<TCustomerForm, &TCustomerForm::name>},
    {"TProductListForm", named<TProductListForm, &TProductListForm::grid>},
    {"TChangeStatusForm", named<TChangeStatusForm, &TChangeStatusForm::statusChange>},
};

// Forms that Esc does not close: the login dialog ends the program with it; the others are never shown
// to a clerk (they print, send or show on the customers' screen).
const std::set<std::string> notClosedByEsc = {"TEmployeeLoginForm", "TDeliveryFRForm", "TReceiptFRForm",
                                              "TScreenFRForm", "TKorSMSForm"};

// The name a caption shows for a short-cut: "F2", "Esc", "Ctrl+A".
std::string keyName(TShortCut key)
{
    int code = key & 0xFF;
    std::string name = code >= vkF1 && code <= vkF12 ? "F" + std::to_string(code - vkF1 + 1)
                       : code == vkEscape            ? "Esc"
                                                     : std::string(1, char(code));
    return (key & scCtrl ? "Ctrl+" : "") + name;
}

// A button whose action has a key shows it; the change that F3 makes has its button.
void keysAreShown(TForm& form, const std::function<void(const std::string&)>& fault)
{
    for (TControl* control : form.components()) {
        auto* button = dynamic_cast<TButton*>(control);
        if (!button)
            continue;
        if (!button->visible() && button->caption() == "更改 F3" && (!button->action() || button->action()->enabled()))
            fault("\"更改 F3\" has no button shown");
        TShortCut key = button->action() ? button->action()->shortCut() : 0;
        if (button->visible() && key != 0 && button->caption().find(keyName(key)) == std::string::npos)
            fault("the button \"" + button->caption() + "\" does not show its key " + keyName(key));
    }
}

// A record of a code table with its code and name.
template <class T>
void putCode(const char* id, const char* name)
{
    T record{};
    record.id = id;
    record.name = name;
    insertWithOid(record);
}

// A canvas that draws on a scratch picture and keeps where each text went across.
class TextSpans : public TPainterCanvas {
  public:
    TextSpans() : TPainterCanvas(painter), image(8, 8, QImage::Format_RGB32), painter(&image) {}

    void textOut(double x, double, std::string_view text) override
    {
        spans.push_back({x, x + textWidth(text)});
    }

    std::vector<std::pair<double, double>> spans;

  private:
    QImage image;
    QPainter painter;
};

// The texts of the grid's first rows drawn as the form draws them: each one across within its column. A
// list selects its first row, and a maximised list's columns reach across its window.
void gridsShowTheirTexts(TForm& form, const std::function<void(const std::string&)>& fault)
{
    int number = 0;
    for (TControl* control : form.components()) {
        auto* grid = dynamic_cast<TStringGrid*>(control);
        if (!grid || !grid->widget()->isVisibleTo(form.widget()))
            continue;
        std::string which = "grid " + std::to_string(++number) + " ";
        // A list's titles stand in row 0, fixed once rows follow them.
        int firstRow = std::max(grid->fixedRows(), 1);
        if ((grid->options() & goRowSelect) && grid->rowCount() > firstRow && !grid->rowSelected(firstRow))
            fault(which + "opens without its first row selected");
        if ((grid->options() & goRowSelect) && form.windowState() == wsMaximized) {
            int right = 0;
            for (int col = 0; col < grid->colCount(); ++col)
                right = std::max(right, grid->cellRect(col, 0).right);
            int room = static_cast<QAbstractScrollArea*>(grid->widget())->viewport()->width();
            if (right < room - 2)
                fault(which + "leaves " + std::to_string(room - right) + " pixels beside its columns");
        }
        for (int col = 0; col < grid->colCount(); ++col) {
            if (grid->colWidth(col) <= 1)
                continue;
            for (int row = 0; row < std::min(grid->rowCount(), 30); ++row) {
                std::string text = grid->cell(col, row);
                if (text.empty())
                    continue;
                TRect box = grid->cellRect(col, row);
                if (box.width() <= 0)
                    box = TRect{0, 0, grid->colWidth(col), grid->rowHeight(row)};
                TextSpans canvas;
                canvas.font = grid->font();
                if (grid->OnDrawCell)
                    grid->OnDrawCell(canvas, col, row, box, row < grid->fixedRows() ? gdFixed : 0);
                else
                    canvas.textOut(box.left + 2, box.top + 2, text);
                bool cut = false;
                for (auto [from, to] : canvas.spans)
                    cut = cut || from < box.left - 0.5 || to > box.right + 0.5;
                if (cut) {
                    fault(which + "cuts \"" + text + "\" in its column \"" + grid->cell(col, 0) + "\" of " +
                          std::to_string(box.width()));
                    break;
                }
            }
        }
    }
}

// A grid's money column writes all its rows in one of the forms of figures: the amount style, its two-decimal
// style, the plain number, the quantity or the whole number; every figure in it reads back the same through
// that one form. The columns of money are known by their titles.
void oneMoneyFormat(TForm& form, const std::function<void(const std::string&)>& fault)
{
    static const char* const moneyTitles[] = {"價", "金額", "總額", "費用", "現金", "收取", "支付", "尚欠", "成本", "付款"};
    static const QRegularExpression figure(QStringLiteral("^-?[0-9][0-9,]*(\\.[0-9]+)?$"));
    static const std::function<std::string(double)> helpers[] = {
        [](double x) { return formatAmount(x); },
        [](double x) { return formatAmount(x, true); },
        [](double x) { return formatNumber(x); },
        [](double x) { return formatTwoDecimals(x); },
        [](double x) { return formatNumber(x, 0); },
    };
    int number = 0;
    for (TControl* control : form.components()) {
        auto* grid = dynamic_cast<TStringGrid*>(control);
        if (!grid || !grid->widget()->isVisibleTo(form.widget()))
            continue;
        ++number;
        for (int col = 0; col < grid->colCount(); ++col) {
            const std::string title = grid->cell(col, 0);
            bool money = false;
            for (const char* part : moneyTitles)
                money = money || title.find(part) != std::string::npos;
            if (!money || grid->colWidth(col) <= 1)
                continue;
            std::vector<std::string> figures;
            std::string shown;
            for (int row = 1; row < std::min(grid->rowCount(), 30); ++row)
                if (figure.match(toQString(grid->cell(col, row))).hasMatch()) {
                    figures.push_back(grid->cell(col, row));
                    shown += " \"" + figures.back() + "\"";
                }
            bool written = figures.empty();
            for (const auto& helper : helpers) {
                bool all = true;
                for (const std::string& text : figures)
                    all = all && helper(textToFloat(text)) == text;
                written = written || all;
            }
            if (!written)
                fault("grid " + std::to_string(number) + " writes its column \"" + title + "\" in more than one way:" +
                      shown);
        }
    }
}

// The order form's line grid with a line as the clerk fills it in: every column of it in view.
void orderLineInView(TForm& form, const std::function<void(const std::string&)>& fault)
{
    auto* order = dynamic_cast<TSOForm*>(&form);
    if (!order)
        return;
    const char* const line[] = {"1", "P0001", "水洗衣物外套", "2.5", "1,234.00", "10%", "1,371.00",
                                "名牌", "紅", "手洗", "皮帶", "鈕扣", "門市"};
    for (int col = 0; col < 13; ++col)
        order->grid.setCell(col, 1, line[col]);
    int room = static_cast<QAbstractScrollArea*>(order->grid.widget())->viewport()->width();
    for (int col = 1; col < order->grid.colCount(); ++col) {
        TRect box = order->grid.cellRect(col, 1);
        if (box.width() <= 0 || box.right > room)
            fault("the line grid's column \"" + order->grid.cell(col, 0) + "\" is out of view");
    }
}

// What a list's filters hold: each choice, date, tick and typed text of the form, by control.
std::map<TControl*, QString> filterValues(TForm& form)
{
    std::map<TControl*, QString> values;
    for (TControl* control : form.components()) {
        QWidget* w = control->widget();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            values[control] = QString::number(combo->currentIndex()) + " " + combo->currentText();
        else if (auto* date = qobject_cast<QDateTimeEdit*>(w))
            values[control] = date->dateTime().toString(Qt::ISODate);
        else if (auto* tick = qobject_cast<QAbstractButton*>(w); tick && tick->isCheckable())
            values[control] = tick->isChecked() ? "1" : "0";
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            values[control] = edit->text();
    }
    return values;
}

// A list opens with its grid focused: Down at once moves through its rows and changes none of its filters
// (a choice or a date that Down turned would search again for what the clerk never asked).
void downMovesTheList(const std::string& name, TForm& form, const std::function<void(const std::string&)>& fault)
{
    bool list = name.size() > 8 && (name.compare(name.size() - 8, 8, "ListForm") == 0 || name == "TOfficeEntryList");
    if (!list)
        return;
    TStringGrid* grid = nullptr;
    for (TControl* control : form.components())
        if (auto* g = dynamic_cast<TStringGrid*>(control);
            g && !grid && (g->options() & goRowSelect) && g->widget()->isVisibleTo(form.widget()))
            grid = g;
    if (!grid)
        return;
    std::map<TControl*, QString> before = filterValues(form);
    int row = grid->row();
    TWinControl* focused = form.activeControl();
    sendKey(form, vkDown);
    processEvents();
    if (focused != grid)
        fault("opens with the focus on " + (focused ? focused->className() : std::string("none")) + ", not its grid");
    else if (grid->rowCount() > std::max(grid->fixedRows(), 1) + 1 && grid->row() == row)
        fault("Down at open does not move its grid");
    std::map<TControl*, QString> after = filterValues(form);
    for (auto& [control, value] : before)
        if (after[control] != value)
            fault("Down at open turns its " + control->className() + " from \"" + big5(value) + "\" to \"" +
                  big5(after[control]) + "\"");
    if (grid->row() != row)
        grid->setRow(row);
}

// The whole window on the screen, as the window system frames it: its caption and its foot, both sides; a
// maximised window within the screen.
void wholeFrameOnScreen(TForm& form, const std::function<void(const std::string&)>& fault)
{
    QRect window = form.widget()->geometry();
    TRect outer = form.windowState() == wsMaximized
                      ? TRect{window.left(), window.top(), window.left() + window.width(), window.top() + window.height()}
                      : form.outerGeometry();
    if (outer.top < 0 || outer.left < 0 || outer.bottom > screenHeight() || outer.right > screenWidth())
        fault("its frame " + std::to_string(outer.left) + "," + std::to_string(outer.top) + " " +
              std::to_string(outer.width()) + "x" + std::to_string(outer.height()) + " leaves the screen");
}

// Pickers that a form opens for the clerk, and how he opens them: each opens on the screen whole.
const std::map<std::string, void (*)(TForm&)> pickersOpened = {
    // The product picker of the scheme's lines, from the barcode field where the form opens.
    {"TDiscountForm", [](TForm& form) { sendKey(form, 'A', ssCtrl); }},
    {"TPurchaseForm", [](TForm& form) { static_cast<TPurchaseForm&>(form).searchButton.click(); }},
};

void pickerOnScreen(const std::string& name, TForm& form, const std::function<void(const std::string&)>& fault)
{
    auto opens = pickersOpened.find(name);
    if (opens == pickersOpened.end())
        return;
    // Twice: a picker opened again comes where it came the first time.
    for (int time = 1; time <= 2; ++time) {
        bool opened = false;
        queueModalScript([&](TForm& picker) {
            opened = true;
            processEvents();
            wholeFrameOnScreen(picker, [&](const std::string& what) {
                fault("its picker \"" + picker.caption() + "\" (" + std::to_string(time) + "): " + what);
            });
            picker.setModalResult(mrCancel);
        });
        opens->second(form);
        processEvents();
        if (!opened) {
            clearModalScripts();
            fault("opens no picker");
            return;
        }
    }
}

// A caption (a label ending in ":") that the form's design puts just left of a grid, on its row.
struct TGridCaption {
    size_t label;
    size_t grid;
};

bool besideItsGrid(const QRect& label, const QRect& grid)
{
    int gap = grid.left() - (label.left() + label.width());
    int shared = std::min(label.bottom(), grid.bottom()) - std::max(label.top(), grid.top()) + 1;
    return gap >= 0 && gap <= 16 && shared * 2 >= label.height();
}

// The captions of grids as the form is designed: found on a form made as the walk makes it, before it is
// shown or sized to the screen. Hidden ones count: they show with their grid.
std::vector<TGridCaption> gridCaptions(TForm& design)
{
    std::vector<TGridCaption> found;
    const std::vector<TControl*>& controls = design.components();
    for (size_t l = 0; l < controls.size(); ++l) {
        auto* label = dynamic_cast<TLabel*>(controls[l]);
        if (!label || label->caption().empty() || label->caption().back() != ':')
            continue;
        for (size_t g = 0; g < controls.size(); ++g)
            if (dynamic_cast<TStringGrid*>(controls[g]) &&
                controls[g]->widget()->parentWidget() == label->widget()->parentWidget() &&
                besideItsGrid(label->widget()->geometry(), controls[g]->widget()->geometry()))
                found.push_back({l, g});
    }
    return found;
}

// Each caption of a grid stays beside it on the form as it is sized now.
void captionsBesideTheirGrids(TForm& form, const std::vector<TGridCaption>& captions, const std::string& size,
                              const std::function<void(const std::string&)>& fault)
{
    const std::vector<TControl*>& controls = form.components();
    for (const TGridCaption& c : captions) {
        QRect label = controls[c.label]->widget()->geometry();
        QRect grid = controls[c.grid]->widget()->geometry();
        if (!besideItsGrid(label, grid))
            fault(size + "the caption \"" + static_cast<TLabel*>(controls[c.label])->caption() + "\" at " +
                  box(label) + " stands apart from its grid at " + box(grid));
    }
}

class ShownFormWalkTest : public CounterTest, public ::testing::WithParamInterface<QSize> {
  protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        // The screen is chosen before the application starts: after another test, in a process of its own.
        if (QCoreApplication::instance() != nullptr) {
            testsupport::runInAProcessOfItsOwn();
            return;
        }
        here = true;
        useScreen(top, GetParam());
        setenv("TZ", "Asia/Taipei", 1);
        tzset();
        prepareServer([] {
            ReportChain::build();
            putCode<SOCategory>("1", "門市");
            putCode<Factory>("1", "總廠");
            putCode<ProductColor>("1", "紅");
            putCode<ProductBrand>("1", "名牌");
            putCode<ProductInstruction>("1", "手洗");
            putCode<ProductRemark>("1", "鈕扣");
            putCode<ProductPart>("1", "皮帶");
            putCode<TakeTime>("1", "18:00");
            putCode<Surname>("1", "陳");
            putCode<SOStatus>("1", "急件");
            putCode<ROCategory>("1", "旺角站");
            putCode<CustomerCategory>("1", "普通");
        });
        startServer();
        logIn("ADMIN", "PAVOK");
        mainForm->Timer1.setEnabled(false);
    }

    // A form that saves what is typed into it: Esc, then its close button, after a typed change ask first,
    // whether the change is typed into a line (its first TEdit) or into a text of many (its first TMemo).
    void typedChangesAreAskedFor(TForm& shown, const std::function<void(const std::string&)>& fault)
    {
        bool saves = false;
        TWinControl* line = nullptr;
        TWinControl* text = nullptr;
        for (TControl* control : shown.components()) {
            if (auto* button = dynamic_cast<TButton*>(control))
                saves = saves || (button->action() && button->caption().rfind("儲存", 0) == 0 && button->visible() &&
                                  button->enabled());
            if (auto* edit = dynamic_cast<TEdit*>(control); edit && !line && edit->canFocus() && !edit->readOnly())
                line = edit;
            if (auto* memo = dynamic_cast<TMemo*>(control); memo && !text && memo->canFocus() && !memo->readOnly())
                text = memo;
        }
        if (!saves)
            return;
        for (TWinControl* field : {line, text}) {
            if (!field)
                continue;
            shown.setTypedChanges(false);
            field->setFocus();
            typeText(shown, "1");
            answerYes = false;
            for (auto closing : {+[](TForm& f) { sendKey(f, vkEscape); }, +[](TForm& f) { f.widget()->close(); }}) {
                size_t asked = messages.size();
                closing(shown);
                if (messages.size() == asked || messages.back() != "洗衣單未儲存, 離開嗎?")
                    fault("closes on a change typed into its " + field->className() + " without a question");
                else if (shown.modalResult() != mrNone)
                    fault("closes on a change typed into its " + field->className() + " though \"否\" was answered");
            }
        }
    }

    // Shows the form as a clerk opens it and checks it while it is on the screen.
    void walkShown(const TCounterForm& found, std::vector<std::string>& faults)
    {
        std::vector<TGridCaption> captions;
        {
            std::unique_ptr<TForm> design = found.make(mainForm.get());
            captions = gridCaptions(*design);
        }
        localDatabase.commit();
        std::unique_ptr<TForm> form = found.make(mainForm.get());
        found.connect(*form, mainForm->connection);
        localDatabase.commit();
        std::string name = found.name;
        QWidget* focusedOnShow = nullptr;
        auto onShow = form->OnShow;
        form->OnShow = [&] {
            QWidget* before = form->widget()->focusWidget();
            if (onShow)
                onShow();
            if (form->widget()->focusWidget() != before)
                focusedOnShow = form->widget()->focusWidget();
        };
        auto fault = [&](const std::string& what) { faults.push_back(name + ": " + what); };
        queueModalScript([&](TForm& shown) {
            processEvents();
            TWinControl* focused = shown.activeControl();
            auto focusName = [](TWinControl* control) { return control ? control->className() : std::string("none"); };
            if (focusedOnShow && focusedOnShow->isVisible() && focusedOnShow->isEnabled() &&
                shown.widget()->focusWidget() != focusedOnShow)
                fault("the focus its showing gave is taken by " + focusName(focused));
            if (auto expected = focusAtOpen.find(name); expected != focusAtOpen.end()) {
                TWinControl* control = expected->second(shown);
                if (control->visible() && focused != control)
                    fault("opens with the focus on " + focusName(focused));
            }
            wholeFrameOnScreen(shown, fault);
            captionsBesideTheirGrids(shown, captions, "", fault);
            // And on the window grown to the screen.
            if (shown.windowState() != wsMaximized && shown.borderStyle() == bsSizeable) {
                shown.setWindowState(wsMaximized);
                processEvents();
                captionsBesideTheirGrids(shown, captions, "maximised, ", fault);
                gridsShowTheirTexts(shown, [&](const std::string& what) { fault("maximised, " + what); });
                shown.setWindowState(wsNormal);
                processEvents();
            }
            orderLineInView(shown, fault);
            gridsShowTheirTexts(shown, fault);
            oneMoneyFormat(shown, fault);
            downMovesTheList(name, shown, fault);
            keysAreShown(shown, fault);
            pickerOnScreen(name, shown, fault);
            typedChangesAreAskedFor(shown, fault);
            if (!notClosedByEsc.count(name)) {
                answerYes = true;
                sendKey(shown, vkEscape);
                if (shown.modalResult() == mrNone)
                    fault("Esc does not close it");
            }
        });
        form->showModal();
        localDatabase.commit();
    }

    bool here = false;  // the test runs in this process
};

TEST_P(ShownFormWalkTest, EveryFormOpensWhereTheClerkWorks)
{
    if (!here)
        return;
    std::vector<std::string> faults;
    int walked = 0;
    for (const TCounterForm& found : counterForms()) {
        if (!found.make || notShown.count(found.name))
            continue;
        walkShown(found, faults);
        ++walked;
        ASSERT_EQ(pendingModalScripts(), 0) << found.name << " did not run modally";
    }
    EXPECT_GT(walked, 40);
    for (const std::string& fault : faults)
        ADD_FAILURE() << big5ToUtf8(fault);
}

INSTANTIATE_TEST_SUITE_P(Screens, ShownFormWalkTest, ::testing::Values(QSize(1024, 768), QSize(1280, 1024)),
                         screenName);

}  // namespace
