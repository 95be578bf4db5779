/*
 * Lets the user set up automatic backups, make a backup by hand and restore one. The constructor
 * loads the stored settings into the controls, and edits stay there until FormClose has checked
 * them and written them back; the close button, Escape and the window frame all lead to it. The
 * archive work is done by `work`, while BackupFile1 reports progress and asks for disks through
 * handlers of this form. A restore does not save the settings: it ends the program. Texts of the
 * controls and dialogs are Big5 and are converted to UTF-8 for the file functions.
 */
#include "server/shell/backup_form.h"

#include <QCoreApplication>
#include <QEvent>

#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "platform/big5.h"
#include "platform/desktop/shell_open.h"
#include "platform/file_paths.h"
#include "platform/ui/handler_guard.h"
#include "server/core/server_database.h"
#include "server/shell/folder_select_form.h"
#include "server/shell/server_core.h"
#include "server/shell/warning_form.h"

namespace {

// Closing the window by its frame goes through the same checks as the close button.
class CloseCheck : public QObject {
  public:
    // The parent owns the filter, so it is deleted with the window it watches.
    CloseCheck(QObject* parent, std::function<bool()> check) : QObject(parent), check(std::move(check)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The check runs for close events alone. Returning true keeps a refused event from
        // reaching the window, which therefore stays open; everything else passes on untouched.
        if (event->type() == QEvent::Close && !check()) {
            event->ignore();
            return true;
        }
        return false;
    }

  private:
    std::function<bool()> check;
};

}  // namespace

