/*
 * Opens a path through a replaceable function, falling back to the desktop when none is set. The
 * replacement is one value shared by the whole process.
 */
#include "platform/desktop/shell_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

TShellOpener& replacement()
{
    static TShellOpener opener;
    return opener;
}

void desktopOpen(const std::string& path)
{
    QString file = QFile::decodeName(path.c_str());
    // The execute permission for this user decides, not the file's name or content.
    if (access(path.c_str(), X_OK) == 0) {
        QProcess::startDetached(file, {}, QFileInfo(file).absolutePath());
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    }
}

}  // namespace

bool fileExists(const std::string& path)
{
    struct stat info;
    // stat follows links, so a link to a regular file counts and a dangling one does not.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void setShellOpener(TShellOpener opener) { replacement() = std::move(opener); }

void shellOpen(const std::string& path)
{
    if (replacement()) {
        replacement()(path);
    } else {
        desktopOpen(path);
    }
}
