// A form printing its controls, read from the operations of the preview's pages.
#include "client/shell/print_preview_form.h"
#include "platform/ui/radio_group.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// The pointers refer to the page's own operations, so they hold only while the page stays
// unchanged. They keep the page's order, which the tests rely on when they index the result: in
// the container test, frames[0] is the group and frames[1] the raised panel.
std::vector<const TPageOperation*> operations(const TPage& page, TPageOperation::Kind kind) {
    std::vector<const TPageOperation*> found;
    for (const TPageOperation& op : page) {
        if (op.kind == kind) {
            found.push_back(&op);
        }
    }
    return found;
}

// Compares the whole text and returns the first match, or null when no text operation has it. A
// null result proves that a control was left out; where a text is expected, an ASSERT_NE comes
// first so that a missing one fails the test instead of being dereferenced.
const TPageOperation* textOf(const TPage& page, const std::string& text) {
    for (const TPageOperation& op : page) {
        if (op.kind == TPageOperation::text && op.textValue == text) {
            return &op;
        }
    }
    return nullptr;
}

// Both offsets are 50, so the edit at left 200 is expected at x 250 and the combo box at top 90 at
// y 140. The grey label, the hidden edit and the button must leave no text on the page.
TEST(DrawControls, LabelsEditsAndSkippedControls) {
    TForm form;
    TLabel right(form);
    right.setBounds(10, 20, 100, 20);
    right.setAlignment(taRightJustify);
    right.setCaption("右邊");
    TLabel grey(form);
    grey.setBounds(10, 60, 100, 20);
    grey.setCaption("灰色");
    grey.setFontColor(0x808080);
    TLabel empty(form);
    TEdit hidden(form);
    hidden.setText("看不見");
    hidden.setVisible(false);
    TEdit shown(form);
    shown.setBounds(200, 30, 100, 24);
    shown.setText("看得見");
    TButton button(form);
    button.setCaption("按鈕");
    TComboBox combo(form);
    combo.setBounds(300, 90, 100, 24);
    combo.setText("選項");
    TCheckBox check(form);
    check.setBounds(30, 100, 100, 20);
    check.setCaption("已付");
    check.setChecked(true);

    TPrintPreviewForm preview(nullptr);
    preview.drawControls(form, 50, 50, false);
    const TPage& page = preview.GmPreview1.page(1);
    const TPageOperation* label = textOf(page, "右邊");
    ASSERT_NE(label, nullptr);
    TCanvas& canvas = preview.GmPreview1.canvas();
    // A text's width depends on its font, so the canvas takes the font stored with the operation
    // before measuring. Right alignment means that the text ends at the label's right edge: 50 +
    // 10 + 100 = 160.
    canvas.font = label->font;
    EXPECT_DOUBLE_EQ(label->x1 + canvas.textWidth("右邊"), 160);
    EXPECT_EQ(label->y1, 70);
    EXPECT_EQ(textOf(page, "灰色"), nullptr);
    EXPECT_EQ(textOf(page, "看不見"), nullptr);
    EXPECT_EQ(textOf(page, "按鈕"), nullptr);
    ASSERT_NE(textOf(page, "看得見"), nullptr);
    EXPECT_EQ(textOf(page, "看得見")->x1, 250);
    ASSERT_NE(textOf(page, "選項"), nullptr);
    EXPECT_EQ(textOf(page, "選項")->y1, 140);
    ASSERT_NE(textOf(page, "已付"), nullptr);
    EXPECT_EQ(textOf(page, "已付")->x1, 100);
    // One checked box gives two strokes. The control's corner is at 80, 150, so the first stroke
    // begins at x 73 and the second ends at y 153, while the caption stands 20 to the right of the
    // corner, at 100.
    auto ticks = operations(page, TPageOperation::line);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0]->x1, 80 - 7);
    EXPECT_EQ(ticks[1]->y2, 150 + 3);
}

