// The counter program's run, from the main window's start to the end of the program. Needs the Qt
// application.
#pragma once

// Runs the main window until the program ends; its exit status.
int runCounterProgram();