TBackupForm::TBackupForm(TForm* owner, ServerCore& core)
    : TForm(owner), GroupBox1(*this), Label1(GroupBox1), totalBackupEdit(GroupBox1), totalBackup(GroupBox1),
      everyday(GroupBox1), everytime(GroupBox1), backupPath(GroupBox1), path(GroupBox1), pathButton(GroupBox1),
      backupPath2(GroupBox1), path2(GroupBox1), path2Button(GroupBox1), timePanel(GroupBox1), Label2(timePanel),
      backupTime(timePanel), hourPanel(GroupBox1), everyhour(hourPanel), Label3(hourPanel), hour(hourPanel),
      note(*this), backupButton(*this), restoreButton(*this), closeButton(*this), helpButton(*this),
      ActionList1(*this), NoAction(ActionList1), helpAction(ActionList1), ProgressBar1(*this),
      autoBackupPanel(*this), core(core), work(core) {
    setCaption("備份");
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setClientWidth(560);
    setClientHeight(350);

    GroupBox1.setCaption("自動備份");
    GroupBox1.setBounds(12, 8, 536, 150);
    Label1.setCaption("保留數目:");
    Label1.setBounds(16, 32, 80, 20);
    totalBackupEdit.setBounds(100, 28, 48, 24);
    totalBackupEdit.setReadOnly(true);
    // The upper end is 127 because the number is stored as an int8_t.
    totalBackup.setRange(1, 127);
    totalBackup.setWrap(false);
    totalBackup.setAssociate(&totalBackupEdit);
    totalBackup.setPosition(7);
    everyday.setCaption("每日");
    everyday.setBounds(190, 30, 80, 22);
    everyday.setChecked(true);
    everytime.setCaption("每次離開");
    everytime.setBounds(280, 30, 110, 22);
    // Both folder rows share one layout, with the edit and its button placed relative to `top`: a
    // row at 70 has its edit at 68 and its button at 67.
    const struct {
        TCheckBox& chosen;
        TEdit& folder;
        TButton& button;
        const char* caption;
        void (TBackupForm::*click)();
        int top;
    } folderRows[] = {{backupPath, path, pathButton, "備份位置一:", &TBackupForm::pathButtonClick, 70},
                      {backupPath2, path2, path2Button, "備份位置二:", &TBackupForm::path2ButtonClick, 106}};
    for (const auto& row : folderRows) {
        row.chosen.setCaption(row.caption);
        row.chosen.setBounds(16, row.top, 110, 22);
        row.folder.setBounds(130, row.top - 2, 340, 24);
        row.button.setCaption("...");
        row.button.setBounds(478, row.top - 3, 40, 26);
        // The member pointer is copied into the handler, since the table of rows is gone once the
        // constructor returns, long before a click.
        row.button.OnClick = [this, click = row.click] { (this->*click)(); };
    }
    timePanel.setBounds(16, 104, 200, 36);
    // This panel and hourPanel are hidden, yet their controls are still loaded, checked and saved,
    // so the stored time and hour survive a visit to the form.
    timePanel.setVisible(false);
    Label2.setCaption("備份時間:");
    Label2.setBounds(8, 8, 80, 20);
    backupTime.setBounds(92, 5, 80, 24);
    backupTime.setText("00:00");
    hourPanel.setBounds(230, 104, 280, 36);
    hourPanel.setVisible(false);
    everyhour.setCaption("定時");
    everyhour.setBounds(8, 8, 70, 22);
    Label3.setCaption("每小時:");
    Label3.setBounds(90, 8, 70, 20);
    hour.setBounds(164, 5, 60, 24);
    hour.setText("1");

    note.setCaption("如果選擇兩個備份位置, 自動備份會建立兩份備份檔在兩個位置. 如果兩個都不選擇, "
                    "自動備份會在資料庫位置建立一份備份.");
    note.setBounds(16, 166, 528, 44);
    note.setWordWrap(true);

    backupButton.setCaption("執行備份");
    backupButton.setBounds(16, 222, 120, 40);
    backupButton.OnClick = [this] { backupClick(); };
    restoreButton.setCaption("執行修復 (會取代現有資料庫)");
    restoreButton.setBounds(146, 222, 250, 40);
    restoreButton.OnClick = [this] { restoreClick(); };
    NoAction.setCaption("關閉 Esc");
    NoAction.setShortCut(shortCut(vkEscape));
    NoAction.OnExecute = [this] { NoActionExecute(); };
    helpAction.setCaption("說明 F1");
    helpAction.setShortCut(shortCut(vkF1));
    helpAction.OnExecute = [this] { helpActionExecute(); };
    closeButton.setBounds(16, 272, 120, 40);
    closeButton.setAction(&NoAction);
    helpButton.setBounds(146, 272, 120, 40);
    helpButton.setAction(&helpAction);

    ProgressBar1.setRange(0, 100);
    ProgressBar1.setAlign(alBottom);
    ProgressBar1.setHeight(20);
    ProgressBar1.setVisible(false);
    autoBackupPanel.setAlign(alClient);
    autoBackupPanel.setVisible(false);
    autoBackupPanel.setCaption("資料庫備份中，請稍後.... ");
    autoBackupPanel.setColor(clBtnFace);
    autoBackupPanel.setFontHeight(24);
    autoBackupPanel.setFontBold(true);

    SaveDialog1.defaultExt = ".kbf";
    SaveDialog1.filter = "備份檔案|*.kbf";
    SaveDialog1.title = "請輸入備份檔案";
    OpenDialog1.defaultExt = ".kbf";
    OpenDialog1.filter = "備份檔案|*.kbf";
    BackupFile1.OnProgress = [this](const std::string& name, int percent) { BackupFile1Progress(name, percent); };
    BackupFile1.OnNeedDisk = [this](int disk, const std::string& volume) { return BackupFile1NeedDisk(disk, volume); };
    // Every event loop ends; the program then closes the database as it does at every end.
    endProgram = [] { QCoreApplication::exit(0); };
    // The answer starts as false and becomes true only when FormClose says so; a check broken off
    // by an exception does not let the window close.
    widget()->installEventFilter(new CloseCheck(widget(), [this] {
        bool canClose = false;
        guarded([&] { canClose = FormClose(); });
        return canClose;
    }));

    // Must come before the read below, which uses the settings record without testing whether one
    // was selected.
    work.ensureSettings();
    quelmDatabase& db = serverDatabase();
    db.lock();
    {
        // The inner block ends the cursor's life before the commit.
        dbCursor<BackupRecord> records;
        records.selectAll();
        everyday.setChecked(records->everyday);
        everytime.setChecked(records->everytime);
        everyhour.setChecked(records->everyhour);
        hour.setText(std::to_string(records->hour));
        totalBackup.setPosition(records->totalBackup);
        // A folder that has no stored value is shown as an empty text.
        std::array<std::optional<std::string>, 2> folders = storedBackupFolders(records);
        path.setText(folders[0].value_or(""));
        path2.setText(folders[1].value_or(""));
        // The backup time has no field of its own: it is the time of day within lastBackupDate,
        // and FormClose puts it back there.
        backupTime.setText(formatTimeHHMM(records->lastBackupDate));
        backupPath.setChecked(records->backupPath);
        backupPath2.setChecked(records->backupPath2);
    }
    db.commit();
    SaveDialog1.fileName = db.name;
    OpenDialog1.fileName = db.name;
}