TEST(DrawControls, MaskedEditsAndCheckLists) {
    TForm form;
    TMaskEdit phone(form);
    phone.setBounds(10, 10, 120, 24);
    phone.setEditMask("9999-9999;1;_");
    phone.setText("12345678");
    TCheckListBox rights(form);
    rights.setBounds(10, 50, 200, 120);
    rights.setFontHeight(16);
    for (const char* item : {"貨品管理", "客戶管理", "報表"}) {
        rights.addItem(item);
    }
    rights.setChecked(1, true);

    TPrintPreviewForm preview(nullptr);
    preview.drawControls(form, 0, 0, false);
    const TPage& page = preview.GmPreview1.page(1);
    // The edit was given bare digits; the page must show them with the hyphen of the mask.
    ASSERT_NE(textOf(page, "1234-5678"), nullptr);
    auto boxes = operations(page, TPageOperation::rectangle);
    ASSERT_EQ(boxes.size(), 4u);  // the outline and three check boxes
    EXPECT_EQ(boxes[0]->pen.color, 0xC0C0C0u);
    EXPECT_EQ(boxes[0]->x2, 210);
    // The row pitch is the font height set above plus 2, so the boxes start at y 51, 69 and 87.
    // The outline is boxes[0], which makes row i boxes[1 + i].
    const int step = 2 + 16;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(boxes[1 + i]->y1, 50 + 1 + i * step) << i;
        EXPECT_EQ(boxes[1 + i]->x1, 15) << i;
    }
    ASSERT_NE(textOf(page, "客戶管理"), nullptr);
    EXPECT_EQ(textOf(page, "客戶管理")->x1, 40);
    EXPECT_EQ(textOf(page, "客戶管理")->y1, 50 + 1 + step);
    // Only item 1 is checked, so the two strokes of its tick are the only lines on the page. The
    // first starts 5 below the top of that row: 69 + 5 = 74.
    auto ticks = operations(page, TPageOperation::line);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0]->y1, 50 + 1 + step + 5);
}

// A child's bounds are relative to its parent, so the offsets add up through the nesting. The
// group lands at 50 + 20 = 70 and 50 + 30 = 80, and the raised panel's top at 80 + 150 = 230.
TEST(DrawControls, ContainersOffsetTheirChildren) {
    TForm form;
    TGroupBox group(form);
    group.setBounds(20, 30, 300, 200);
    group.setCaption("客戶");
    TPanel flat(group);
    flat.setBounds(10, 40, 200, 100);
    flat.setBevelOuter(bvNone);
    TPanel raised(group);
    raised.setBounds(10, 150, 200, 40);
    TLabel inside(flat);
    inside.setBounds(5, 6, 80, 20);
    inside.setCaption("地址");

    TPrintPreviewForm preview(nullptr);
    preview.drawControls(form, 50, 50, false);
    const TPage& page = preview.GmPreview1.page(1);
    auto frames = operations(page, TPageOperation::rectangle);
    ASSERT_EQ(frames.size(), 2u);  // the group and the raised panel; the flat panel has none
    EXPECT_EQ(frames[0]->x1, 70);
    EXPECT_EQ(frames[0]->y2, 80 + 200);
    EXPECT_EQ(frames[0]->pen.color, 0xC0C0C0u);
    EXPECT_EQ(frames[1]->y1, 80 + 150);
    // The caption is printed with a space on either side, and the lookup is exact, so the spaces
    // belong to the text searched for. It sits 7 above the group's top edge, at 73.
    ASSERT_NE(textOf(page, " 客戶 "), nullptr);
    EXPECT_EQ(textOf(page, " 客戶 ")->y1, 80 - 7);
    ASSERT_NE(textOf(page, "地址"), nullptr);
    // The flat panel draws no frame but still shifts its label, which ends up at x 85 and y 126.
    EXPECT_EQ(textOf(page, "地址")->x1, 50 + 20 + 10 + 5);
    EXPECT_EQ(textOf(page, "地址")->y1, 50 + 30 + 40 + 6);
}

