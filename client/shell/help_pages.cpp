#include "help_pages.h"

#include "session.h"
#include "shell_open.h"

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
