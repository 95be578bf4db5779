// "clientLogin.cfg", the counter program's connection file in the program folder: three lines, each
// ended by a line break: the server's IP address, its host name (an empty line for none) and its port in
// decimal. Written with LF; read with LF or CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char loginConfigFile[] = "clientLogin.cfg";
// The port when there is no file or its port is not a decimal number.
inline constexpr int32_t defaultServerPort = 8001;

struct TLoginConfig {
    std::string serverIp;
    std::string domainName;
    int32_t serverPort = defaultServerPort;
};

// Reads the file; false when it cannot be opened. A line holds at most 79 bytes: the rest of a longer
// line is skipped. A missing line reads as empty.
bool readLoginConfig(const std::string& path, TLoginConfig& config);
// Replaces the file; false when it cannot be written.
bool writeLoginConfig(const std::string& path, const TLoginConfig& config);
// A port typed or stored as text: a decimal int32 with an optional sign, else the default port.
int32_t portFromText(std::string_view text);
