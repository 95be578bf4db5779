// Reading PDF files back with the PDF tools (pdfinfo, pdftotext, pdftoppm) and the barcode reader (zbarimg).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// What a shell command printed on its standard output.
std::string commandOutput(const std::string& command);
// The value of one field of pdfinfo, such as "Pages:" or "Page size:"; empty when it has none.
std::string pdfInfo(const std::string& file, const std::string& field);
// The text of one page (from 1) as UTF-8, laid out as on the page.
std::string pdfPageText(const std::string& file, int page);
// The barcodes that the reader finds on one page rendered at 300 dots per inch, each as "TYPE:content"
// (such as "CODE-128:QUELM-"), in the reader's order.
std::vector<std::string> pdfPageBarcodes(const std::string& file, int page);
// The same for one area of the page, given in millimetres from its top-left corner (the reader reports
// equal barcodes of one picture once).
std::vector<std::string> pdfAreaBarcodes(const std::string& file, int page, double leftMm, double topMm,
                                         double widthMm, double heightMm);
// The same for a picture file (PNG, BMP).
std::vector<std::string> pictureBarcodes(const std::string& file);

}  // namespace testsupport
