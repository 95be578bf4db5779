// One download of the program (command 0) from the server: by a stranger that has not logged in, or by a
// counter that logs in as ADMIN first on the same connection; read as fast as it comes or at a pace.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

struct downloadFigures {
    bool whole = false;
    size_t bytes = 0;
    double seconds = 0;  // from the request sent to the last byte (or to the end, when it did not come whole)
    std::string end;
    std::string notes;
};

struct downloadWay {
    in_addr_t server = 0;
    int port = 0;
    bool loggedIn = false;     // ADMIN logs in first
    size_t perSecond = 0;      // the bytes read a second; 0: as fast as they come
    std::chrono::seconds giveUp{180};  // with nothing come for so long
    std::chrono::duration<double> longest{0};  // the reading stops after so long, whole or not; 0: never
};

// Reads the reply until it is all there (every byte as the file holds it) or the connection ends, or `stop`
// is set; onBytes hears of every count of bytes come.
downloadFigures downloadProgram(const downloadWay& way, const std::string& expected,
                                const std::function<void(size_t)>& onBytes, const std::atomic<bool>& stop);
