#include "platform/ui/toolkit.h"
#include "platform/ui/ui_script.h"
#include "platform/ui/ui_text.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

struct ScopedModalScript {
    explicit ScopedModalScript(TModalScript script) { setModalScript(std::move(script)); }
    ~ScopedModalScript() { setModalScript({}); }
};

// A form with an entry, a save action on F2 and its button, and a key handler on the entry.
class EntryForm : public TForm {
  public:
    EntryForm() : TForm(nullptr), name(*this), saveButton(*this), ActionList1(*this), saveAction(ActionList1)
    {
        setCaption("測試");
        setBounds(0, 0, 400, 200);
        name.setBounds(10, 10, 200, 24);
        name.OnKeyDown = [this](int& key, TShiftState) {
            keysSeen.push_back(key);
            if (key == vkReturn)
                key = 0;
        };
        saveAction.setCaption("儲存 F2");
        saveAction.setShortCut(shortCut(vkF2));
        saveAction.OnExecute = [this] { setModalResult(mrOk); };
        saveButton.setBounds(10, 50, 100, 30);
        saveButton.setAction(&saveAction);
    }

    TEdit name;
    TButton saveButton;
    TActionList ActionList1;
    TAction saveAction;
    std::vector<int> keysSeen;
};

TEST(Toolkit, ActionShortCutEndsModalRunBeforeTheFocusedControlSeesTheKey)
{
    EntryForm form;
    EXPECT_EQ(form.saveButton.caption(), "儲存 F2");
    ScopedModalScript script([](TForm& shown) {
        auto& f = static_cast<EntryForm&>(shown);
        EXPECT_EQ(f.activeControl(), &f.name);
        typeText(f, "ab 中");
        sendKey(f, vkReturn);
        EXPECT_EQ(f.modalResult(), mrNone);
        sendKey(f, vkF2);
        EXPECT_EQ(f.modalResult(), mrOk);
    });
    EXPECT_EQ(form.showModal(), mrOk);
    EXPECT_EQ(form.name.text(), "ab 中");
    EXPECT_EQ(form.keysSeen, (std::vector<int>{'A', 'B', vkSpace, vkReturn}));
}

TEST(Toolkit, DisabledActionLeavesTheKeyToTheControl)
{
    EntryForm form;
    form.saveAction.setEnabled(false);
    EXPECT_FALSE(form.saveButton.enabled());
    ScopedModalScript script([](TForm& shown) {
        auto& f = static_cast<EntryForm&>(shown);
        sendKey(f, vkF2);
        EXPECT_EQ(f.modalResult(), mrNone);
        f.saveButton.click();
        EXPECT_EQ(f.modalResult(), mrNone);
    });
    EXPECT_EQ(form.showModal(), mrCancel);  // the script ended without a result: as if closed
    EXPECT_EQ(form.keysSeen, std::vector<int>{vkF2});
}

TEST(Toolkit, ClosingTheWindowGivesCancelAndEnterClicksTheFocusedButton)
{
    EntryForm form;
    int closes = 0;
    form.OnClose = [&] { ++closes; };
    {
        ScopedModalScript script([](TForm& shown) {
            shown.widget()->close();  // the title-bar button
        });
        EXPECT_EQ(form.showModal(), mrCancel);
    }
    {
        ScopedModalScript script([](TForm& shown) {
            auto& f = static_cast<EntryForm&>(shown);
            f.saveButton.setFocus();
            EXPECT_TRUE(f.saveButton.focused());
            sendKey(f, vkReturn);
        });
        EXPECT_EQ(form.showModal(), mrOk);
    }
    EXPECT_EQ(closes, 2);
}

// Every way of closing without a result of the form's own asks OnCloseQuery, and its false keeps the form
// open: Esc's cancel action, close() and the window's close button. What the user types counts as a
// change; what the program sets does not.
TEST(Toolkit, ClosingAsksTheFormFirstAndTypingCountsAsAChange)
{
    EntryForm form;
    TActionList keys(form);
    TAction cancelAction(keys);
    cancelAction.setShortCut(shortCut(vkEscape));
    cancelAction.OnExecute = [&] { form.setModalResult(mrCancel); };
    bool allow = false;
    int asked = 0;
    form.OnCloseQuery = [&] {
        ++asked;
        return allow;
    };
    form.name.setText("set");
    EXPECT_FALSE(form.typedChanges());
    const std::vector<std::function<void(TForm&)>> closings = {
        [](TForm& f) { sendKey(f, vkEscape); },
        [](TForm& f) { f.close(); },
        [](TForm& f) { f.widget()->close(); },
    };
    for (const auto& closing : closings) {
        int result = -1;
        ScopedModalScript script([&](TForm& f) {
            closing(f);
            result = f.modalResult();
            allow = true;
            closing(f);
            allow = false;
        });
        EXPECT_EQ(form.showModal(), mrCancel);
        EXPECT_EQ(result, mrNone);
    }
    EXPECT_EQ(asked, 6);
    {
        ScopedModalScript script([](TForm& f) {
            typeText(f, "a");
            sendKey(f, vkF2);
        });
        EXPECT_EQ(form.showModal(), mrOk);  // a result of the form's own is not asked about
    }
    EXPECT_EQ(asked, 6);
    EXPECT_TRUE(form.typedChanges());
}

