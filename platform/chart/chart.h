// A bar chart on a form, over Qt Charts: title lines above it, one bar per value with its label under it
// and its own colour, the value written as a mark above (below a negative bar), no legend. The chart
// prints on one landscape page of a printer of the system, or into a PDF file.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TChart : public TControl {
  public:
    explicit TChart(TWinControl& parent);
    ~TChart() override;

    struct TBar {
        std::string label;  // Big5
        double value = 0;
        TColor color = clRed;
    };

    // ---- the title lines, centred above the bars ----

    const std::vector<std::string>& titles() const { return titleLines; }
    void setTitles(std::vector<std::string> lines);
    void addTitle(std::string_view line);
    void clearTitles();
    const TFont& titleFont() const { return titleLook; }
    void setTitleFont(const TFont& font);

    // ---- the bars, left to right in the order added ----

    const std::vector<TBar>& bars() const { return barList; }
    void addBar(std::string_view label, double value, TColor color);
    // Removes every bar.
    void clear();
    // The colour the chart gives the bar at a position (from 0); the palette repeats.
    static TColor paletteColor(int position);
    // The mark of a value: up to two decimals, without zeros at the end, thousands grouped ("1,234.5").
    static std::string markText(double value);

    // Changes between beginUpdate and endUpdate are drawn once, at the end.
    void beginUpdate() { ++updating; }
    void endUpdate();

    // ---- printing ----

    // When set, printing writes the page into this PDF file in place of a printer.
    std::string pdfFileName;
    // Prints the titles and bars filling one landscape A4 page, on the printer by its name (empty: the
    // system's current printer). The printer's own settings are left as they were. A job that the printer
    // does not take, or no printer at all, throws std::runtime_error "印表機無法列印.".
    void printLandscape(const std::string& printerName);

  private:
    class View;
    void changed();
    View* view() const;

    std::vector<std::string> titleLines;
    TFont titleLook;
    std::vector<TBar> barList;
    int updating = 0;
};
