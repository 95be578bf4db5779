// Host names of the server, looked up by the system's resolver.
#pragma once

#include <string>

// The first IPv4 address of the host in dotted decimal; false when the name does not resolve.
bool lookUpIPv4(const std::string& hostName, std::string& address);
