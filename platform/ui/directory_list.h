// The folders of the file system as a tree, for choosing a folder; the chosen one is the current
// directory. Folder names are Big5 texts.
#pragma once

#include "platform/ui/controls.h"

class TDirectoryListBox : public TWinControl {
  public:
    explicit TDirectoryListBox(TWinControl& parent);

    std::string directory() const;
    // Opens the tree down to the folder and selects it; false when there is no such folder.
    bool setDirectory(std::string_view directory);

    // The user chose another folder.
    std::function<void()> OnChange;
};
