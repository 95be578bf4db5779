// SudoraClient: the counter program, started in its program folder (the current folder).
#include <QApplication>

#include <cstdlib>

#include "client/main/counter_program.h"
#include "platform/ui/ui_application.h"

int main(int argc, char** argv)
{
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ensureUiApplication();
    return runCounterProgram();
}
