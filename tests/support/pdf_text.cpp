/*
 * Runs command line tools through the shell and takes their standard output apart. Barcodes of a
 * PDF page go through a temporary picture: the page or an area of it is rendered to a PNG, the
 * reader scans that, and the PNG is removed. Exit codes are not looked at, so a tool that fails
 * shows up as empty or short output.
 */
#include "tests/support/pdf_text.h"

#include <cstdio>
#include <memory>

namespace testsupport {

std::string commandOutput(const std::string& command) {
    std::string out;
    // pclose also waits for the command to end. When popen fails the pointer is null and the loop
    // below yields the empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[4096];
    size_t got;
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
        out.append(buffer, got);
    }
    return out;
}

std::string pdfInfo(const std::string& file, const std::string& field) {
    std::string info = commandOutput("pdfinfo '" + file + "'");
    std::string::size_type at = info.find(field);
    if (at == std::string::npos) {
        return {};
    }
    // The values are padded into a column: "Pages:" followed by spaces and "3" gives "3".
    std::string::size_type start = info.find_first_not_of(' ', at + field.size());
    return info.substr(start, info.find('\n', at) - start);
}

std::string pdfPageText(const std::string& file, int page) {
    return commandOutput("pdftotext -layout -enc UTF-8 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                         " '" + file + "' -");
}

std::vector<std::string> pictureBarcodes(const std::string& file) {
    std::string out = commandOutput("zbarimg --nodbus -q '" + file + "' 2>/dev/null");
    std::vector<std::string> codes;
    for (std::string::size_type start = 0; start < out.size();) {
        // The reader prints one barcode per line; empty lines are skipped, and a last line without
        // a newline still counts.
        std::string::size_type end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) codes.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return codes;
}

namespace {

// The barcodes of the page rendered at 300 dots per inch, with pdftoppm's further options.
std::vector<std::string> renderedBarcodes(const std::string& file, int page, const std::string& options) {
    // The name depends on file and page alone, so the same page must not be rendered twice at the
    // same time. pdftoppm adds the ".png" itself.
    std::string picture = file + ".page" + std::to_string(page);
    commandOutput("pdftoppm -r 300 -png -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) +
                  options + " '" + file + "' '" + picture + "'");
    std::vector<std::string> codes = pictureBarcodes(picture + ".png");
    std::remove((picture + ".png").c_str());
    return codes;
}

}  // namespace

std::vector<std::string> pdfPageBarcodes(const std::string& file, int page) {
    return renderedBarcodes(file, page, "");
}

std::vector<std::string> pdfAreaBarcodes(const std::string& file, int page, double leftMm, double topMm,
                                         double widthMm, double heightMm) {
    // An inch is 25.4 mm, so 50.8 mm become 600 dots; fractions are cut off.
    auto dots = [](double mm) { return std::to_string(int(mm * 300 / 25.4)); };
    // The leading space is needed, as the options are appended directly to the page number.
    return renderedBarcodes(file, page,
                            " -x " + dots(leftMm) + " -y " + dots(topMm) + " -W " + dots(widthMm) + " -H " +
                                dots(heightMm));
}

}  // namespace testsupport
