// The database maintenance dialog on the offscreen platform, every dialog scripted: the settings'
// checks, a backup by hand in volumes, a restore from them, and the folder chooser's drives.
#include <mntent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "platform/desktop/shell_open.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/ui_application.h"
#include "platform/ui/ui_script.h"
#include "server/shell/backup_form.h"
#include "server/shell/folder_select_form.h"
#include "server/shell/warning_form.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tests/support/server_fixture.h"

namespace {

using Step = std::function<void(TForm&)>;

// Gives -1 for a file that is missing, so a check for more than 0 bytes fails both for a missing
// file and for an empty one.
off_t sizeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Answers a yes/no or message box, noting its text.
Step answer(bool yes, std::vector<std::string>& seen) {
    return [yes, &seen](TForm& f) {
        // A reference cast throws when another kind of form opens, so a wrong dialog cannot pass
        // as the expected box.
        auto& box = dynamic_cast<TYesNoForm&>(f);
        seen.push_back(box.msg.caption());
        (yes ? box.YesAction : box.NoAction).execute();
    };
}

// The next file dialog chooses the path, after checking where it starts.
void chooseFile(const std::string& path, const std::string& startFolder = "") {
    // The script runs only when the dialog opens, after this function has returned, so it keeps
    // its own copies of both strings.
    queueDialogScript([path, startFolder](TCommonDialog& d) {
        auto& dialog = dynamic_cast<TOpenDialog&>(d);
        EXPECT_EQ(dialog.fileName, "SudoraNet");
        EXPECT_EQ(dialog.defaultExt, ".kbf");
        EXPECT_EQ(dialog.filter, "備份檔案|*.kbf");
        if (!startFolder.empty()) {
            EXPECT_EQ(dialog.initialDir, startFolder);
        }
        dialog.fileName = path;
        return true;
    });
}

// Runs the maintenance dialog against the server of ServerTest with no user present. Each test
// queues its answers with script() and chooseFile() before it triggers the action, because a modal
// form is answered from the queue as it opens. A form for which nothing is queued reaches the
// handler set in SetUp() and fails the test.
class BackupFormTest : public ServerTest {
  protected:
    void SetUp() override {
        // Backup times are shown and stored as local time, so the zone is fixed before the server
        // starts.
        setenv("TZ", "Asia/Taipei", 1);
        tzset();
        ensureUiApplication();
        ServerTest::SetUp();
        setModalScript([](TForm& f) { ADD_FAILURE() << "unexpected " << f.caption(); });
    }
    void TearDown() override {
        // A step still queued means that a dialog the test expected never opened.
        EXPECT_EQ(pendingModalScripts(), 0);
        clearModalScripts();
        ServerTest::TearDown();
    }

    void script(std::initializer_list<Step> steps) {
        for (const Step& step : steps) {
            queueModalScript(step);
        }
    }

    std::unique_ptr<TBackupForm> openDialog() {
        auto dialog = std::make_unique<TBackupForm>(nullptr, *core);
        // A restore asks the program to end; here that only sets a flag, so the test goes on and
        // can check it.
        dialog->endProgram = [this] { ended = true; };
        return dialog;
    }

