/*
 * Opens files of the program folder through the desktop, each after a check that it exists.
 */
#include "client/shell/help_pages.h"

#include "client/shell/session.h"
#include "platform/desktop/shell_open.h"

void openHelpPage(const std::string& page)
{
    std::string path = programDir + "/client_help/" + page;
    if (fileExists(path)) {
        shellOpen(path);
    }
}

bool startUpdater()
{
    std::string path = programDir + "/KorUpdate.exe";
    if (!fileExists(path)) {
        return false;
    }
    shellOpen(path);
    return true;
}
