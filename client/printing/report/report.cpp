/*
 * Turns a template and a caller's records into drawn preview pages, and those into print jobs. The
 * work goes in two passes: layOut first fixes the page, top and record of each band in
 * millimetres, then prepare fills the bands' fields and draws them in pixels. The passes are
 * separate because a field may show the total number of pages, which is known only after the last
 * band is placed. The caller sets recordCount and getValue beforehand; without getValue its fields
 * come out empty.
 */
#include "client/printing/report/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "client/shell/print_preview_form.h"
#include "platform/big5.h"
#include "platform/print/preview.h"
#include "tables/datetime.h"

TReport::TReport(std::string_view builtInText)
{
    std::string error;
    setText(std::string(builtInText), &error);
}

bool TReport::setText(const std::string& utf8, std::string* error)
{
    std::string why;
    if (!parseReportTemplate(utf8, design, why)) {
        if (error)
            *error = why;
        return false;
    }
    // Kept only once it has parsed, so saveToFile does not write a text that was refused here.
    source = utf8;
    return true;
}

bool TReport::loadFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!setText(text.str(), &error))
        throw std::runtime_error(path + ": " + error);
    return true;
}

bool TReport::saveToFile(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Writes the text, not the design: a change made directly in the public design member does not
    // reach the file.
    out << source;
    // Closing flushes the buffer, so a disk that fills up at this point still shows in the state
    // returned below.
    out.close();
    return bool(out);
}

namespace {

// Where a band goes: its page (from 1), its top on the page (mm) and the record it shows.
struct TPlacement {
    const TReportBand* band;
    int page;
    double top;
    int record;
};

struct TLayout {
    // In drawing order, which is also the order in which getValue is asked; it is not sorted by
    // page.
    std::vector<TPlacement> placements;
    int pages = 1;
    double continuousHeight = 0;
};

double bandHeight(const TReportBand* band) { return band ? band->height : 0; }

TLayout layOut(const TReportTemplate& design, int records)
{
    TLayout layout;
    const TReportBand* title = design.band(TReportBand::title);
    const TReportBand* header = design.band(TReportBand::pageHeader);
    const TReportBand* data = design.band(TReportBand::data);
    const TReportBand* summary = design.band(TReportBand::summary);
    const TReportBand* footer = design.band(TReportBand::pageFooter);
    // The lowest edge a band may reach, which is also the top of the page footer. A 297 mm page
    // with a 10 mm margin and a 15 mm footer gives 272, so a 20 mm band at 260 moves to the next
    // page.
    const double bottom = design.pageHeight - design.marginBottom - bandHeight(footer);
    double y = design.marginTop;
    double pageTop = y;  // below the page header: a band placed here is on a fresh page
    auto place = [&](const TReportBand* band, int record) {
        if (!band)
            return;
        // A band that does not fit goes to the next page; on a fresh page it is placed anyway.
        if (!design.continuous() && y + band->height > bottom && y > pageTop) {
            ++layout.pages;
            y = design.marginTop;
            if (header) {
                // The header of a new page shows the record of the band that caused the break, so
                // it matches the first row below it.
                layout.placements.push_back({header, layout.pages, y, record});
                y += header->height;
            }
            pageTop = y;
        }
        layout.placements.push_back({band, layout.pages, y, record});
        y += band->height;
    };
    if (title) {
        // The title stands above the header and on the first page only. Both are placed even with
        // no records, so getValue can then be asked for record 0.
        layout.placements.push_back({title, 1, y, 0});
        y += title->height;
    }
    if (header) {
        layout.placements.push_back({header, 1, y, 0});
        y += header->height;
    }
    pageTop = y;
    for (int r = 0; r < records; ++r)
        place(data, r);
    // The summary and the footers read the last record, or record 0 when there is none.
    place(summary, std::max(records - 1, 0));
    if (design.continuous()) {
        if (footer)
            layout.placements.push_back({footer, 1, y, std::max(records - 1, 0)});
        // The roll is cut to its content: the paper ends one bottom margin below the footer.
        layout.continuousHeight = y + bandHeight(footer) + design.marginBottom;
    } else if (footer) {
        // Footers can be placed only now that the page count is final, so their fields are read
        // after those of all other bands.
        for (int page = 1; page <= layout.pages; ++page)
            layout.placements.push_back({footer, page, bottom, std::max(records - 1, 0)});
    }
    return layout;
}

}  // namespace

