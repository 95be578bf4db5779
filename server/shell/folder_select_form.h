// Choosing a folder for the backups: a drive (a mounted file system) and a folder on it.
#pragma once

#include <string>
#include <vector>

#include "toolkit.h"

class TFolderSelectForm : public TForm {
  public:
    explicit TFolderSelectForm(TForm* owner);

    TLabel Label1;
    TLabel Label2;
    TLabel Label3;
    TComboBox drives;
    TStringGrid directories;  // ".." and the subfolders of the folder shown
    TLabel folder;            // the folder chosen
    TButton saveButton;
    TButton exitButton;
    TButton helpButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction exitAction;
    TAction helpAction;

    // Shows the folder (a file-system path) and its subfolders.
    void openFolder(const std::string& path);
    const std::string& folderPath() const { return shown; }

    void drivesChange();
    void directoriesDblClick();

    // The mount points of real file systems, "/" first.
    static std::vector<std::string> mountPoints();

  private:
    std::string shown;
    std::vector<std::string> subfolders;
    std::vector<std::string> driveList;
};
