/*
 * Runs the standard dialogs from the fields of a dialog object and writes the answer back into
 * those fields. The public execute() either hands the object to a waiting script or calls the
 * dialog's own run(). Files and colours use Qt's dialogs, while fonts and printers use small forms
 * built here from the platform's controls. When a window is cancelled, run() returns false before
 * it touches the result fields, so the caller's values stay as they were.
 */
#include "platform/ui/common_dialogs.h"

#include "platform/printers.h"

#include "platform/ui/actions.h"
#include "platform/ui/button.h"
#include "platform/ui/check_box.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/panel.h"
#include "platform/ui/ui_application.h"
#include "platform/ui/ui_text.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDatabase>

#include <algorithm>
#include <cstdlib>
#include <vector>

bool TCommonDialog::execute(TForm* owner)
{
    // Comes first because Qt widgets need an application object; the scripted path gets it too.
    ensureUiApplication();
    TDialogScript script;
    // A script takes the place of the window: it receives this object, can fill in the result
    // fields, and its return value stands for OK or cancel.
    if (takeDialogScript(script))
        return script(*this);
    return run(owner);
}

namespace {

QWidget* ownerWidget(TForm* owner) { return owner ? owner->widget() : nullptr; }

// "Excel File|*.xls|All|*.*" as the dialog's filters: "Excel File (*.xls)", "All (*.*)".
QStringList nameFilters(const std::string& filter)
{
    // An empty filter splits into one empty part, so the loop adds nothing and the dialog gets no
    // filters.
    QStringList parts = toQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Steps by pairs; a last description without patterns is dropped. "Excel|*.xls;*.xlsx" has two
    // parts and gives "Excel (*.xls *.xlsx)", since Qt separates patterns with spaces.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

}  // namespace

// Shared by opening and saving. The fields set beforehand serve as proposals, and fileName and
// filterIndex are overwritten only after the dialog was accepted.
bool TOpenDialog::runFileDialog(TForm* owner, bool saving)
{
    QFileDialog dialog(ownerWidget(owner), toQString(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile allows a name that does not exist yet, which saving needs; fileMustExist therefore
    // counts only when opening.
    dialog.setFileMode(saving || !fileMustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (saving)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters = nameFilters(filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex counts from 1 and the list from 0: index 2 selects filters[1]. An index out
        // of range leaves the dialog's own first choice.
        if (filterIndex >= 1 && filterIndex <= filters.size())
            dialog.selectNameFilter(filters[filterIndex - 1]);
    }
    // Accepts the extension with or without its dot: ".xls" and "xls" both become "xls".
    if (!defaultExt.empty())
        dialog.setDefaultSuffix(toQString(defaultExt).remove(0, defaultExt.front() == '.' ? 1 : 0));
    if (!initialDir.empty())
        dialog.setDirectory(toQString(initialDir));
    // Comes after setDirectory because a fileName with an absolute path also moves the dialog to
    // its folder and so wins over initialDir.
    if (!fileName.empty())
        dialog.selectFile(toQString(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = fromQString(dialog.selectedFiles().front());
    // Back to counting from 1; a filter that is not in the list gives -1 + 1 = 0.
    filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

bool TOpenDialog::run(TForm* owner) { return runFileDialog(owner, false); }
bool TSaveDialog::run(TForm* owner) { return runFileDialog(owner, true); }

namespace {

// The sixteen colours offered for a font's text.
const std::vector<std::pair<TColor, const char*>>& textColors()
{
    static const std::vector<std::pair<TColor, const char*>> colors = {
        {clBlack, "黑色"},    {clMaroon, "栗色"},    {clGreen, "綠色"},    {clOlive, "橄欖色"},
        {clNavy, "深藍色"},   {clPurple, "紫色"},    {clTeal, "藍綠色"},   {clGray, "灰色"},
        {clSilver, "銀色"},   {clRed, "紅色"},       {clLime, "萊姆色"},   {clYellow, "黃色"},
        {clBlue, "藍色"},     {clFuchsia, "紫紅色"}, {clAqua, "淺藍色"},   {clWhite, "白色"},
    };
    return colors;
}

// The position encodes the style: 1 is added for italic and 2 for bold, so bold italic is 3. The
// constructor and chosen() both rely on this order.
const char* const fontStyles[] = {"標準", "斜體", "粗體", "粗斜體"};

// The font dialog's window: face, style and height in pixels, the effects and the colour, with a sample.
// The system's Chinese faces head the list of faces, whether or not the machine has them by that name.
class FontForm : public TForm {
  public:
    // Lays out the controls, fills the lists from the start font, and connects the handlers last.
    // The start font is kept in the font member, from which chosen() later begins.
    FontForm(TForm* owner, const TFont& start)
        : TForm(owner), faceLabel(*this), face(*this), styleLabel(*this), style(*this), heightLabel(*this),
          height(*this), effects(*this), strikeOut(effects), underline(effects), colorLabel(effects),
          color(effects), sampleBox(*this), sample(sampleBox), okButton(*this), cancelButton(*this),
          actions(*this), okAction(actions), cancelAction(actions), font(start)
    {
        setBorderStyle(bsDialog);
        setPosition(poScreenCenter);
        setCaption("字型");
        setClientWidth(440);
        setClientHeight(290);
        faceLabel.setBounds(10, 10, 200, 18);
        faceLabel.setCaption("字型:");
        face.setBounds(10, 30, 200, 24);
        styleLabel.setBounds(220, 10, 110, 18);
        styleLabel.setCaption("字型樣式:");
        style.setBounds(220, 30, 110, 24);
        style.setStyle(csDropDownList);
        heightLabel.setBounds(340, 10, 90, 18);
        heightLabel.setCaption("大小(像素):");
        height.setBounds(340, 30, 90, 24);
        effects.setBounds(10, 70, 200, 160);
        effects.setCaption("效果");
        strikeOut.setBounds(10, 25, 180, 20);
        strikeOut.setCaption("刪除線");
        underline.setBounds(10, 50, 180, 20);
        underline.setCaption("底線");
        colorLabel.setBounds(10, 85, 180, 18);
        colorLabel.setCaption("色彩:");
        color.setBounds(10, 105, 180, 24);
        color.setStyle(csDropDownList);
        sampleBox.setBounds(220, 70, 210, 160);
        sampleBox.setCaption("範例");
        sample.setBounds(10, 25, 190, 125);
        sample.setAlignment(taCenter);
        sample.setLayout(tlCenter);
        sample.setCaption("AaBbYyZz 中文");
        okAction.setCaption("確定");
        // The buttons carry no code of their own; through its action each sets the modal result
        // that the caller of showModal checks. Escape reaches the same cancel action by its
        // short-cut.
        okAction.OnExecute = [this] { setModalResult(mrOk); };
        cancelAction.setCaption("取消");
        cancelAction.setShortCut(shortCut(vkEscape));
        cancelAction.OnExecute = [this] { setModalResult(mrCancel); };
        okButton.setBounds(250, 250, 85, 28);
        okButton.setAction(&okAction);
        cancelButton.setBounds(345, 250, 85, 28);
        cancelButton.setAction(&cancelAction);

        std::vector<std::string> faces = {"新細明體", "細明體"};
        // A start font outside the two fixed faces goes to the head of the list, so it is offered
        // even when the machine lacks it.
        if (std::find(faces.begin(), faces.end(), font.name) == faces.end() && !font.name.empty())
            faces.insert(faces.begin(), font.name);
        for (const QString& family : QFontDatabase::families()) {
            std::string name = fromQString(family);
            // A family whose name does not survive the trip into the forms' text encoding and back
            // is left out, because the picked text could no longer name it. The search also skips
            // faces already listed.
            if (toQString(name) == family && std::find(faces.begin(), faces.end(), name) == faces.end())
                faces.push_back(name);
        }
        for (const std::string& name : faces)
            face.addItem(name);
        // The face and height boxes keep the editable default style, so they can show a value that
        // is not among their items, such as a height of 15.
        face.setText(font.name);
        for (const char* name : fontStyles)
            style.addItem(name);
        style.setItemIndex((font.italic ? 1 : 0) + (font.bold() ? 2 : 0));
        for (int pixels : {8, 9, 10, 11, 12, 13, 14, 16, 18, 19, 20, 21, 24, 27, 28, 32, 36, 48, 68, 72})
            height.addItem(std::to_string(pixels));
        height.setText(std::to_string(font.height));
        strikeOut.setChecked(font.strikeOut);
        underline.setChecked(font.underline);
        // Stays -1 until the start colour is found. Items and colors grow in step, so an item's
        // index is also the index of its colour value.
        int current = -1;
        for (const auto& [value, name] : textColors()) {
            if (value == font.color)
                current = color.itemCount();
            color.addItem(name);
            colors.push_back(value);
        }
        if (current < 0) {  // a colour not in the list, such as a scheme colour, stays offered as it is
            current = color.itemCount();
            color.addItem("目前");
            colors.push_back(font.color);
        }
        color.setItemIndex(current);
        for (TComboBox* box : {&face, &style, &height, &color})
            box->OnChange = [this] { showSample(); };
        // Set after the setChecked calls above, since OnClick also runs when code changes the
        // check; the sample is then drawn once by hand.
        strikeOut.OnClick = underline.OnClick = [this] { showSample(); };
        showSample();
    }

    // The font as chosen; a weight other than regular and bold stays while the style is not changed.
    TFont chosen() const
    {
        // Starts from the original font, so whatever the window does not offer is carried over.
        TFont picked = font;
        picked.name = face.text();
        // atoi gives 0 for text that does not start with a number, and then the old height stays;
        // "12px" counts as 12.
        int typed = std::atoi(height.text().c_str());
        if (typed > 0)
            picked.height = typed;
        int styleIndex = style.itemIndex();
        picked.italic = styleIndex == 1 || styleIndex == 3;
        // Compares with the start font, so setBold is called only when the choice crosses between
        // the two lighter and the two bolder styles.
        if ((styleIndex >= 2) != font.bold())
            picked.setBold(styleIndex >= 2);
        picked.strikeOut = strikeOut.checked();
        picked.underline = underline.checked();
        if (color.itemIndex() >= 0)
            picked.color = colors[color.itemIndex()];
        return picked;
    }

    // Members are built in this order and destroyed in reverse. The group boxes must precede the
    // controls inside them, and the action list its actions. The actions go before the buttons, so
    // they can still tell the buttons to let go.
    TLabel faceLabel;
    TComboBox face;
    TLabel styleLabel;
    TComboBox style;
    TLabel heightLabel;
    TComboBox height;
    TGroupBox effects;
    TCheckBox strikeOut;
    TCheckBox underline;
    TLabel colorLabel;
    TComboBox color;
    TGroupBox sampleBox;
    TLabel sample;
    TButton okButton;
    TButton cancelButton;
    TActionList actions;
    TAction okAction;
    TAction cancelAction;

  private:
    // Uses chosen() as the final result does, so the sample shows what OK would return.
    void showSample() { sample.setFont(chosen()); }
    TFont font;
    std::vector<TColor> colors;
};

}  // namespace

bool TFontDialog::run(TForm* owner)
{
    FontForm form(owner, font);
    if (!title.empty())
        form.setCaption(title);
    if (form.showModal() != mrOk)
        return false;
    // The form is still alive after showModal returns, so its controls can be read here.
    font = form.chosen();
    return true;
}

bool TColorDialog::run(TForm* owner)
{
    QColor chosen = QColorDialog::getColor(toQColor(color), ownerWidget(owner), toQString(title),
                                           QColorDialog::DontUseNativeDialog);
    // Qt returns an invalid colour when the dialog is cancelled.
    if (!chosen.isValid())
        return false;
    color = fromQColor(chosen);
    return true;
}

namespace {

// The print dialog's window: the printers of the system in a list, the proposed one chosen.
class PrinterForm : public TForm {
  public:
    // Builds the window and picks the printer to show first; the choice is read from the printer
    // box after the form closes.
    PrinterForm(TForm* owner, const std::string& proposed)
        : TForm(owner), printerLabel(*this), printer(*this), okButton(*this), cancelButton(*this), actions(*this),
          okAction(actions), cancelAction(actions)
    {
        setBorderStyle(bsDialog);
        setPosition(poScreenCenter);
        setCaption("列印");
        setClientWidth(380);
        setClientHeight(110);
        printerLabel.setBounds(10, 16, 60, 20);
        printerLabel.setCaption("印表機:");
        printer.setBounds(72, 12, 298, 26);
        printer.setStyle(csDropDownList);
        okAction.setCaption("確定");
        okAction.OnExecute = [this] { setModalResult(mrOk); };
        cancelAction.setCaption("取消");
        cancelAction.setShortCut(shortCut(vkEscape));
        cancelAction.OnExecute = [this] { setModalResult(mrCancel); };
        okButton.setBounds(190, 68, 85, 30);
        okButton.setAction(&okAction);
        cancelButton.setBounds(285, 68, 85, 30);
        cancelButton.setAction(&cancelAction);

        // The proposed printer, else the current one, else the first.
        std::vector<std::string> names = systemPrinters();
        for (const std::string& name : names)
            printer.addItem(name);
        // Starts at the first printer, or at -1 when there is none. Later matches overwrite
        // earlier ones, so the proposed name is tried last to win: with A, B, C, current B and
        // proposed C, chosen goes 0, 1, 2. A proposed name that is not listed leaves the current
        // printer chosen.
        int chosen = names.empty() ? -1 : 0;
        for (const std::string& wanted : {printerAt(currentPrinterIndex()), proposed})
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == wanted)
                    chosen = int(i);
        printer.setItemIndex(chosen);
    }

    // The order matters as in the font form: list before actions, and actions after the buttons
    // they are bound to.
    TLabel printerLabel;
    TComboBox printer;
    TButton okButton;
    TButton cancelButton;
    TActionList actions;
    TAction okAction;
    TAction cancelAction;
};

}  // namespace

bool TPrintDialog::run(TForm* owner)
{
    PrinterForm form(owner, printerName);
    if (!title.empty())
        form.setCaption(title);
    if (form.showModal() != mrOk)
        return false;
    // With no printers the index is -1, so OK gives an empty name and still returns true.
    printerName = form.printer.itemIndex() >= 0 ? form.printer.text() : "";
    return true;
}
