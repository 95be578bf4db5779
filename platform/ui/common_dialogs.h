// The standard dialogs: choosing a file to open or save, a font with its colour, a colour, a printer. Each runs
// modally through execute(), which answers true for OK; a test answers it with a dialog script
// (modal_script.h). File names are Big5 texts, like every text the forms see.
#pragma once

#include "platform/ui/graphics.h"

#include <string>

class TForm;

class TCommonDialog {
  public:
    virtual ~TCommonDialog() = default;

    // The window's title; empty: the dialog's own.
    std::string title;

    // Runs the dialog over the owner form (null: none); true when it was closed with OK.
    bool execute(TForm* owner = nullptr);

  private:
    virtual bool run(TForm* owner) = 0;
};

// Choosing a file. The filter lists pairs of a description and its patterns, all separated by "|":
// "Excel File|*.xls|All|*.*"; filterIndex counts its pairs from 1.
class TOpenDialog : public TCommonDialog {
  public:
    std::string filter;
    int filterIndex = 1;
    // Added to a typed name that has no extension (without the dot: "xls").
    std::string defaultExt;
    std::string initialDir;
    // The chosen file: set before execute() it is proposed.
    std::string fileName;
    // Only an existing file can be chosen.
    bool fileMustExist = false;

  protected:
    bool runFileDialog(TForm* owner, bool saving);

  private:
    bool run(TForm* owner) override;
};

// Choosing the name of a file to write; an existing file is not asked about here.
class TSaveDialog : public TOpenDialog {
  private:
    bool run(TForm* owner) override;
};

// Choosing a font: face, height, weight, style and the colour of its text.
class TFontDialog : public TCommonDialog {
  public:
    TFont font;

  private:
    bool run(TForm* owner) override;
};

class TColorDialog : public TCommonDialog {
  public:
    TColor color = clBlack;

  private:
    bool run(TForm* owner) override;
};

// Choosing the printer to print on among the system's printers (printers.h). The printer named before
// execute() is proposed, else the current printer; the printers' own settings are not changed here.
class TPrintDialog : public TCommonDialog {
  public:
    // The chosen printer's name; empty when the system has none.
    std::string printerName;

  private:
    bool run(TForm* owner) override;
};
