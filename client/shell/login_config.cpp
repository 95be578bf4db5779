/*
 * Turns the connection file into a TLoginConfig and back, one value per line in a fixed order. The
 * port goes through portFromText, so a missing or malformed third line yields the default instead
 * of an error.
 */
#include "client/shell/login_config.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Longest line kept, as the file has always been read.
constexpr int lineBufferSize = 80;

// The next line without its line break; the rest of an overlong line is skipped.
std::string readLine(FILE* file)
{
    char buffer[lineBufferSize];
    if (fgets(buffer, sizeof buffer, file) == nullptr) {
        return std::string();
    }
    size_t length = strlen(buffer);
    if (length > 0 && buffer[length - 1] == '\n') {
        buffer[--length] = '\0';
    } else {
        // Without a break in the buffer, the rest is read away so that the next call starts on the
        // next line. With 78 characters before CR LF, the CR is the 79th byte kept, the LF is
        // skipped here, and the CR is removed below.
        int c;
        do {
            c = fgetc(file);
        } while (c != '\n' && c != EOF);
    }
    if (length > 0 && buffer[length - 1] == '\r') {
        buffer[--length] = '\0';
    }
    return std::string(buffer, length);
}

}  // namespace

bool readLoginConfig(const std::string& path, TLoginConfig& config)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    config.serverIp = readLine(file);
    config.domainName = readLine(file);
    config.serverPort = portFromText(readLine(file));
    fclose(file);
    return true;
}

bool writeLoginConfig(const std::string& path, const TLoginConfig& config)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    int written = fprintf(file, "%s\n%s\n%d\n", config.serverIp.c_str(), config.domainName.c_str(), config.serverPort);
    // Buffered text may reach the disk only at fclose, so its result counts too.
    return (fclose(file) == 0) & (written > 0);
}

int32_t portFromText(std::string_view text)
{
    // from_chars takes no leading plus: "+80" becomes 80, while "+-5" keeps its plus and so gives
    // the default.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    int32_t port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return defaultServerPort;
    }
    return port;
}
