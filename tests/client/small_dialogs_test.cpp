// The check list and the label start-position dialog, driven by clicks and keys in modal runs.
#include "client/shell/barcode_start_form.h"
#include "client/shell/list_form.h"
#include "client/shell/password_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/shell_windows.h"
#include "helpers/dialogs.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_script.h"

#include <gtest/gtest.h>

namespace {

// Drives a check list, a label start-cell picker and a password dialog by simulated clicks and
// keys, and checks what each modal run returns and leaves behind. A script is queued before the
// call that opens the dialog, since showModal does not return until the dialog has ended. The
// script then acts on the open form, and may queue another for a box that its next key brings up.
struct ScriptsCleared {
    // A destructor also runs when a failed assertion leaves the test early, so a script left in
    // the queue does not reach the next test's dialog.
    ~ScriptsCleared() { clearModalScripts(); }
};

// A list of products to choose from: three rows under the titles, the choice in the last column.
void fillList(TListForm& list, int firstColumnWidth = 64) {
    list.grid.setColCount(3);
    list.grid.setRowCount(4);
    list.grid.setColWidth(0, firstColumnWidth);
    const char* titles[] = {"oid", "貨品", "選擇"};
    for (int col = 0; col < 3; col++) {
        list.grid.setCell(col, 0, titles[col]);
    }
    for (int row = 1; row <= 3; row++) {
        list.grid.setCell(0, row, std::to_string(row));
        list.grid.setCell(1, row, "貨品" + std::to_string(row));
        list.grid.setCell(2, row, "否");
    }
}

TEST(ListForm, ChoosingRows) {
    ScriptsCleared cleared;
    TListForm list(nullptr);
    fillList(list);
    list.selectButton.setVisible(true);
    std::string shown;
    int resultAfterEmptyChoice = -1;
    queueModalScript([&](TForm&) {
        // Queued before F2, because the box opened by that key is modal itself and has to be
        // answered before sendKey comes back.
        queueModalScript([&](TForm& box) { shown = dynamic_cast<TYesNoForm&>(box).msg.caption(); });
        sendKey(list, vkF2);
        resultAfterEmptyChoice = list.modalResult();
        clickCell(list.grid, 1, 0);
        EXPECT_EQ(list.grid.cell(2, 0), "選擇");
        clickCell(list.grid, 1, 2);
        // Two clicks on row 3 go 否, 是, 否, while the single click leaves row 2 chosen, so F2 now
        // finds one row and ends with mrOk.
        clickCell(list.grid, 1, 3);
        clickCell(list.grid, 1, 3);
        sendKey(list, vkF2);
    });
    EXPECT_EQ(list.showModal(), mrOk);
    EXPECT_EQ(shown, "最少要選擇一個資料.");
    EXPECT_EQ(resultAfterEmptyChoice, mrNone);
    EXPECT_EQ(list.grid.cell(2, 1), "否");
    EXPECT_EQ(list.grid.cell(2, 2), "是");
    EXPECT_EQ(list.grid.cell(2, 3), "否");

    // Without the select button clicks change nothing and F2 does nothing; Esc closes with 2.
    TListForm shown2(nullptr);
    fillList(shown2);
    queueModalScript([&](TForm&) {
        clickCell(shown2.grid, 1, 1);
        sendKey(shown2, vkF2);
        sendKey(shown2, vkEscape);
    });
    EXPECT_EQ(shown2.showModal(), mrCancel);
    EXPECT_EQ(shown2.grid.cell(2, 1), "否");
}

TEST(ListForm, DoubleClicks) {
    ScriptsCleared cleared;
    std::vector<int> opened;
    shellWindows().editProduct = [&](TForm&, int32_t oid) { opened.push_back(oid); };
    TListForm list(nullptr);
    fillList(list);
    list.productMode = 1;
    queueModalScript([&](TForm&) {
        // Column 2 of row 2 opens the product whose oid, 2, stands in column 0; the double click
        // on column 1 opens nothing, so the list ends up as {2}.
        clickCell(list.grid, 2, 2, 0, true);
        clickCell(list.grid, 1, 3, 0, true);
        EXPECT_EQ(list.modalResult(), mrNone);
        list.selectOnDoubleClick = true;
        clickCell(list.grid, 1, 3, 0, true);
    });
    EXPECT_EQ(list.showModal(), mrOk);
    EXPECT_EQ(opened, std::vector<int>{2});
    // The handler holds a reference to the local vector, so it must be taken out before the test
    // returns.
    shellWindows().editProduct = nullptr;
}

TEST(ListForm, PrintsLandscapeWhenWide) {
    ScriptsCleared cleared;
    const struct {
        int width;
        TPrinterOrientation orientation;
    } cases[] = {{702, poLandscape}, {701, poPortrait}};
    for (const auto& c : cases) {
        TListForm list(nullptr);
        // The first column gets what the two others, 64 wide each, leave: 702 - 128 = 574 and 701
        // - 128 = 573, so the totals lie on either side of the landscape limit.
        fillList(list, c.width - 2 * 64);
        list.setCaption("貨品列表");
        list.title.setCaption("分店");
        TPrinterOrientation orientation = poPortrait;
        std::string firstTitle;
        queueModalScript([&](TForm& form) {
            auto& preview = dynamic_cast<TPrintPreviewForm&>(form);
            orientation = preview.GmPreview1.orientation();
            firstTitle = preview.titleText(0);
        });
        list.printActionExecute();
        EXPECT_EQ(orientation, c.orientation) << c.width;
        // Portrait is also the starting value of orientation, so for 701 it is the title that
        // proves the preview script ran.
        EXPECT_EQ(firstTitle, "貨品列表");
    }
}

TEST(BarcodeStart, PickingTheStartCell) {
    ScriptsCleared cleared;
    const struct {
        const char* name;
        std::function<void(TBarcodeStartForm&)> answer;
        // clickCell takes the column first, so the click at (2, 1) is expected as row 1, column 2.
        int result, row, column;
    } cases[] = {
        {"click", [](TBarcodeStartForm& f) { clickCell(f.grid, 2, 1); }, mrOk, 1, 2},
        {"F10", [](TBarcodeStartForm& f) { sendKey(f, vkF10); }, mrOk, 0, 0},
        {"Esc", [](TBarcodeStartForm& f) { sendKey(f, vkEscape); }, mrCancel, 0, 0},
    };
    for (const auto& c : cases) {
        TBarcodeStartForm form(nullptr);
        EXPECT_EQ(form.caption(), "條碼開始列印位置");
        form.grid.setRowCount(3);
        form.grid.setColCount(4);
        form.grid.setDefaultColWidth((form.grid.width() - 20) / 4);
        form.grid.setDefaultRowHeight((form.grid.height() - 20) / 3);
        queueModalScript([&](TForm&) { c.answer(form); });
        EXPECT_EQ(form.showModal(), c.result) << c.name;
        EXPECT_EQ(form.startRow, c.row) << c.name;
        EXPECT_EQ(form.startColumn, c.column) << c.name;
    }
}

// Esc is the cancel button's key: the dialog ends with Cancel while the focus is in any edit.
TEST(PasswordChange, EscCancels) {
    ScriptsCleared cleared;
    TPasswordForm form(nullptr);
    form.passwordText = "OLD";
    int resultAfterEsc = mrNone;
    queueModalScript([&](TForm&) {
        form.newPassword.setFocus();
        typeText(form, "NEW");
        sendKey(form, vkEscape);
        // Read right after the key, which shows that Esc itself set the result and not the end of
        // the modal run.
        resultAfterEsc = form.modalResult();
    });
    EXPECT_EQ(form.showModal(), mrCancel);
    EXPECT_EQ(resultAfterEsc, mrCancel);
    EXPECT_EQ(form.passwordText, "OLD");
}

}  // namespace
