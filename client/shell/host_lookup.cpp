/*
 * Asks the system resolver for a host's IPv4 address and leaves the caller's text as it was on
 * failure.
 */
#include "client/shell/host_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

bool lookUpIPv4(const std::string& hostName, std::string& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (hostName.empty() || getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    char text[INET_ADDRSTRLEN];
    // The text is made before freeaddrinfo, because the address lies inside the list that call
    // releases.
    bool done =
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(found);
    if (done) {
        address = text;
    }
    return done;
}