void TBackupForm::showBusyPanel() {
    autoBackupPanel.setVisible(true);
    autoBackupPanel.widget()->raise();
    show();
    // Painted at once rather than on the next turn of the event loop, because the callers start
    // the backup straight after this.
    widget()->repaint();
}

void TBackupForm::autoBackup() {
    showBusyPanel();
    work.autoBackup();
}

void TBackupForm::exitBackup() {
    showBusyPanel();
    work.exitBackup();
}

void TBackupForm::backupClick() {
    // Uses what the controls show now, saved or not. Without a tick at the first location the
    // second one is the starting folder, even if it is not ticked either.
    std::string folder(trimmedText(backupPath.checked() ? path.text() : path2.text()));
    SaveDialog1.initialDir = folder;
    SaveDialog1.fileName = serverDatabase().name;
    if (!SaveDialog1.execute(this)) {
        return;
    }
    std::string target = big5ToUtf8(SaveDialog1.fileName);
    // An existing file is replaced only once the new archive is whole.
    if (fileExists(target) && !askYesNo(utf8ToBig5(target) + "已存在, 取代它嗎?", this)) {
        return;
    }
    bool done;
    {
        THourGlass busy;
        // The size limit of a volume follows the free space of the chosen folder, and is worked
        // out again for each further disk.
        BackupFile1.MaxSize = DatabaseBackup::volumeSizeFor(freeBytesOf(folderOf(target)));
        ProgressBar1.setPosition(0);
        ProgressBar1.setVisible(true);
        // The progress handler runs during this call, so the bar has to be reset and visible
        // before it.
        done = work.backupTo(target, BackupFile1);
        ProgressBar1.setVisible(false);
    }
    showMessageBox(done ? "備份完成." : "備份失敗.", this);
}

// Called when the archive needs another disk. Any answer but OK returns false; otherwise the limit
// is renewed first, since the next disk may have a different amount of free space.
bool TBackupForm::BackupFile1NeedDisk(int disk, const std::string& volumePath) {
    TYesNoForm box(this);
    box.msg.setCaption("請輸入磁碟片#" + std::to_string(disk));
    box.YesAction.setCaption("確定");
    box.NoAction.setCaption("取消");
    if (box.showModal() != mrOk) {
        return false;
    }
    BackupFile1.MaxSize = DatabaseBackup::volumeSizeFor(freeBytesOf(folderOf(volumePath)));
    return true;
}

void TBackupForm::BackupFile1Progress(const std::string&, int percent) {
    ProgressBar1.setPosition(percent);
    // Repainted directly, as the backup may hold the event loop while it reports.
    ProgressBar1.widget()->repaint();
}

void TBackupForm::restoreClick() {
    std::string one(trimmedText(path.text()));
    std::string two(trimmedText(path2.text()));
    // The second folder is considered only when the first is not ticked. A first location that is
    // ticked but empty therefore leads to the database folder, not to the second location.
    OpenDialog1.initialDir = backupPath.checked() && !one.empty()    ? one
                             : !backupPath.checked() && !two.empty() ? two
                                                                     : utf8ToBig5(core.folder());
    OpenDialog1.fileName = serverDatabase().name;
    if (!OpenDialog1.execute(this)) {
        return;
    }
    std::string archive = big5ToUtf8(OpenDialog1.fileName);
    if (!fileExists(archive)) {
        showMessageBox("檔案不存在.", this);
        return;
    }
    // The last point at which the user can turn back; the database is untouched until then.
    if (!showWarning("修復會取代現有的資料庫, 確定嗎?", this, true)) {
        return;
    }
    bool done;
    {
        THourGlass busy;
        ProgressBar1.setPosition(0);
        ProgressBar1.setVisible(true);
        done = work.restore(archive);
    }
    showMessageBox(done ? "修復完成. 請重新執行程式." : "修復失敗. 請重新執行程式.", this);
    // Runs after a failed restore as well as a good one: the program must not go on with a
    // database that was being replaced, and both messages ask for a restart.
    endProgram();
}

