// The door's table's network (door_table.h): the server in a network namespace of its own, the strangers in a
// second and the honest clients in a third, each joined to the server's by a veth pair of MTU 1,500 whose ends
// segment and merge nothing (TSO, GSO and GRO off, as `ethtool -K dev tso off gso off gro off` sets them), so that
// every packet is one that a real line carries and a reader's acknowledgements come as a real line's do; the far
// download in a fourth, over the benchmark's far line (door_line.h: a tun device at each end and the forwarder).
//   the server          10.0.1.1 to the strangers, 10.0.2.1 to the shop, 10.0.3.1 on the far line;
//   the strangers       10.1.0.1 on, an address of the veth's end for each address of a crowd (as many as the
//                       strangers when they come one an address); a silent stream whose every connection comes from
//                       an address of its own takes them from 10.16.0.0/12 (a million), routed to the strangers'
//                       namespace as its own;
//   the shop            10.0.2.2, the shop's counters, and 10.0.2.3, another shop at the same time, over a line of
//                       the given rate (tbf at each end, a queue of 256 KB) that setShopLine slows and restores;
//   the far shop        10.0.3.2.
// A network on the loopback keeps the server, the strangers and the honest clients in the server's namespace, on
// the addresses the table had before (127.0.0.1 the shop, 127.0.2.1 the other shop, the strangers from 127.0.0.2 on),
// with the far line beside it all the same.
// Every namespace takes the machine's own TCP buffers, listen queue and ports (the network's sysctls that a new
// namespace sets anew), and the strangers' reuse their ports' TIME-WAIT as the loopback lets them.
// The namespaces go with the object, and with the process when it is stopped by a signal (removeNetworksOnSignals).
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class packetForwarder;

struct networkPlan {
    bool loopback = false;      // everything on the server's loopback but the far line
    int strangerAddresses = 1;  // the crowd's addresses of the strangers' veth
    bool anyAddress = false;    // the strangers take any address of 10.16.0.0/12 too
    int shopMegabits = 50;      // the shop's line
    bool far = false;
    int farMegabits = 100;
    std::chrono::milliseconds farRoundTrip{150};
};

class tableNetwork {
  public:
    // The network of the number (unique among those of the process at once).
    tableNetwork(int number, const networkPlan& plan);
    ~tableNetwork();
    tableNetwork(const tableNetwork&) = delete;
    tableNetwork& operator=(const tableNetwork&) = delete;

    // The calling thread's network from now on (a process or a thread it starts has it too).
    void enterServer() const;
    void enterCrowd() const;
    void enterShop() const;
    void enterFarShop() const;

    bool onLoopback() const { return plan.loopback; }
    // The server's address as each side reaches it.
    in_addr_t serverForCrowd() const;
    in_addr_t serverForShop() const;
    in_addr_t serverForFarShop() const;
    // The shop's counters' address, and the other shop's.
    in_addr_t shopAddress() const;
    in_addr_t otherShopAddress() const;
    in_addr_t farShopAddress() const;
    // The at-th address of the crowd's (0 on), and the at-th of the silent stream's addresses of their own.
    in_addr_t strangerAddressAt(uint64_t at) const;
    in_addr_t streamAddressAt(uint64_t at) const;
    uint64_t streamAddresses() const;
    // "10.0.3.2:", as ss gives the far shop's end.
    std::string farShopPeer() const;

    // The shop's line at the rate with a queue of the bytes (both ends), or (kilobits 0) its own rate again.
    void setShopLine(int kilobitsPerSecond, int queueBytes) const;

  private:
    void make();
    void remove() const;

    networkPlan plan;
    std::string server, crowd, shop, farShop;  // the namespaces
    int tuns[2] = {-1, -1};                    // the far line's ends, the server's and the far shop's
    std::unique_ptr<packetForwarder> forwarder;
};

// From the call on (in the main thread, before any other starts), SIGINT, SIGTERM, SIGHUP and SIGQUIT end the
// process only once the network namespaces it made are removed (the servers it started end with it, and their
// veth pairs with their namespaces); so does a std::terminate.
void removeNetworksOnSignals();
// A folder that those signals remove too while it is kept (the servers' folders).
void keepFolderUntilSignal(const std::string& path);
void forgetFolder(const std::string& path);
