/*
 * Edits a report's template as plain text beside a live preview. A timer compares the typed text
 * with the last one tried and, when it differs, lays it out through a temporary report, so the
 * real report changes only on saving. The editor holds Big5 while the template is UTF-8, hence the
 * conversion in both directions.
 */
#include "client/printing/report/report_designer_form.h"

#include "client/printing/report/report.h"
#include "client/shell/escape_key.h"
#include "helpers/dialogs.h"
#include "platform/big5.h"

namespace {

// The memo's text as the template's: UTF-8, lines ending in LF.
std::string templateText(const TMemo& memo)
{
    std::string text = big5ToUtf8(memo.text());
    std::string plain;
    for (char c : text)
        if (c != '\r')
            plain += c;
    return plain;
}

}  // namespace

TReportDesignerForm::TReportDesignerForm(TForm* owner, TReport& report, const std::string& path)
    : TForm(owner), source(*this), problem(*this), preview(*this), saveButton(*this), closeButton(*this),
      report(report), path(path)
{
    setCaption("報表設計 " + path);
    // Fits a screen of 1024 x 768.
    setBounds(0, 0, 1016, 740);
    source.setBounds(8, 8, 460, 600);
    source.setText(utf8ToBig5(report.text()));
    problem.setBounds(8, 614, 460, 20);
    problem.setFontColor(clRed);
    preview.setBounds(476, 8, 524, 690);
    saveButton.setBounds(8, 644, 120, 40);
    saveButton.setCaption("儲存");
    saveButton.OnClick = [this] { saveButtonClick(); };
    closeButton.setBounds(136, 644, 120, 40);
    closeButton.setCaption("關閉");
    closeButton.OnClick = [this] { close(); };
    closeOnEscape(*this, [this] { close(); });
    askBeforeClosing(*this);
    refreshTimer.setInterval(500);
    refreshTimer.OnTimer = [this] { refreshPreview(); };
    refreshTimer.setEnabled(true);
    // Fills the preview at once instead of after the first half second.
    refreshPreview();
}

void TReportDesignerForm::refreshPreview()
{
    const std::string text = templateText(source);
    if (text == shownText)
        return;
    // Noted before parsing, so a faulty text is tried once and not on every tick; its message
    // stays until the text changes.
    shownText = text;
    TReport trial(report.text());
    trial.recordCount = report.recordCount;
    trial.getValue = report.getValue;
    std::string error;
    if (!trial.setText(text, &error)) {
        problem.setCaption(error);
        // The preview keeps the pages of the last text that parsed.
        return;
    }
    problem.setCaption("");
    trial.prepare(preview);
}

void TReportDesignerForm::saveButtonClick()
{
    std::string error;
    if (!report.setText(templateText(source), &error)) {
        showMessageBox(error, this);
        return;
    }
    // The report already holds the new text here, even if the file cannot be written; the typed
    // changes then stay marked as unsaved.
    if (!report.saveToFile(path))
        showMessageBox("不能儲存 " + path, this);
    else
        setTypedChanges(false);  // what is typed now is in the file
}