    std::vector<std::string> seen;
    bool ended = false;
};

TEST_F(BackupFormTest, SettingsAreCheckedAndSavedWhenTheDialogCloses) {
    testsupport::TempDir one;
    testsupport::TempDir two;
    const struct {
        const char* name;
        std::function<void(TBackupForm&)> set;
        std::string message;  // empty: saved and closed
    } cases[] = {
        {"folder one missing",
         [&](TBackupForm& d) {
             d.backupPath.setChecked(true);
             d.path.setText(one.file("gone"));
         },
         one.file("gone") + "資料夾不存在."},
        {"folder two missing",
         [&](TBackupForm& d) {
             d.backupPath2.setChecked(true);
             d.path2.setText(two.file("gone"));
         },
         two.file("gone") + "資料夾不存在."},
        {"the same folder twice",
         [&](TBackupForm& d) {
             d.backupPath.setChecked(true);
             d.path.setText(one.path());
             d.backupPath2.setChecked(true);
             d.path2.setText(one.path());
         },
         "兩個備份位置不能相同."},
        {"hours 128", [](TBackupForm& d) { d.hour.setText("128"); }, "每小時必須小過128."},
        {"hourly without exit backups", [](TBackupForm& d) { d.everyhour.setChecked(true); },
         "如選擇每小時, 必須選擇每次離開"},
        {"hourly every 0 hours",
         [](TBackupForm& d) {
             d.everyhour.setChecked(true);
             d.everytime.setChecked(true);
             d.hour.setText("0");
         },
         "每小時必須輸入-127."},
        {"good",
         [&](TBackupForm& d) {
             d.backupPath.setChecked(true);
             // The spaces around the path must not be saved: the record read below holds the bare
             // path.
             d.path.setText(" " + one.path() + " ");
             d.everytime.setChecked(true);
             // Only the box is ticked and no number is entered; the record is expected to hold 8.
             d.totalBackup.click(true);
             d.backupTime.setText("02:30");
         },
         ""},
    };
    // Each case gets a fresh dialog, and the good one comes last, so the record read afterwards is
    // what it saved.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        std::unique_ptr<TBackupForm> dialog = openDialog();
        c.set(*dialog);
        bool closed = false;
        // Escape tries to close the dialog, which sets off the checks. The dialog's step is queued
        // before the answer to the message, in the order in which the two forms open.
        script({[&](TForm& f) {
            sendKey(f, vkEscape);
            closed = f.modalResult() == mrCancel;
        }});
        if (!c.message.empty()) {
            script({answer(true, seen)});
        }
        dialog->showModal();
        EXPECT_EQ(closed, c.message.empty());
        // Exactly one message for a refused case and none for the good one, so a second complaint
        // would fail as well.
        EXPECT_EQ(seen, c.message.empty() ? std::vector<std::string>() : std::vector<std::string>{c.message});
    }
    withDatabase([&one] {
        dbCursor<BackupRecord> records;
        records.selectAll();
        EXPECT_TRUE(records->backupPath);
        EXPECT_EQ(std::string(records->path), one.path());
        EXPECT_TRUE(records->everytime);
        EXPECT_EQ(records->totalBackup, 8);
        // The chosen time of day is kept in the time part of lastBackupDate.
        EXPECT_EQ(formatTimeHHMM(records->lastBackupDate), "02:30");
    });
    // Shown again as saved.
    std::unique_ptr<TBackupForm> again = openDialog();
    EXPECT_EQ(again->totalBackupEdit.text(), "8");
    EXPECT_EQ(again->path.text(), one.path());
    EXPECT_EQ(again->backupTime.text(), "02:30");
    EXPECT_TRUE(again->everytime.checked());
}