void TReport::prepare(TPreview& preview)
{
    const TLayout layout = layOut(design, recordCount);
    preview.beginUpdate();
    preview.clear();
    preview.setOrientation(poPortrait);
    preview.setCustomPaper(design.continuous() ? layout.continuousHeight : design.pageHeight, design.pageWidth);
    for (int page = 2; page <= layout.pages; ++page)
        preview.newPage();
    // The moment of printing in the system's own formats, whatever language the desktop speaks.
    const dbDateTime now = dbDateTime::current();
    const std::string date = formatDate(now);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", now.hour(), now.minute(), now.second());
    const std::string time = clock;

    // These four names are answered here first, so getValue is not asked for them.
    auto field = [&](const std::string& name, int page) {
        if (name == "Page#")
            return std::to_string(page);
        if (name == "TotalPages#")
            return std::to_string(layout.pages);
        if (name == "Date")
            return date;
        if (name == "Time")
            return time;
        std::string value;
        if (getValue)
            getValue(name, value);
        return value;
    };
    // The text with each [name] replaced; Big5 characters are stepped over whole.
    auto expand = [&](const std::string& text, int page) {
        std::string out;
        size_t pos = 0;
        while (pos < text.size()) {
            if (text[pos] == '[') {
                size_t end = pos + 1;
                while (end < text.size() && text[end] != ']' && text[end] != '[')
                    end += std::max<size_t>(big5CharLength(text, end), 1);
                if (end < text.size() && text[end] == ']') {
                    out += field(text.substr(pos + 1, end - pos - 1), page);
                    pos = end + 1;
                    continue;
                }
            }
            size_t length = std::max<size_t>(big5CharLength(text, pos), 1);
            out += text.substr(pos, length);
            pos += length;
        }
        return out;
    };

    for (const TPlacement& placed : layout.placements) {
        // Must be set before any field of the band is read, since getValue answers for this
        // record.
        recordNumber = placed.record;
        // Fill every object of the band first, then draw them.
        struct TFilled {
            const TReportObject* object;
            bool shown;
            std::string text;
        };
        std::vector<TFilled> filled;
        for (const TReportObject& object : placed.band->objects) {
            TFilled f{&object, true, {}};
            if (!object.hideWhenEmpty.empty())
                f.shown = !field(object.hideWhenEmpty, placed.page).empty();
            // Expanded even when the object is hidden, so what getValue does while being read
            // still takes effect.
            if (object.kind == TReportObject::textObject)
                f.text = expand(object.text, placed.page);
            filled.push_back(f);
        }
        for (TFilled& f : filled) {
            // A barcode's text is taken last: reading the band's fields may have given it a new one.
            if (f.object->kind == TReportObject::barcodeObject)
                f.text = f.object->textFrom.empty() ? f.object->text : field(f.object->textFrom, placed.page);
        }
        preview.setCurrentPage(placed.page);
        TCanvas& canvas = preview.canvas();
        const double left = design.marginLeft;
        for (const TFilled& f : filled) {
            if (!f.shown)
                continue;
            const TReportObject& o = *f.object;
            const double x = millimetresToPixels(left + o.x), y = millimetresToPixels(placed.top + o.y);
            const double w = millimetresToPixels(o.w), h = millimetresToPixels(o.h);
            canvas.pen = TPen();
            canvas.pen.width = std::max(1, int(std::lround(millimetresToPixels(o.lineWidth))));
            canvas.brush.style = bsClear;
            switch (o.kind) {
                case TReportObject::textObject: {
                    canvas.font = TFont();
                    canvas.font.name = o.fontName.empty() ? std::string("新細明體") : o.fontName;
                    // Points to pixels at 96 to the inch: 9 points give 12.
                    canvas.font.height = std::max(1, int(std::lround(o.fontSize * 96 / 72)));
                    canvas.font.setBold(o.bold);
                    canvas.font.italic = o.italic;
                    canvas.font.color = clBlack;
                    double lineTop = y;
                    size_t start = 0;
                    // The "<=" lets a last empty line count as a line. Lines are neither wrapped
                    // nor cut to the box.
                    while (start <= f.text.size()) {
                        size_t end = f.text.find('\n', start);
                        if (end == std::string::npos)
                            end = f.text.size();
                        std::string line = f.text.substr(start, end - start);
                        double textX = x;
                        if (o.alignment != raLeft) {
                            // In a box 100 wide, a line of 60 leaves 40: it shifts by 40 when
                            // right-aligned, by 20 when centred. A line wider than the box gives a
                            // negative shift and sticks out to the left.
                            double free = w - canvas.textWidth(line);
                            textX += o.alignment == raRight ? free : free / 2;
                        }
                        if (!line.empty())
                            canvas.textOut(textX, lineTop, line);
                        lineTop += canvas.textHeight("Mg");
                        start = end + 1;
                    }
                    if (o.framed)
                        canvas.rectangle(x, y, x + w, y + h);
                    break;
                }
                case TReportObject::barcodeObject: {
                    std::optional<TBarcodeSymbol> symbol = encodeBarcode(o.barcodeType, f.text);
                    // A text the barcode type cannot encode draws nothing, and the test for zero
                    // modules guards the division below.
                    if (!symbol || symbol->modules() == 0)
                        break;
                    canvas.font = TFont();
                    canvas.font.height = 12;
                    double barHeight = o.showText ? h - canvas.textHeight("0") - 1 : h;
                    // The symbol is stretched to the object's width: 95 modules across 190 pixels
                    // are 2 pixels each.
                    drawBarcode(canvas, *symbol, x, y, w / symbol->modules(), std::max(barHeight, 1.0), o.showText);
                    break;
                }
                case TReportObject::lineObject: canvas.line(x, y, x + w, y + h); break;
                case TReportObject::frameObject: canvas.rectangle(x, y, x + w, y + h); break;
            }
        }
    }
    preview.setCurrentPage(1);
    preview.endUpdate();
}

void TReport::print(TForm& owner)
{
    // Needed even when no window is shown, because its preview holds the pages to be printed.
    TPrintPreviewForm pages(&owner);
    prepare(pages.GmPreview1);
    pages.GmPreview1.title = title;
    pages.GmPreview1.printerName = design.printer;
    if (design.dialog) {
        pages.showModal();
        return;
    }
    // The template's copies count only here, without the dialog; zero copies print nothing.
    for (int copy = 0; copy < design.copies; ++copy)
        pages.GmPreview1.print(1, pages.GmPreview1.pageCount());
}
