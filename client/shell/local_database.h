// The counter program's own database "SudoraClient" (device settings, print layouts, column widths), in
// the program folder. Built closed before anything else runs; the main window opens it at start-up and it
// stays open until the program ends.
#pragma once

#include "engine/core/quelm_database.h"

extern quelmDatabase localDatabase;