TEST_F(BackupFormTest, BackupByHandInVolumesAndRestoreFromThem) {
    // The dot in the folder's name is there for the volume names: only the file's extension may be
    // exchanged, not what follows the folder's dot.
    std::string folder = dir.file("bk.2026");
    std::filesystem::create_directory(folder);
    withDatabase([] {
        EmpMsg message{};
        message.message = "kept";
        insert(message);
    });

    std::unique_ptr<TBackupForm> dialog = openDialog();
    const int64_t volume = 4000;
    // Stands in for the disk's free space. Of the 5024 bytes reported, a volume uses 4000, so 1024
    // are left free.
    dialog->freeBytesOf = [&](const std::string& at) {
        EXPECT_EQ(at, folder);
        return volume + 1024;
    };
    // Refused at the question about the existing file: nothing is written.
    std::string archive = folder + "/SudoraNet.kbf";
    // Any existing file under the archive's name brings up the question whether to replace it.
    std::filesystem::copy_file(dir.file("SudoraNet0.kbf"), archive);
    chooseFile(archive, "");
    script({answer(false, seen)});
    dialog->backupClick();
    EXPECT_EQ(seen, (std::vector<std::string>{archive + "已存在, 取代它嗎?"}));
    EXPECT_FALSE(fileExists(folder + "/SudoraNet.002"));

    // Replaced, in volumes: each further disk is asked for.
    seen.clear();
    chooseFile(archive);
    script({answer(true, seen)});
    // Every disk asked for is there; then the message.
    setModalScript([this](TForm& f) {
        auto& box = dynamic_cast<TYesNoForm&>(f);
        seen.push_back(box.msg.caption());
        if (box.msg.caption().rfind("請輸入磁碟片#", 0) == 0) {
            EXPECT_EQ(box.YesButton.caption(), "確定");
            EXPECT_EQ(box.NoButton.caption(), "取消");
        }
        box.YesAction.execute();
    });
    dialog->backupClick();
    // From here on an unexpected dialog is a failure again.
    setModalScript([](TForm& f) { ADD_FAILURE() << "unexpected " << f.caption(); });
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[1], "請輸入磁碟片#2");
    EXPECT_EQ(seen.back(), "備份完成.");
    // The messages are the question, one request for each disk after the first, and the final
    // message: that is one more than the volumes. Three messages mean two volumes.
    int volumes = int(seen.size()) - 1;
    EXPECT_EQ(sizeOf(archive), volume);
    for (int disk = 2; disk <= volumes; disk++) {
        std::string part = TBackupFile::volumePath(archive, disk);
        // The 11 characters after the folder are "/SudoraNet.", the part all volumes share.
        EXPECT_EQ(part.substr(0, folder.size() + 11), folder + "/SudoraNet.");
        EXPECT_LE(sizeOf(part), volume);
        EXPECT_GT(sizeOf(part), 0);
    }
    // The volume after the last one must not exist, so no file was written without asking for its
    // disk.
    EXPECT_FALSE(fileExists(TBackupFile::volumePath(archive, volumes + 1)));

    // Cancelled at the second disk: the backup fails.
    seen.clear();
    // This name is new, so no question about replacing comes first, and the request for disk 2 is
    // the first box.
    chooseFile(folder + "/half.kbf");
    script({answer(false, seen), answer(true, seen)});
    dialog->backupClick();
    EXPECT_EQ(seen, (std::vector<std::string>{"請輸入磁碟片#2", "備份失敗."}));

    // The database changes; the restore brings back the backed-up state.
    withDatabase([] {
        // Removing the message after the backup makes the restore visible: the record can only
        // come back from the archive.
        dbCursor<EmpMsg> messages(dbCursorForUpdate);
        messages.selectAll();
        messages.removeCurrent();
    });
    seen.clear();
    std::string warning;
    chooseFile(archive, dir.path());
    script({[&](TForm& f) {
                // The warning is a form of its own, confirmed with F4 and refused with Escape, and
                // not answered through the yes/no actions.
                auto& box = dynamic_cast<TWarningForm&>(f);
                warning = box.msg.caption();
                sendKey(box, vkF4);
            },
            answer(true, seen)});
    dialog->restoreClick();
    EXPECT_EQ(warning, "修復會取代現有的資料庫, 確定嗎?");
    EXPECT_EQ(seen, (std::vector<std::string>{"修復完成. 請重新執行程式."}));
    EXPECT_TRUE(ended);
    // The dialog works on the running core, so it is let go before the restart.
    dialog.reset();
    restart();
    withDatabase([] {
        dbCursor<EmpMsg> messages;
        ASSERT_EQ(messages.selectAll(), 1);
        EXPECT_STREQ(messages->message, "kept");
    });
}

TEST_F(BackupFormTest, RestoreAsksForAnArchiveThatExistsAndForConfirmation) {
    std::unique_ptr<TBackupForm> dialog = openDialog();
    chooseFile(dir.file("none.kbf"));
    // Only the message is queued: a warning before it, or a second box after it, would fail the
    // test.
    script({answer(true, seen)});
    dialog->restoreClick();
    EXPECT_EQ(seen, (std::vector<std::string>{"檔案不存在."}));

    // Not confirmed: nothing happens.
    chooseFile(dir.file("SudoraNet0.kbf"));
    script({[](TForm& f) {
        auto& box = dynamic_cast<TWarningForm&>(f);
        EXPECT_TRUE(box.YesButton.visible());
        sendKey(box, vkEscape);
    }});
    dialog->restoreClick();
    EXPECT_FALSE(ended);
    // A refused restore must leave the server running and the database usable, which the login
    // below shows.
    EXPECT_TRUE(core->serverStarted());
    ProtocolClient client(port);
    EXPECT_NE(loginAdmin(client), 0);
}

