#include "code_help.h"

#include "session.h"
#include "shell_open.h"

void openProgramPage(const std::string& page)
{
    std::string path = programDir + "/" + page;
    if (fileExists(path))
        shellOpen(path);
}