// Checks the controls in turn and stops at the first fault with a message and false, before
// anything is written. The settings are saved only when all checks pass, and the caller may close
// the window only on true.
bool TBackupForm::FormClose() {
    std::string one(trimmedText(path.text()));
    std::string two(trimmedText(path2.text()));
    // Only a ticked location must exist as a folder; the text of an unticked one is saved as it
    // stands.
    if (backupPath.checked() && !isFolder(big5ToUtf8(one))) {
        showMessageBox(path.text() + "資料夾不存在.", this);
        path.setFocus();
        return false;
    }
    if (backupPath2.checked() && !isFolder(big5ToUtf8(two))) {
        showMessageBox(path2.text() + "資料夾不存在.", this);
        path2.setFocus();
        return false;
    }
    if (backupPath.checked() && backupPath2.checked() && one == two) {
        showMessageBox("兩個備份位置不能相同.", this);
        return false;
    }
    if (totalBackup.position() >= 128) {
        showMessageBox("保留數目必須小過128.", this);
        return false;
    }
    int hours;
    // Read even when the hourly backup is off, because the number is saved either way; a text that
    // is no number keeps the form open.
    try {
        hours = textToInt(hour.text());
    } catch (const EConvertError& e) {
        showMessageBox(e.what(), this);
        hour.setFocus();
        return false;
    }
    // The number is cast to int8_t below, where 127 is the largest value that fits and 128 would
    // turn into -128.
    if (hours >= 128) {
        showMessageBox("每小時必須小過128.", this);
        return false;
    }
    if (everyhour.checked() && !everytime.checked()) {
        showMessageBox("如選擇每小時, 必須選擇每次離開", this);
        return false;
    }
    // A value such as 0 is refused only while the hourly backup is ticked.
    if (everyhour.checked() && hours <= 0) {
        showMessageBox("每小時必須輸入-127.", this);
        return false;
    }

    quelmDatabase& db = serverDatabase();
    db.lock();
    {
        dbCursor<BackupRecord> records(dbCursorForUpdate);
        records.selectAll();
        records->everyday = everyday.checked();
        records->everytime = everytime.checked();
        records->everyhour = everyhour.checked();
        records->totalBackup = int8_t(totalBackup.position());
        records->hour = int8_t(hours);
        // The trimmed texts are stored, the same ones that the folder checks used.
        records->path = one.c_str();
        records->path2 = two.c_str();
        records->backupPath = backupPath.checked();
        records->backupPath2 = backupPath2.checked();
        setTimeOfDay(records->lastBackupDate, backupTime.text().c_str());
        records.update();
    }
    db.commit();
    return true;
}

void TBackupForm::NoActionExecute() {
    if (FormClose()) {
        // Reached only after the settings are saved, so mrCancel here does not mean that the edits
        // were dropped.
        setModalResult(mrCancel);
    }
}

void TBackupForm::helpActionExecute() {
    // Opens each of these pages that exists, not just the first; a missing one is passed over
    // without a message.
    for (const char* page : {"/help/BackupForm.htm", "/help/install.htm", "/server_help/backup.htm"}) {
        std::string file = core.folder() + page;
        if (fileExists(file)) {
            shellOpen(file);
        }
    }
}

void TBackupForm::chooseFolder(TEdit& edit) {
    TFolderSelectForm chooser(this);
    chooser.openFolder(std::string(trimmedText(edit.text())));
    // The edit changes only on OK, and the new folder reaches the database only when FormClose
    // saves it.
    if (chooser.showModal() == mrOk) {
        edit.setText(chooser.folder.caption());
    }
}

void TBackupForm::pathButtonClick() { chooseFolder(path); }

void TBackupForm::path2ButtonClick() { chooseFolder(path2); }
