#include "folder_select_form.h"

#include <dirent.h>
#include <mntent.h>

#include <algorithm>

#include "big5.h"
#include "file_paths.h"

TFolderSelectForm::TFolderSelectForm(TForm* owner)
    : TForm(owner), Label1(*this), Label2(*this), Label3(*this), drives(*this), directories(*this), folder(*this),
      saveButton(*this), exitButton(*this), helpButton(*this), ActionList1(*this), saveAction(ActionList1),
      exitAction(ActionList1), helpAction(ActionList1) {
    setCaption("資料");
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setClientWidth(440);
    setClientHeight(400);

    Label1.setCaption("磁碟:");
    Label1.setBounds(16, 18, 60, 20);
    drives.setBounds(80, 14, 344, 26);
    drives.setStyle(csDropDownList);
    Label2.setCaption("資料夾:");
    Label2.setBounds(16, 52, 60, 20);
    directories.setBounds(80, 50, 344, 240);
    directories.setColCount(1);
    directories.setColWidth(0, 320);
    directories.setRowCount(0);
    directories.setOptions(goRowSelect);
    Label3.setCaption("選擇:");
    Label3.setBounds(16, 304, 60, 20);
    folder.setBounds(80, 304, 344, 40);
    folder.setWordWrap(true);

    saveAction.setCaption("確定 F4");
    saveAction.setShortCut(shortCut(vkF4));
    saveAction.OnExecute = [this] { setModalResult(mrOk); };
    exitAction.setCaption("取消 Esc");
    exitAction.setShortCut(shortCut(vkEscape));
    exitAction.OnExecute = [this] { setModalResult(mrCancel); };
    helpAction.setCaption("說明 F1");
    helpAction.setShortCut(shortCut(vkF1));
    helpAction.setEnabled(false);  // no help page
    saveButton.setBounds(80, 354, 104, 34);
    saveButton.setAction(&saveAction);
    exitButton.setBounds(200, 354, 104, 34);
    exitButton.setAction(&exitAction);
    helpButton.setBounds(320, 354, 104, 34);
    helpButton.setAction(&helpAction);

    driveList = mountPoints();
    for (const std::string& drive : driveList) {
        drives.addItem(utf8ToBig5(drive));
    }
    drives.OnChange = [this] { drivesChange(); };
    directories.OnDblClick = [this] { directoriesDblClick(); };
    openFolder("/");
}

std::vector<std::string> TFolderSelectForm::mountPoints() {
    std::vector<std::string> points = {"/"};
    if (FILE* table = setmntent("/proc/self/mounts", "r")) {
        while (mntent* entry = getmntent(table)) {
            std::string point = entry->mnt_dir;
            // File systems of a device: disks, memory cards, sticks.
            if (std::string(entry->mnt_fsname).rfind("/dev/", 0) == 0 &&
                std::find(points.begin(), points.end(), point) == points.end()) {
                points.push_back(point);
            }
        }
        endmntent(table);
    }
    std::sort(points.begin() + 1, points.end());
    return points;
}

void TFolderSelectForm::openFolder(const std::string& path) {
    shown = isFolder(path) ? path : "/";
    subfolders.assign(1, "..");
    if (DIR* dir = opendir(shown.c_str())) {
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != ".." && isFolder(joinPath(shown, name))) {
                names.push_back(name);
            }
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        subfolders.insert(subfolders.end(), names.begin(), names.end());
    }
    directories.setRowCount(int(subfolders.size()));
    for (size_t i = 0; i < subfolders.size(); i++) {
        directories.setCell(0, int(i), utf8ToBig5(subfolders[i]));
    }
    folder.setCaption(utf8ToBig5(shown));
    // The drive that holds the folder: the longest mount point that starts its path.
    int drive = 0;
    for (size_t i = 0; i < driveList.size(); i++) {
        const std::string& point = driveList[i];
        bool holds = shown == point || (shown.rfind(point, 0) == 0 && (point == "/" || shown[point.size()] == '/'));
        if (holds && point.size() >= driveList[size_t(drive)].size()) {
            drive = int(i);
        }
    }
    if (drives.itemIndex() != drive) {
        std::function<void()> change = std::move(drives.OnChange);
        drives.setItemIndex(drive);
        drives.OnChange = std::move(change);
    }
}

void TFolderSelectForm::drivesChange() {
    int index = drives.itemIndex();
    if (index >= 0 && index < int(driveList.size())) {
        openFolder(driveList[size_t(index)]);
    }
}

void TFolderSelectForm::directoriesDblClick() {
    int row = directories.row();
    if (row < 0 || row >= int(subfolders.size())) {
        return;
    }
    openFolder(row == 0 ? folderOf(shown) : joinPath(shown, subfolders[size_t(row)]));
}
