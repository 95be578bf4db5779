#include "tests/client/unshown_forms.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <unistd.h>

#include <map>

#include "client/printing/report/report.h"
#include "client/printing/report/report_builtin.h"
#include "client/printing/report/report_designer_form.h"
#include "client/shell/local_database.h"
#include "platform/ui/ui_application.h"
#include "tables/declare.h"

namespace {

// Forms that need more than their owner, and how the walk makes them; null for a base whose forms are
// the classes derived from it (walked as they are).
std::unique_ptr<TForm> designerForm()
{
    static TReport report(invoiceTemplate());
    return std::make_unique<TReportDesignerForm>(nullptr, report, "walk.fr3");
}
const std::map<std::string, std::unique_ptr<TForm> (*)()> madeHere = {
    {"TCodeForm", nullptr},
    {"TCodeListForm", nullptr},
    {"TCodeNameForm", nullptr},
    {"TCodeTextForm", nullptr},
    {"TDocumentListForm", nullptr},
    {"TOfficeEntryForm", nullptr},
    {"TOfficeEntryList", nullptr},
    {"TPaletteListForm", nullptr},
    {"TRecordListForm", nullptr},
    {"TReportFrameForm", nullptr},
    {"TSettingDialogForm", nullptr},
    {"TSupplierDocumentForm", nullptr},
    {"TSupplierDocumentListForm", nullptr},
    {"TFieldLayoutForm", nullptr},
    {"TReportDesignerForm", designerForm},
};

}  // namespace

void useScreen(const testsupport::TempDir& folder, QSize screen)
{
    testsupport::writeFileBytes(
        folder.file("screen.json"),
        "{\"screens\": [{\"name\": \"walk\", \"x\": 0, \"y\": 0, \"width\": " + std::to_string(screen.width()) +
            ", \"height\": " + std::to_string(screen.height()) + ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96}]}");
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + folder.file("screen.json")).c_str(), 1);
    ensureUiApplication();
    ASSERT_EQ(screenWidth(), screen.width());
    ASSERT_EQ(screenHeight(), screen.height());
}

void UnshownForms::open(QSize screen)
{
    if (QCoreApplication::instance() != nullptr) {
        testsupport::runInAProcessOfItsOwn();
        return;
    }
    here = true;
    useScreen(programFolder, screen);
    // Forms that read the counter's settings or templates find them in a folder of their own.
    previousFolder = std::filesystem::current_path();
    ASSERT_EQ(chdir(programFolder.path().c_str()), 0);
    registerCounterTables();
    ASSERT_TRUE(localDatabase.open("SudoraClient"));
}

UnshownForms::~UnshownForms()
{
    if (localDatabase.isOpen())
        localDatabase.close();
    if (!previousFolder.empty())
        std::filesystem::current_path(previousFolder);
}

std::unique_ptr<TForm> UnshownForms::make(const TCounterForm& found, std::string& fault)
{
    std::unique_ptr<TForm> form;
    if (found.make) {
        form = found.make(nullptr);
    } else {
        auto how = madeHere.find(found.name);
        if (how == madeHere.end())
            fault = std::string(found.name) + ": needs more than its owner; add it to madeHere";
        else if (how->second != nullptr)
            form = how->second();
    }
    localDatabase.commit();  // a form that read the settings has left its transaction open
    return form;
}
