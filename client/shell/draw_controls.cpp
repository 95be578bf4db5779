// Printing a form's controls as the user sees them: each known kind of control drawn at its place on the
// current preview page, in its own font, with simple figures for check boxes, frames and shapes, and string
// grids printed as tables. Buttons and other kinds are not drawn.
#include "client/shell/print_preview_form.h"
#include "platform/ui/radio_group.h"

#include <cstdio>

namespace {

// A label in this font colour is left out of the print.
constexpr TColor grey = 0x808080;
constexpr TColor silver = 0xC0C0C0;

void useFont(TCanvas& canvas, const TControl& control) { canvas.font = control.font(); }

// A silver frame around the box; the pen's colour stays as it was.
void silverFrame(TCanvas& canvas, int x0, int y0, int w, int h) {
    TColor colour = canvas.pen.color;
    canvas.pen.color = silver;
    canvas.rectangle(x0, y0, x0 + w, y0 + h);
    canvas.pen.color = colour;
}

// The time of day is dropped and nothing is padded: 5 March 2024 gives "2024/3/5".
std::string shortDate(TDateTime value) {
    int year, month, day, hour, minute, second;
    decodeDateTime(value, year, month, day, hour, minute, second);
    char text[32];
    snprintf(text, sizeof text, "%d/%d/%d", year, month, day);
    return text;
}

}  // namespace

// Draws the visible controls of a container whose top left corner lies at (left, top) on the page.
// byOwnership matters only for a form: it then walks the form's components instead of its direct
// controls. A hidden panel takes its contents with it, because they are reached only through
// drawControl.
void TPrintPreviewForm::drawControls(TWinControl& container, int left, int top, bool byOwnership) {
    auto* form = dynamic_cast<TForm*>(&container);
    const std::vector<TControl*>& controls = byOwnership && form != nullptr ? form->components() : container.controls();
    // A copy: drawing a grid may change nothing of the list, but the list is the container's own.
    std::vector<TControl*> list = controls;
    for (TControl* control : list) {
        if (control->visible()) {
            drawControl(*control, left, top);
        }
    }
}

// Positions add up through the nesting: in a container at (0, 0), a label at (10, 5) inside a
// panel at (100, 50) is drawn at (110, 55). Pixels of the form are used as page units without
// scaling.
void TPrintPreviewForm::drawControl(TControl& control, int left, int top) {
    TCanvas& canvas = GmPreview1.canvas();
    int x0 = left + control.left();
    int y0 = top + control.top();
    int w = control.width();
    int h = control.height();
    // Kinds are matched by exact class name, which is what the static_casts below rely on. A class
    // derived from one of them therefore needs its own branch here to be drawn; combo boxes are
    // the exception, since dynamic_cast accepts descendants too.
    std::string kind = control.className();

    if (kind == "TLabel") {
        auto& label = static_cast<TLabel&>(control);
        std::string caption = label.caption();
        if (label.fontColor() == grey || caption.empty()) {
            return;
        }
        // Set before any textWidth call, because the aligned positions depend on the width in this
        // font.
        useFont(canvas, label);
        // With x0 = 100, w = 80 and a caption 30 wide, right alignment starts the text at 150 and
        // centring at 125.
        if (label.alignment() == taRightJustify) {
            canvas.textOut(x0 + w - canvas.textWidth(caption), y0, caption);
        } else if (label.alignment() == taCenter) {
            canvas.textOut(x0 + w / 2 - canvas.textWidth(caption) / 2, y0, caption);
        } else {
            canvas.textOut(x0, y0, caption);
        }
    } else if (kind == "TEdit") {
        useFont(canvas, control);
        canvas.textOut(x0, y0, static_cast<TEdit&>(control).text());
    } else if (kind == "TALEdit") {
        auto& edit = static_cast<TALEdit&>(control);
        useFont(canvas, edit);
        std::string text = edit.text();
        canvas.textOut(edit.alignment() == taRightJustify ? x0 + w - canvas.textWidth(text) : x0, y0, text);
    } else if (auto* combo = dynamic_cast<TComboBox*>(&control)) {
        useFont(canvas, control);
        canvas.textOut(x0, y0, combo->text());
    } else if (kind == "TMemo") {
        drawMemo(static_cast<TMemo&>(control), x0, y0);
    } else if (kind == "TCheckBox") {
        auto& box = static_cast<TCheckBox&>(control);
        useFont(canvas, box);
        // The caption starts 20 to the right of x0 because the box is centred on x0 and reaches 10
        // to either side of it.
        canvas.textOut(x0 + 20, y0, box.caption());
        canvas.pen.color = clBlack;
        canvas.rectangle(x0 - 10, y0, x0 + 10, y0 + 20);
        if (box.checked()) {
            canvas.line(x0 - 7, y0 + 7, x0 - 3, y0 + 17);
            canvas.line(x0 - 3, y0 + 17, x0 + 7, y0 + 3);
        }
    } else if (kind == "TRadioButton") {
        auto& button = static_cast<TRadioButton&>(control);
        useFont(canvas, button);
        canvas.textOut(x0 + 23, y0, button.caption());
        // The circle is 14 across and the dot of a chosen button 6, both centred on (x0 + 10, y0 +
        // 10).
        canvas.ellipse(x0 + 3, y0 + 3, x0 + 17, y0 + 17);
        if (button.checked()) {
            // The black brush is needed only for the dot; without putting the old one back, later
            // figures would be filled black.
            TBrush brush = canvas.brush;
            canvas.brush = TBrush{clBlack, bsSolid};
            canvas.ellipse(x0 + 7, y0 + 7, x0 + 13, y0 + 13);
            canvas.brush = brush;
        }
    } else if (kind == "TDateTimePicker") {
        useFont(canvas, control);
        canvas.textOut(x0, y0, shortDate(static_cast<TDateTimePicker&>(control).dateTime()));
    } else if (kind == "TMaskEdit") {
        useFont(canvas, control);
        canvas.textOut(x0, y0, static_cast<TMaskEdit&>(control).text());
    } else if (kind == "TCheckListBox") {
        drawCheckList(static_cast<TCheckListBox&>(control), x0, y0);
    } else if (kind == "TStringGrid") {
        addGrid(x0, y0, static_cast<TStringGrid&>(control), lastTextColumn);
    } else if (kind == "TPanel") {
        auto& panel = static_cast<TPanel&>(control);
        // One bevel, inner or outer, is enough for a frame; a panel with neither serves only to
        // group controls and gets none.
        if (panel.bevelInner() != bvNone || panel.bevelOuter() != bvNone) {
            silverFrame(canvas, x0, y0, w, h);
        }
        // Drawn 7 above the top edge so that the caption sits across the frame line, with the
        // spaces keeping it clear of the line.
        canvas.textOut(x0 + 20, y0 - 7, " " + panel.caption() + " ");
        // The panel's corner becomes the origin, and its direct controls are walked in place of an
        // ownership list.
        drawControls(panel, x0, y0, false);
    } else if (kind == "TGroupBox") {
        auto& box = static_cast<TGroupBox&>(control);
        silverFrame(canvas, x0, y0, w, h);
        canvas.textOut(x0 + 20, y0 - 7, " " + box.caption() + " ");
        drawControls(box, x0, y0, false);
    } else if (kind == "TShape") {
        auto& shape = static_cast<TShape&>(control);
        // The shape's own pen and brush replace the canvas's for this figure only; both are put
        // back after the switch.
        TPen pen = canvas.pen;
        TBrush brush = canvas.brush;
        canvas.pen = shape.pen();
        canvas.brush = shape.brush();
        switch (shape.shape()) {
            case stRectangle:
            case stSquare:
            case stRoundSquare:
                // A shape one pixel high is a ruled line, drawn as a single stroke across its
                // width.
                if (h == 1) {
                    canvas.line(x0, y0, x0 + w, y0);
                } else {
                    canvas.rectangle(x0, y0, x0 + w, y0 + h);
                }
                break;
            case stRoundRect:
                canvas.roundRect(x0, y0, x0 + w, y0 + h, 10, 10);
                break;
            case stEllipse:
            case stCircle:
                canvas.ellipse(x0, y0, x0 + w, y0 + h);
                break;
        }
        canvas.pen = pen;
        canvas.brush = brush;
    } else if (kind == "TImage") {
        auto& image = static_cast<TImage&>(control);
        const TPicture& picture = image.picture();
        // Leaving here also keeps the divisions below away from a picture without width or height.
        if (picture.empty()) {
            return;
        }
        double scale = 1;
        if (!image.autoSize()) {
            double across = double(w) / picture.width();
            double down = double(h) / picture.height();
            // The smaller ratio keeps the proportions and fits the picture inside the control. A
            // 400 by 200 picture in a 100 by 100 image has ratios 0.25 and 0.5, so it is drawn 100
            // by 50 from the top left corner. A smaller picture is enlarged in the same way.
            scale = across < down ? across : down;
        }
        canvas.drawPicture(x0, y0, x0 + picture.width() * scale, y0 + picture.height() * scale, picture);
    }
}

