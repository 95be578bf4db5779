#include "common_dialogs.h"

#include "form.h"
#include "modal_script.h"
#include "ui_application.h"
#include "ui_text.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

bool TCommonDialog::execute(TForm* owner)
{
    ensureUiApplication();
    TDialogScript script;
    if (takeDialogScript(script))
        return script(*this);
    return run(owner);
}

namespace {

QWidget* ownerWidget(TForm* owner) { return owner ? owner->widget() : nullptr; }

// "Excel File|*.xls|All|*.*" as the dialog's filters: "Excel File (*.xls)", "All (*.*)".
QStringList nameFilters(const std::string& filter)
{
    QStringList parts = toQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

}  // namespace

bool TOpenDialog::runFileDialog(TForm* owner, bool saving)
{
    QFileDialog dialog(ownerWidget(owner), toQString(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving || !fileMustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (saving)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters = nameFilters(filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (filterIndex >= 1 && filterIndex <= filters.size())
            dialog.selectNameFilter(filters[filterIndex - 1]);
    }
    if (!defaultExt.empty())
        dialog.setDefaultSuffix(toQString(defaultExt).remove(0, defaultExt.front() == '.' ? 1 : 0));
    if (!initialDir.empty())
        dialog.setDirectory(toQString(initialDir));
    if (!fileName.empty())
        dialog.selectFile(toQString(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = fromQString(dialog.selectedFiles().front());
    filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

bool TOpenDialog::run(TForm* owner) { return runFileDialog(owner, false); }
bool TSaveDialog::run(TForm* owner) { return runFileDialog(owner, true); }

namespace {

constexpr double pointsPerPixel = 72.0 / 96.0;

// The sixteen colours offered for a font's text.
const std::vector<std::pair<TColor, const char*>>& textColors()
{
    static const std::vector<std::pair<TColor, const char*>> colors = {
        {clBlack, "黑色"},   {clMaroon, "栗色"},  {clGreen, "綠色"},   {clOlive, "橄欖色"},
        {clNavy, "深藍色"},  {clPurple, "紫色"},  {clTeal, "藍綠色"},  {clGray, "灰色"},
        {clSilver, "銀色"},  {clRed, "紅色"},     {clLime, "萊姆色"},  {clYellow, "黃色"},
        {clBlue, "藍色"},    {clFuchsia, "紫紅色"}, {clAqua, "淺藍色"}, {clWhite, "白色"},
    };
    return colors;
}

}  // namespace

bool TFontDialog::run(TForm* owner)
{
    QDialog dialog(ownerWidget(owner));
    dialog.setWindowTitle(title.empty() ? toQString("字型") : toQString(title));
    auto* fonts = new QFontDialog(&dialog);
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    QFont start = toQFont(font);
    start.setPointSizeF(font.height * pointsPerPixel);
    fonts->setCurrentFont(start);

    auto* colors = new QComboBox(&dialog);
    int current = -1;
    for (const auto& [value, name] : textColors()) {
        if (value == font.color)
            current = colors->count();
        colors->addItem(toQString(name), QVariant::fromValue(value));
    }
    if (current < 0) {  // a colour not in the list, such as a scheme colour, stays offered as it is
        current = colors->count();
        colors->addItem(toQString("目前"), QVariant::fromValue(font.color));
    }
    colors->setCurrentIndex(current);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* colorRow = new QFormLayout;
    colorRow->addRow(toQString("色彩:"), colors);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(fonts);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;

    QFont chosen = fonts->currentFont();
    TFont picked = fromQFont(chosen);
    picked.height = int(std::lround(chosen.pointSizeF() / pointsPerPixel));
    picked.color = colors->currentData().value<TColor>();
    font = picked;
    return true;
}

bool TColorDialog::run(TForm* owner)
{
    QColor chosen = QColorDialog::getColor(toQColor(color), ownerWidget(owner), toQString(title),
                                           QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid())
        return false;
    color = fromQColor(chosen);
    return true;
}