// The chooser shows the drive of the folder it shows: "/" for "/", and for any other folder a drive whose
// path starts the folder's, whatever this machine mounts where (the folder the chooser starts in, and the
// temporary folders, may lie on a drive of their own, or on a folder bound elsewhere).
TEST_F(BackupFormTest, FolderButtonsTakeTheChosenFolder) {
    testsupport::TempDir chosen;
    std::filesystem::create_directory(chosen.file("sub"));
    std::unique_ptr<TBackupForm> dialog = openDialog();
    auto driveHolds = [](const TFolderSelectForm& chooser, const std::string& folder) {
        if (chooser.drives.itemIndex() < 0) {
            return false;
        }
        const std::string drive = chooser.drives.item(chooser.drives.itemIndex());
        // The slash after the drive keeps "/mnt/a" from passing as the drive of "/mnt/ab"; the
        // root is treated apart because it holds every folder.
        return drive == "/" || folder == drive || folder.rfind(drive + "/", 0) == 0;
    };
    script({[&](TForm& f) {
        auto& chooser = dynamic_cast<TFolderSelectForm&>(f);
        EXPECT_EQ(chooser.drives.item(0), "/");
        EXPECT_TRUE(driveHolds(chooser, chooser.folder.caption())) << chooser.folder.caption();
        EXPECT_TRUE(chooser.openFolder("/"));
        EXPECT_EQ(chooser.drives.itemIndex(), 0);
        EXPECT_TRUE(chooser.openFolder(chosen.file("sub")));
        EXPECT_EQ(chooser.folder.caption(), chosen.file("sub"));
        EXPECT_TRUE(driveHolds(chooser, chosen.file("sub")));
        // F4 accepts the folder shown, which then appears in the dialog's path.
        sendKey(chooser, vkF4);
    }});
    dialog->pathButtonClick();
    EXPECT_EQ(dialog->path.text(), chosen.file("sub"));

    // Escape leaves the second path as it was, here empty.
    script({[](TForm& f) { sendKey(f, vkEscape); }});
    dialog->path2ButtonClick();
    EXPECT_EQ(dialog->path2.text(), "");
}

// A file of a device's file system mounted over a file (as a container's /etc/hosts is) is no drive: the
// drives are folders. The child binds a file over itself in a mount namespace of its own, where it can.
TEST(FolderChooser, AFileMountedOverAFileIsNoDrive) {
    testsupport::TempDir dir;
    const std::string file = dir.file("hosts");
    testsupport::writeFileBytes(file, "");
    // The child's results travel back as its exit code, which wait() returns; the third one says
    // that the check had nothing to work on.
    enum { noDriveIsAFile, aDriveIsAFile, noFileMounted };
    testsupport::ChildProcess child([&file] {
        // Marking all mounts private keeps the bind mount inside the child's namespace instead of
        // spreading to the machine's. Without the rights for this the child simply goes on.
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
            mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr);
        }
        bool fileMounted = false;
        if (FILE* table = setmntent("/proc/self/mounts", "r")) {
            while (mntent* entry = getmntent(table)) {
                struct stat info;
                // The mount table decides, not the result of mount(): a file the machine already
                // has mounted counts too, while a bind from a file system without a /dev/ source
                // does not.
                fileMounted |= std::string(entry->mnt_fsname).rfind("/dev/", 0) == 0 &&
                               stat(entry->mnt_dir, &info) == 0 && !S_ISDIR(info.st_mode);
            }
            endmntent(table);
        }
        if (!fileMounted) {
            return int(noFileMounted);
        }
        for (const std::string& drive : TFolderSelectForm::mountPoints()) {
            if (!std::filesystem::is_directory(drive)) {
                return int(aDriveIsAFile);
            }
        }
        return int(noDriveIsAFile);
    });
    const int found = child.wait();
    // Skipped instead of passed, since without such a mount the list of drives proves nothing.
    if (found == noFileMounted) {
        GTEST_SKIP() << "no file of a device's file system is mounted over a file here, and this machine gives a "
                        "test no mount namespace of its own to mount one";
    }
    EXPECT_EQ(found, noDriveIsAFile);
}

}  // namespace