// The memo starts low on the page and its 20 lines do not fit, so the rest must move to a second
// page. The label is created after the memo to show where later controls go.
TEST(DrawControls, MemoContinuesOnANewPage) {
    TForm form;
    TMemo memo(form);
    memo.setBounds(10, 900, 300, 100);
    memo.setFontHeight(20);
    for (int i = 0; i < 20; i++) {
        memo.addLine("第" + std::to_string(i) + "行");
    }
    TLabel after(form);
    after.setBounds(10, 40, 100, 20);
    after.setCaption("之後");

    TPrintPreviewForm preview(nullptr);
    preview.drawControls(form, 50, 50, false);
    ASSERT_EQ(preview.GmPreview1.pageCount(), 2);
    const double step = 23;
    double limit = preview.GmPreview1.pageHeight() - 80;
    int firstPageLines = 0;
    for (const TPageOperation* op : operations(preview.GmPreview1.page(1), TPageOperation::text)) {
        // A line may start at most one step, 23, below the limit.
        EXPECT_LE(op->y1 - step, limit);
        firstPageLines++;
    }
    ASSERT_GT(firstPageLines, 1);
    const TPage& second = preview.GmPreview1.page(2);
    // The lines are numbered from 0, so the count on the first page is also the number of the
    // first line on the second: after 5 lines comes number 5.
    const TPageOperation* next = textOf(second, "第" + std::to_string(firstPageLines) + "行");
    ASSERT_NE(next, nullptr);
    // The continued text starts one step below the top offset, 50 + 23 = 73, and keeps the memo's
    // left edge, 50 + 10 = 60.
    EXPECT_EQ(next->y1, 50 + step);
    EXPECT_EQ(next->x1, 60);
    // The label follows the memo onto the second page but keeps its own top there: 50 + 40 = 90.
    ASSERT_NE(textOf(second, "之後"), nullptr);
    EXPECT_EQ(textOf(second, "之後")->y1, 90);
}

TEST(DrawControls, ShapesAndImages) {
    TForm form;
    TShape rule(form);
    // A shape of height 1 is expected as a single horizontal line, not as a flat rectangle.
    rule.setBounds(10, 10, 300, 1);
    TShape rounded(form);
    rounded.setBounds(10, 30, 100, 50);
    rounded.setShape(stRoundSquare);
    TShape ellipse(form);
    ellipse.setBounds(10, 100, 100, 50);
    ellipse.setShape(stEllipse);
    TRadioButton cash(form);
    cash.setBounds(400, 10, 100, 20);
    cash.setCaption("現金");
    cash.setChecked(true);
    TImage image(form);
    image.setBounds(200, 200, 200, 100);
    TPicture picture;
    picture.setImage(QImage(400, 100, QImage::Format_RGB32));
    image.setPicture(picture);

    TPrintPreviewForm preview(nullptr);
    preview.drawControls(form, 0, 0, false);
    const TPage& page = preview.GmPreview1.page(1);
    auto lines = operations(page, TPageOperation::line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->x2, 310);
    EXPECT_EQ(lines[0]->y2, 10);
    auto boxes = operations(page, TPageOperation::rectangle);
    // The rounded square is recorded as a rectangle operation, the only one here.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->y2, 80);
    auto circles = operations(page, TPageOperation::ellipse);
    ASSERT_EQ(circles.size(), 3u);  // the shape, the radio button's circle and its dot
    EXPECT_EQ(circles[1]->x1, 403);
    EXPECT_EQ(circles[2]->x2, 413);
    EXPECT_EQ(circles[2]->brush.color, clBlack);
    ASSERT_NE(textOf(page, "現金"), nullptr);
    EXPECT_EQ(textOf(page, "現金")->x1, 423);
    auto pictures = operations(page, TPageOperation::picture);
    ASSERT_EQ(pictures.size(), 1u);
    // The picture keeps its proportions: 400 by 100 in a box of 200 by 100 is halved to fit the
    // width, giving 200 by 50.
    EXPECT_EQ(pictures[0]->x2 - pictures[0]->x1, 200);
    EXPECT_EQ(pictures[0]->y2 - pictures[0]->y1, 50);
}

}  // namespace
