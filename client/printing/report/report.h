// A report: one template, held as its text and its parsed design, filled from a data set of records whose
// fields the program answers one by one (getValue), laid out on the pages of a preview and printed.
//
// A text object's [name] is the value of that field for the record being laid out, [Page#] the page's
// number, [TotalPages#] the number of pages, [Date] and [Time] the date and time of the build. The objects
// of a band are filled first, in their order, and then drawn, so that what the program does while a field is
// read (such as giving a barcode its text) shows in the same band.
#pragma once

#include <functional>
#include <string>

#include "client/printing/report/report_template.h"

class TPreview;
class TForm;

class TReport {
  public:
    // Starts with the design of the given template text (UTF-8), which must be a template.
    explicit TReport(std::string_view builtInText);

    // The template's text as loaded or designed (UTF-8), and its design.
    const std::string& text() const { return source; }
    TReportTemplate design;

    // Makes the text the report's template; false, the report unchanged, when it is not one.
    bool setText(const std::string& utf8, std::string* error = nullptr);
    // Loads a template file; false, the report unchanged, when it cannot be read. A file that is not a
    // template throws std::runtime_error naming the file and the line at fault.
    bool loadFromFile(const std::string& path);
    // Writes the template's text to a file; false when it cannot be written.
    bool saveToFile(const std::string& path) const;

    // The data set: its number of records, the record being laid out (from 0) and the routine that answers
    // its fields. The value starts empty; a field the routine does not answer stays so.
    int recordCount = 0;
    int recordNumber = 0;
    std::function<void(const std::string& field, std::string& value)> getValue;

    // What the report prints (an order's number): the title of its print jobs.
    std::string title;

    // Lays the report out afresh on the preview's pages (what the preview held goes).
    void prepare(TPreview& preview);
    // Builds and prints: on the template's printer, its copies each as one job; with the template's dialog
    // set, the pages are shown in the print preview window first, whose choices decide. A job the
    // printer refuses throws std::runtime_error and ends the printing.
    void print(TForm& owner);

  private:
    std::string source;
};
