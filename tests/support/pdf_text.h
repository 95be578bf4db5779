// Reading PDF files back with the PDF tools (pdfinfo, pdftotext).
#pragma once

#include <string>

namespace testsupport {

// What a shell command printed on its standard output.
std::string commandOutput(const std::string& command);
// The value of one field of pdfinfo, such as "Pages:" or "Page size:"; empty when it has none.
std::string pdfInfo(const std::string& file, const std::string& field);
// The text of one page (from 1) as UTF-8, laid out as on the page.
std::string pdfPageText(const std::string& file, int page);

}  // namespace testsupport
