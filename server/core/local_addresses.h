// The host's IPv4 addresses for the start log.
#pragma once

#include <string>

// The addresses of the host's network interfaces other than the loopback, in dotted form joined with
// " OR "; empty when none can be found.
std::string getLocalAddresses();
