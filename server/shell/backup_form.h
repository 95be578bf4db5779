// The database maintenance dialog: the backup settings, a backup by hand (in volumes where the drive is
// too small) and restoring an archive; also the window that shows while the daily and exit backups run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/backup_file.h"
#include "platform/ui/toolkit.h"
#include "server/shell/database_backup.h"

class ServerCore;

class TBackupForm : public TForm {
  public:
    // Reads the backup settings into the controls, creating them when there are none.
    TBackupForm(TForm* owner, ServerCore& core);

    TGroupBox GroupBox1;
    TLabel Label1;
    TEdit totalBackupEdit;
    TUpDown totalBackup;
    TCheckBox everyday;
    TCheckBox everytime;
    TCheckBox backupPath;
    TEdit path;
    TButton pathButton;
    TCheckBox backupPath2;
    TEdit path2;
    TButton path2Button;
    TPanel timePanel;  // hidden
    TLabel Label2;
    TEdit backupTime;
    TPanel hourPanel;  // hidden
    TCheckBox everyhour;
    TLabel Label3;
    TEdit hour;
    TLabel note;
    TButton backupButton;
    TButton restoreButton;
    TButton closeButton;
    TButton helpButton;
    TActionList ActionList1;
    TAction NoAction;
    TAction helpAction;
    TProgressBar ProgressBar1;
    TPanel autoBackupPanel;
    TSaveDialog SaveDialog1;
    TOpenDialog OpenDialog1;
    TBackupFile BackupFile1;

    // The daily backup and the exit backup, with the form showing that a backup runs.
    void autoBackup();
    void exitBackup();

    void backupClick();
    void restoreClick();
    // Checks the settings and saves them; false, with a message, keeps the dialog open.
    bool FormClose();
    void helpActionExecute();
    void NoActionExecute();
    void pathButtonClick();
    void path2ButtonClick();
    void BackupFile1Progress(const std::string& fileName, int percent);
    // Asks for the next disk; true to go on with the volume at the path.
    bool BackupFile1NeedDisk(int disk, const std::string& volumePath);

    // Free bytes of a folder's drive, which sizes the volumes of a backup by hand.
    std::function<int64_t(const std::string& folder)> freeBytesOf = DatabaseBackup::freeBytesOf;
    // Ends the program after a restore: no exit backup, nothing more of the main window.
    std::function<void()> endProgram;

  private:
    void showBusyPanel();
    void chooseFolder(TEdit& edit);

    ServerCore& core;
    DatabaseBackup work;
};
