// The system's printers, over the print scheduler (CUPS).
//
// "The system's printer list" is the scheduler's destinations in the order it gives them; a stored printer is a
// position in that list. Its default destination is "the current printer".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

std::vector<std::string> systemPrinters();
// The position of the current printer in the system's printer list; -1 when there is none.
int currentPrinterIndex();
// The name at a position of the system's printer list; empty for a position outside it.
std::string printerAt(int index);

// The sheet a job's pages are printed on: its paper by the name the scheduler's "media" option takes (such as
// "iso_a4_210x297mm", or "Custom.140x210mm" for a size of its own), upright, and whether the pages lie across
// it. Without a name the printer's own paper takes the pages as they come.
struct TPrintSheet {
    std::string media;
    bool landscape = false;
};

// Prints a file (a PDF) as one job named by its title (what it prints, Big5) on the printer, or on the current
// printer when the name is empty, on the sheet. True only when the scheduler took the job; false also when
// there is no printer at all.
bool printFile(const std::string& printerName, const std::string& fileName, const std::string& title,
               const TPrintSheet& sheet = {});

// Hands raw bytes to a printer as one job named by its title (Big5), past every filter. True only when the
// scheduler took all `count` bytes; a job left unfinished by a failed step is cancelled.
bool rawPrint(const std::string& printerName, const void* bytes, std::size_t count, const std::string& title);
