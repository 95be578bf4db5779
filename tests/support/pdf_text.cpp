#include "pdf_text.h"

#include <cstdio>
#include <memory>

namespace testsupport {

std::string commandOutput(const std::string& command) {
    std::string out;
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
    std::string::size_type start = info.find_first_not_of(' ', at + field.size());
    return info.substr(start, info.find('\n', at) - start);
}

std::string pdfPageText(const std::string& file, int page) {
    return commandOutput("pdftotext -layout -enc UTF-8 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                         " '" + file + "' -");
}

}  // namespace testsupport
