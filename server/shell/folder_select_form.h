// Choosing a folder for the backups: a drive (a mounted file system) and a folder on it.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/toolkit.h"

class TFolderSelectForm : public TForm {
  public:
    explicit TFolderSelectForm(TForm* owner);

    TLabel Label1;
    TLabel Label2;
    TLabel Label3;
    TComboBox drives;
    TDirectoryListBox directories;
    TLabel folder;  // the folder chosen
    TButton saveButton;
    TButton exitButton;
    TButton helpButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction exitAction;
    TAction helpAction;

    // Shows the folder (a Big5 text); false when there is none of that name.
    bool openFolder(const std::string& path);

    void drivesChange();
    void directoriesChange();

    // The folders where file systems on devices are mounted, "/" first.
    static std::vector<std::string> mountPoints();
};
