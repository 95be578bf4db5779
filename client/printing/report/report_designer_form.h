// The designer of a report template: the template's text beside a preview of its pages, laid out afresh
// from the text as it is typed, with the report's own data. "儲存" writes the text into the template file and
// makes it the report's template; a text that is not a template is shown as such and not saved.
#pragma once

#include <string>

#include "platform/print/preview.h"
#include "platform/ui/toolkit.h"

class TReport;

class TReportDesignerForm : public TForm {
  public:
    TReportDesignerForm(TForm* owner, TReport& report, const std::string& path);

    TMemo source;
    TLabel problem;
    TPreview preview;
    TButton saveButton;
    TButton closeButton;
    TTimer refreshTimer;

    void saveButtonClick();
    // Lays the text out on the preview when it has changed; a text that is not a template is named.
    void refreshPreview();

  private:
    TReport& report;
    std::string path;
    std::string shownText;
};
