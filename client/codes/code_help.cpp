/*
 * Joins the page to programDir and silently skips a page that does not exist.
 */
#include "client/codes/code_help.h"

#include "client/shell/session.h"
#include "platform/desktop/shell_open.h"

void openProgramPage(const std::string& page)
{
    std::string path = programDir + "/" + page;
    if (fileExists(path))
        shellOpen(path);
}
