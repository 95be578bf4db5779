/*
 * Lets the user pick a folder through two linked controls, a list of mounted file systems and a
 * directory list, and shows the chosen path in a label. Choosing a drive opens its mount point
 * through openFolder, and a change of directory ends in directoriesChange, which copies the path
 * to the label and moves the drive list to match. The drive list's handler is detached for that
 * last step, so the two controls do not drive each other in a circle.
 */
#include "server/shell/folder_select_form.h"

#include <mntent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/big5.h"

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
    // No help page belongs to this dialog.
    helpAction.setCaption("說明 F1");
    helpAction.setShortCut(shortCut(vkF1));
    helpAction.setEnabled(false);
    saveButton.setBounds(80, 354, 104, 34);
    saveButton.setAction(&saveAction);
    exitButton.setBounds(200, 354, 104, 34);
    exitButton.setAction(&exitAction);
    helpButton.setBounds(320, 354, 104, 34);
    helpButton.setAction(&helpAction);

    for (const std::string& drive : mountPoints()) {
        drives.addItem(utf8ToBig5(drive));
    }
    drives.OnChange = [this] { drivesChange(); };
    directories.OnChange = [this] { directoriesChange(); };
    // Reopening the folder the list already stands on fills the label and selects the drive, which
    // have no value until directoriesChange has run once.
    openFolder(directories.directory());
}

std::vector<std::string> TFolderSelectForm::mountPoints() {
    std::vector<std::string> points = {"/"};
    if (FILE* table = setmntent("/proc/self/mounts", "r")) {
        while (mntent* entry = getmntent(table)) {
            // Copied at once, because the next getmntent call reuses the entry's buffer.
            std::string point = entry->mnt_dir;
            // File systems of a device: disks, memory cards, sticks, and their folders bound elsewhere; not a
            // file of one bound over another file (as a container's /etc/hosts).
            struct stat info;
            if (std::string(entry->mnt_fsname).rfind("/dev/", 0) == 0 && stat(point.c_str(), &info) == 0 &&
                S_ISDIR(info.st_mode) && std::find(points.begin(), points.end(), point) == points.end()) {
                points.push_back(point);
            }
        }
        endmntent(table);
    }
    // The sort starts at the second element so that "/" keeps its place at the front. When the
    // mount table cannot be opened, "/" is the whole result.
    std::sort(points.begin() + 1, points.end());
    return points;
}

bool TFolderSelectForm::openFolder(const std::string& path) {
    if (!directories.setDirectory(path)) {
        return false;
    }
    directoriesChange();
    return true;
}

void TFolderSelectForm::drivesChange() {
    if (drives.itemIndex() >= 0) {
        openFolder(drives.item(drives.itemIndex()));
    }
}

void TFolderSelectForm::directoriesChange() {
    std::string shown = directories.directory();
    folder.setCaption(shown);
    // The drive that holds the folder: the longest mount point that starts its path.
    int drive = -1;
    size_t longest = 0;
    for (int i = 0; i < drives.itemCount(); i++) {
        std::string point = drives.item(i);
        // The character after the prefix must be a slash: "/media/usb" holds "/media/usb/a" but
        // not "/media/usb2". "/" is let through apart, as its own slash is already part of the
        // prefix. Equality is tested first, so shown[point.size()] is read only on a longer path.
        bool holds = shown == point ||
                     (shown.rfind(point, 0) == 0 && (point == "/" || shown[point.size()] == '/'));
        if (holds && point.size() >= longest) {
            drive = i;
            longest = point.size();
        }
    }
    if (drive != drives.itemIndex()) {
        // With its handler in place, a change event from setItemIndex could reach drivesChange,
        // which would open the mount point and lose the deeper folder just chosen.
        std::function<void()> change = std::move(drives.OnChange);
        drives.setItemIndex(drive);
        drives.OnChange = std::move(change);
    }
}
