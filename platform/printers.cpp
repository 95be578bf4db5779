#include "platform/printers.h"

#include "platform/big5.h"

#include <cups/cups.h>

namespace {

// The destinations that are printers themselves, not saved option sets of one.
template <typename Visit>
void forEachPrinter(Visit visit) {
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; i++) {
        if (!dests[i].instance) visit(dests[i]);
    }
    cupsFreeDests(count, dests);
}

}  // namespace

std::vector<std::string> systemPrinters() {
    std::vector<std::string> names;
    forEachPrinter([&](const cups_dest_t& dest) { names.push_back(dest.name); });
    return names;
}

int currentPrinterIndex() {
    int index = -1;
    int position = 0;
    forEachPrinter([&](const cups_dest_t& dest) {
        if (dest.is_default && index < 0) index = position;
        position++;
    });
    return index;
}

std::string printerAt(int index) {
    std::vector<std::string> names = systemPrinters();
    if (index < 0 || size_t(index) >= names.size()) return "";
    return names[size_t(index)];
}

bool printFile(const std::string& printerName, const std::string& fileName, const std::string& title,
               const TPrintSheet& sheet) {
    std::string name = printerName;
    if (name.empty()) {
        cups_dest_t* current = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
        if (current == nullptr) return false;
        name = current->name;
        cupsFreeDests(1, current);
    }
    // The scheduler takes a job's name in UTF-8.
    const std::string job = title.empty() ? std::string("SudoraClient") : big5ToUtf8(title);
    // The page's own paper and its turn, so that the printer neither fits it to another sheet nor turns it.
    cups_option_t* options = nullptr;
    int count = 0;
    if (!sheet.media.empty()) {
        count = cupsAddOption("media", sheet.media.c_str(), count, &options);
        count = cupsAddOption("orientation-requested", sheet.landscape ? "4" : "3", count, &options);
    }
    bool taken = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.c_str(), fileName.c_str(), job.c_str(), count, options) > 0;
    cupsFreeOptions(count, options);
    return taken;
}

bool rawPrint(const std::string& printerName, const void* bytes, std::size_t count, const std::string& jobTitle) {
    const std::string name = big5ToUtf8(jobTitle);
    const char* title = name.c_str();
    int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printerName.c_str(), title, 0, nullptr);
    if (job <= 0) return false;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, printerName.c_str(), job, title, CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, printerName.c_str(), job, 0);
        return false;
    }
    bool sent = count == 0 || cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char*>(bytes), count) ==
                                  HTTP_STATUS_CONTINUE;
    // A document whose writing failed is finished all the same, so that the connection can serve the cancel.
    bool finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, printerName.c_str()) <= IPP_STATUS_OK_CONFLICTING;
    if (sent && finished) return true;
    cupsCancelJob2(CUPS_HTTP_DEFAULT, printerName.c_str(), job, 0);
    return false;
}