// The items with their check boxes, flowing down the columns in order.
void TPrintPreviewForm::drawCheckList(TCheckListBox& box, int x0, int y0) {
    TCanvas& canvas = GmPreview1.canvas();
    silverFrame(canvas, x0, y0, box.width(), box.height());
    canvas.font = box.font();
    const int columns = 1;
    int columnWidth = box.width() / columns;
    // With a font height of 16 the rows are 18 apart, at y0 + 1, y0 + 19, y0 + 37 and so on.
    int step = 2 + box.font().height;
    int count = box.itemCount();
    int index = 0;
    for (int column = 0; column < columns; column++) {
        int x = x0 + column * columnWidth;
        // index runs on from column to column while t starts again at the top. With one column the
        // first bound is count + 1, so it is index < count that ends the loop.
        for (int t = 1; index < (count / columns + 1) * (column + 1) && index < count; index++, t += step) {
            canvas.textOut(x + 30, y0 + t, box.item(index));
            canvas.pen.color = clBlack;
            canvas.rectangle(x + 5, y0 + t, x + 20, y0 + t + 15);
            if (box.checked(index)) {
                canvas.line(x + 6, y0 + t + 5, x + 10, y0 + t + 15);
                canvas.line(x + 10, y0 + t + 15, x + 16, y0 + t + 1);
            }
        }
    }
}

// Lines one under another; past the foot of the page the memo goes on at the top of a new one.
void TPrintPreviewForm::drawMemo(TMemo& memo, int x0, int y0) {
    TCanvas& canvas = GmPreview1.canvas();
    canvas.font = memo.font();
    double step = 3 + memo.font().height;
    double y = y0;
    int lines = memo.lineCount();
    for (int i = 0; i < lines; i++) {
        canvas.textOut(x0, y, memo.line(i));
        // Tested after the line is drawn, so the first line to start within 80 of the foot is the
        // last on its page. The check on i keeps a memo that ends there from adding an empty page.
        if (y > GmPreview1.pageHeight() - 80 && i + 1 < lines) {
            GmPreview1.newPage();
            // With a font height of 16 the step is 19, so the text goes on at 69.
            y = 50 + step;
        } else {
            y += step;
        }
    }
}
