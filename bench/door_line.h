// A shop's line to the server: two network namespaces of the benchmark's own, the server's end
// 10.201.<number>.1 and the shop's 10.201.<number>.2. A slow line joins them by a veth pair (MTU 1500), each
// end sending through a token bucket (tbf) at the line's rate whose small queue (of the given bytes) drops
// what overflows it, as a slow shop line does; at rate 0 the line is not shaped. A far line (a fast line with
// a long round trip) joins them by a tun device at each end (MTU 1500) and the benchmark's own forwarder
// between them (door_forwarder.h), which delays each packet by half the round trip. The namespaces go with
// the object. Nothing of the machine's own network is touched.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <memory>
#include <string>

class packetForwarder;

// A far line's router queues a thousand full packets.
const int farQueueBytes = 1000 * 1500;

class shopLine {
  public:
    shopLine(int number, int kilobitsPerSecond, int queueBytes);
    // A far line of the rate and round trip, whose router queues queueBytes at most.
    shopLine(int number, int megabitsPerSecond, std::chrono::milliseconds roundTrip, int queueBytes);
    ~shopLine();
    shopLine(const shopLine&) = delete;
    shopLine& operator=(const shopLine&) = delete;

    // The calling thread's network from now on (a process it starts has it too): the server's end, or the
    // shop's.
    void enterServerEnd() const;
    void enterShopEnd() const;
    // Every packet dropped until restore(): the server's end set down, and the shop's loses its carrier.
    void cut() const;
    void restore() const;
    in_addr_t serverAddress() const;

  private:
    void makeNamespaces();
    void removeNamespaces() const;

    std::string serverSide, shopSide;  // the namespaces
    int number;
    int tuns[2] = {-1, -1};  // a far line's ends, the server's and the shop's
    std::unique_ptr<packetForwarder> forwarder;
};

// Removes the namespaces of lines that a run of this benchmark, killed since, left behind.
void removeLinesLeftBehind();

// What the lines are made of, for the door's table's network too (door_network.h).
// The names of this process's namespaces begin so: "sudora-door-<pid>-".
std::string ownNamespacePrefix();
// Runs the command (ip or tc) by the shell, its output to the error output, and with no signal blocked nor
// ignored (not through system(), which ignores SIGINT meanwhile); whether it succeeded.
bool networkCommand(const std::string& command);
// The same; throws when it fails.
void runNetworkCommand(const std::string& command);
// The calling thread's network from now on: the namespace's.
void enterNamespace(const std::string& ns);
// A tun device of the name made in the namespace (the calling thread's own network stays as it was); its file.
int tunDeviceIn(const std::string& ns, const char* name);
