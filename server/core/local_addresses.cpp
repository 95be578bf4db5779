/*
 * Walks the system's interface list and gathers the IPv4 address of each interface that is up and
 * not a loopback into one text.
 */
#include "server/core/local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::string getLocalAddresses() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        return "";
    }
    std::string text;
    for (ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
        // An interface can be listed without an address, so the null test has to come before the
        // family is read.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK) != 0 ||
            (i->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        char dotted[INET_ADDRSTRLEN];
        const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof dotted) != nullptr) {
            if (!text.empty()) {
                text += " OR ";
            }
            text += dotted;
        }
    }
    freeifaddrs(interfaces);
    return text;
}