TEST(Toolkit, TabOrderDecidesTheFirstFocusAndSkipsHiddenControls)
{
    EntryForm form;
    form.saveButton.setTabOrder(0);
    EXPECT_EQ(form.name.tabOrder(), 1);
    ScopedModalScript script([&](TForm&) { EXPECT_EQ(form.activeControl(), &form.saveButton); });
    form.showModal();
    form.saveButton.setVisible(false);
    ScopedModalScript again([&](TForm&) { EXPECT_EQ(form.activeControl(), &form.name); });
    form.showModal();
}

// The control that OnShow focuses keeps the focus, so what is typed at once lands there; one that
// cannot take it leaves the focus to the first in tab order.
TEST(Toolkit, TheFocusThatOnShowSetsStands)
{
    EntryForm form;
    TEdit second(form);
    second.setBounds(10, 100, 200, 24);
    form.OnShow = [&] { second.setFocus(); };
    {
        ScopedModalScript script([&](TForm& f) {
            EXPECT_EQ(form.activeControl(), &second);
            typeText(f, "x");
        });
        form.showModal();
    }
    EXPECT_EQ(second.text(), "x");
    EXPECT_EQ(form.name.text(), "");
    second.setEnabled(false);
    ScopedModalScript script([&](TForm&) { EXPECT_EQ(form.activeControl(), &form.name); });
    form.showModal();
}

TEST(Toolkit, AlignedControlsFillTheirParent)
{
    TForm form;
    form.setClientWidth(300);
    form.setClientHeight(200);
    TPanel top(form);
    top.setHeight(40);
    top.setAlign(alTop);
    TStatusBar status(form);
    TMemo log(form);
    log.setAlign(alClient);
    EXPECT_EQ(top.widget()->geometry(), QRect(0, 0, 300, 40));
    EXPECT_EQ(status.top() + status.height(), 200);
    EXPECT_EQ(log.widget()->geometry(), QRect(0, 40, 300, 200 - 40 - status.height()));
    form.setClientWidth(500);
    EXPECT_EQ(top.width(), 500);
}

TEST(Toolkit, GridCellsCountTheFixedRowAsRowZero)
{
    TForm form;
    TStringGrid grid(form);
    grid.setColCount(2);
    grid.setRowCount(3);
    grid.setFixedRows(1);
    grid.setCell(0, 0, "員工");
    grid.setCell(1, 2, "IP");
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.cell(0, 0), "員工");
    EXPECT_EQ(grid.cell(1, 2), "IP");
    EXPECT_EQ(grid.cell(1, 1), "");
    grid.setFixedRows(0);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.cell(0, 0), "員工");
    EXPECT_EQ(grid.cell(1, 2), "IP");
}

TEST(Toolkit, MemoLinesAndText)
{
    TForm form;
    TMemo memo(form);
    EXPECT_EQ(memo.lineCount(), 0);
    memo.addLine("一");
    memo.addLine("two");
    EXPECT_EQ(memo.lineCount(), 2);
    EXPECT_EQ(memo.line(1), "two");
    EXPECT_EQ(memo.text(), "一\r\ntwo\r\n");
    memo.setText("a\r\nb\r\n");
    EXPECT_EQ(memo.lineCount(), 2);
    EXPECT_EQ(memo.line(0), "a");
    // At most two lines: the first goes as a third comes.
    memo.setMostLines(2);
    memo.addLine("c");
    EXPECT_EQ(memo.lineCount(), 2);
    EXPECT_EQ(memo.text(), "b\r\nc\r\n");
}

}  // namespace

namespace {

TEST(Toolkit, RealModalRunEndsWhenATimerSetsTheResult)
{
    EntryForm form;
    TTimer timer;
    timer.setInterval(10);
    int shows = 0;
    form.OnShow = [&] { ++shows; };
    timer.OnTimer = [&] {
        timer.setEnabled(false);
        sendKey(form, vkF2);
    };
    EXPECT_EQ(form.showModal(), mrOk);
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(form.widget()->isVisible());
}

}  // namespace

namespace {

// The forms' Ming fonts map to an installed Ming font of the same metrics, so that texts fit the controls
// laid out for them: a Chinese character one em wide, a Latin one half, the line one em high.
TEST(Toolkit, ChineseFontNamesMapToAnInstalledMingFontOfTheirMetrics)
{
    TForm form;
    for (const char* name : {"新細明體", "細明體"}) {
        form.setFontName(name);
        form.setFontHeight(16);
        TLabel label(form);
        QFontInfo shown(label.widget()->font());
        EXPECT_TRUE(shown.family().startsWith(QStringLiteral("AR PL UMing"))) << shown.family().toStdString();
        QFontMetrics metrics(label.widget()->font());
        EXPECT_EQ(metrics.height(), 16) << name;
        EXPECT_EQ(metrics.horizontalAdvance(toQString("尚欠 Outstanding:")), 136) << name;
    }
    form.setFontHeight(19);
    TLabel label(form);
    label.setFontBold(true);
    EXPECT_EQ(label.fontHeight(), 19);
    EXPECT_TRUE(label.fontBold());
}

}  // namespace
