/*
 * Builds a private network out of ip and tc commands and a few system calls, and takes it down
 * again. Construction makes the namespaces, copies the machine's settings into them, joins them
 * and starts the far line last; removal copes with however much of that was done. Work inside
 * another namespace runs on a short-lived thread, whereas the enter methods move the calling
 * thread itself. The address methods only compute, and must agree with the addresses that make()
 * hands out. Two mutexes are shared with the thread that waits for stop signals.
 */
#include "bench/door_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/door_forwarder.h"
#include "bench/door_line.h"
#include "bench/door_wire.h"

namespace {

// Namespaces are named under it, and removed under it when a signal stops the process, so that none is named
// after the removal (what is made in one after goes with it).
std::mutex making;

// Device names need to be unique only within a namespace, so the crowd and the shop both call
// their end toServer, and both ends of the far line are farEnd. The kernel allows 15 characters.
const char* const serverToCrowd = "tocrowd";
const char* const serverToShop = "toshop";
const char* const toServer = "toserver";
const char* const farEnd = "farline";

// In network byte order, as sockaddr_in wants it. Each part must be at most 255, or it spills into
// the part before it.
in_addr_t address(unsigned a, unsigned b, unsigned c, unsigned d) {
    return htonl((a << 24) | (b << 16) | (c << 8) | d);
}

std::string dotted(in_addr_t a) {
    char text[INET_ADDRSTRLEN];
    in_addr in{a};
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

// Runs the work in a thread of its own in the namespace; throws what it threw.
void inNamespace(const std::string& ns, const std::function<void()>& work) {
    // setns moves only the thread that calls it, so the caller's network stays as it was. An
    // exception may not leave a thread's function without ending the process, so its text is
    // carried over and thrown again as a runtime_error; the join makes reading it here sound
    // without a lock.
    std::string failure;
    std::thread([&] {
        try {
            enterNamespace(ns);
            work();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }).join();
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
}

// The network's sysctls that a new namespace sets anew, as the machine's own network has them.
const std::vector<std::string> copiedSettings = {
    "ipv4/tcp_rmem",      "ipv4/tcp_wmem", "ipv4/ip_local_port_range", "core/somaxconn", "ipv4/tcp_max_syn_backlog",
    "ipv4/tcp_syncookies"};

// Takes the whole line, as tcp_rmem holds three numbers and the port range two. Which network's
// value it is depends on the calling thread's namespace.
std::string readSetting(const std::string& name) {
    std::ifstream in("/proc/sys/net/" + name);
    std::string value;
    std::getline(in, value);
    return value;
}

void writeSetting(const std::string& name, const std::string& value) {
    std::ofstream out("/proc/sys/net/" + name);
    out << value << "\n";
    // The stream holds the text back until now, so a refusal by the kernel shows only after the
    // flush.
    out.flush();
    if (!out) {
        throw std::runtime_error("cannot set net." + name + " to " + value);
    }
}

const std::map<std::string, std::string>& machineSettings() {
    static std::map<std::string, std::string> settings;
    static std::once_flag read;
    // Read once for the process, in a thread that is joined before call_once returns; after that
    // the map is only read, so callers need no lock.
    std::call_once(read, [] {
        std::thread([] {
            // The first process's network is the machine's, whatever the calling thread's.
            const int fd = open("/proc/1/ns/net", O_RDONLY | O_CLOEXEC);
            // When the first process's namespace cannot be opened, the thread stays in the network
            // it inherited from the caller, and the settings come from there.
            if (fd >= 0) {
                setns(fd, CLONE_NEWNET);
                close(fd);
            }
            for (const std::string& name : copiedSettings) {
                settings[name] = readSetting(name);
            }
        }).join();
    });
    return settings;
}

// Segmentation and receive merging off, through the calls that ethtool makes; in the calling thread's network.
void offloadsOff(const char* device) {
    // The socket belongs to the namespace of the thread that makes it, and the device's name is
    // looked up there.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("no socket for the offloads");
    }
    struct feature {
        uint32_t set, get;
        const char* name;
    };
    for (const feature f : {feature{ETHTOOL_STSO, ETHTOOL_GTSO, "tso"}, feature{ETHTOOL_SGSO, ETHTOOL_GGSO, "gso"},
                            feature{ETHTOOL_SGRO, ETHTOOL_GGRO, "gro"}}) {
        ethtool_value value{};
        ifreq request{};
        strncpy(request.ifr_name, device, IFNAMSIZ - 1);
        request.ifr_data = reinterpret_cast<char*>(&value);
        value.cmd = f.set;
        value.data = 0;
        const bool set = ioctl(fd, SIOCETHTOOL, &request) == 0;
        // Asks back what was set. The 1 put in beforehand keeps an answer that was never filled in
        // from passing for off.
        value.cmd = f.get;
        value.data = 1;
        if (!set || ioctl(fd, SIOCETHTOOL, &request) != 0 || value.data != 0) {
            close(fd);
            throw std::runtime_error(std::string("cannot turn ") + f.name + " off on " + device);
        }
    }
    close(fd);
}

std::mutex foldersGuard;
std::vector<std::string> folders;

void removeOwnNamespaces() {
    std::error_code error;
    const std::string prefix = ownNamespacePrefix();
    // With the error code given, a missing directory yields no entries instead of throwing. One
    // failed deletion does not keep the others from being tried.
    for (const auto& entry : std::filesystem::directory_iterator("/var/run/netns", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) {
            networkCommand("ip netns del " + name);
        }
    }
}

}  // namespace

tableNetwork::tableNetwork(int number, const networkPlan& plan) : plan(plan) {
    const std::string name = ownNamespacePrefix() + "t" + std::to_string(number);
    server = name + "-server";
    crowd = name + "-crowd";
    shop = name + "-shop";
    farShop = name + "-far";
    // A constructor that throws gets no destructor call, so what was made up to then must be
    // removed here.
    try {
        make();
    } catch (...) {
        remove();
        throw;
    }
}

void tableNetwork::make() {
    const auto& settings = machineSettings();
    auto newNamespace = [&settings](const std::string& ns) {
        {
            std::lock_guard<std::mutex> lock(making);
            runNetworkCommand("ip netns add " + ns);
        }
        // A new namespace's loopback starts down; the loopback plan would reach nothing without
        // this.
        runNetworkCommand("ip -n " + ns + " link set lo up");
        inNamespace(ns, [&settings] {
            for (const auto& [setting, value] : settings) {
                writeSetting(setting, value);
            }
        });
    };
    // A veth pair from the server's namespace to the other, MTU 1500, nothing segmented or merged, the ends'
    // addresses given (the other's first of its own).
    auto join = [this](const std::string& other, const char* serverEnd, const std::string& serverAddress,
                       const std::vector<std::string>& otherAddresses) {
        // Both ends are made straight in their namespaces, so neither name ever appears in the
        // machine's own network.
        runNetworkCommand("ip link add " + std::string(serverEnd) + " netns " + server + " type veth peer name " +
                          toServer + " netns " + other);
        for (const auto& [ns, device] : {std::pair{server, serverEnd}, std::pair{other, toServer}}) {
            runNetworkCommand("ip -n " + ns + " link set " + device + " mtu 1500");
            inNamespace(ns, [device = device] { offloadsOff(device); });
        }
        runNetworkCommand("ip -n " + server + " addr add " + serverAddress + "/24 dev " + serverEnd);
        for (const std::string& a : otherAddresses) {
            runNetworkCommand("ip -n " + other + " addr add " + a + "/24 dev " + toServer);
        }
        runNetworkCommand("ip -n " + server + " link set " + serverEnd + " up");
        runNetworkCommand("ip -n " + other + " link set " + toServer + " up");
    };

    newNamespace(server);
    if (!plan.loopback) {
        newNamespace(crowd);
        // A crowd's ports go back to work out of TIME-WAIT, as on the loopback.
        inNamespace(crowd, [] { writeSetting("ipv4/tcp_tw_reuse", "1"); });
        join(crowd, serverToCrowd, "10.0.1.1", {"10.0.1.2"});
        // The crowd's addresses, in one batch (thousands of them at full size).
        const std::string batch = "/tmp/" + crowd + ".addresses";
        {
            std::ofstream out(batch);
            // At most 65,534 addresses fit: beyond that strangerAddressAt starts over, and ip
            // refuses an address that is already there.
            for (int at = 0; at < plan.strangerAddresses; at++) {
                out << "address add " << dotted(strangerAddressAt(uint64_t(at))) << "/32 dev " << toServer << "\n";
            }
        }
        const bool added = networkCommand("ip -n " + crowd + " -batch " + batch);
        std::filesystem::remove(batch);
        if (!added) {
            throw std::runtime_error("the strangers' addresses could not be added");
        }
        runNetworkCommand("ip -n " + server + " route add 10.1.0.0/16 via 10.0.1.2");
        if (plan.anyAddress) {
            // A local route makes the namespace take the whole range as its own, without a million
            // addresses being added one by one.
            runNetworkCommand("ip -n " + crowd + " route add local 10.16.0.0/12 dev lo");
            runNetworkCommand("ip -n " + server + " route add 10.16.0.0/12 via 10.0.1.2");
        }
        newNamespace(shop);
        join(shop, serverToShop, "10.0.2.1", {"10.0.2.2", "10.0.2.3"});
        setShopLine(0, 0);
    }
    if (plan.far) {
        newNamespace(farShop);
        // Each file goes into the member at once, so that remove() closes it if a later step
        // throws.
        tuns[0] = tunDeviceIn(server, farEnd);
        tuns[1] = tunDeviceIn(farShop, farEnd);
        runNetworkCommand("ip -n " + server + " addr add 10.0.3.1 peer 10.0.3.2 dev " + farEnd);
        runNetworkCommand("ip -n " + farShop + " addr add 10.0.3.2 peer 10.0.3.1 dev " + farEnd);
        runNetworkCommand("ip -n " + server + " link set " + farEnd + " up");
        runNetworkCommand("ip -n " + farShop + " link set " + farEnd + " up");
        // Turned into microseconds before halving, so an odd round trip loses nothing: 75 ms gives
        // 37,500 us each way, not 37 ms.
        const auto oneWay = std::chrono::duration_cast<std::chrono::microseconds>(plan.farRoundTrip) / 2;
        forwarder = std::make_unique<packetForwarder>(tuns[0], tuns[1], int64_t(plan.farMegabits) * 1000000, oneWay,
                                                      size_t(farQueueBytes));
    }
}

tableNetwork::~tableNetwork() { remove(); }

void tableNetwork::remove() const {
    // The forwarder goes before the tun files it was given are closed; otherwise it could work on
    // a number that has since been given to another file.
    const_cast<tableNetwork*>(this)->forwarder.reset();
    for (int fd : tuns) {
        if (fd >= 0) {
            close(fd);
        }
    }
    for (const std::string& ns : {server, crowd, shop, farShop}) {
        // Names whose namespace was never made are passed over. The command that does not throw is
        // used, as this runs in the destructor and while another exception is being handled.
        if (std::filesystem::exists("/var/run/netns/" + ns)) {
            networkCommand("ip netns del " + ns);
        }
    }
}

void tableNetwork::setShopLine(int kilobitsPerSecond, int queueBytes) const {
    if (plan.loopback) {
        throw std::runtime_error("the loopback has no shop's line to slow");
    }
    // The burst must hold a full packet, or tbf drops it: 1500 bytes and the 14 of the Ethernet
    // header fit in 1600. Replacing lets the line be changed again and again, without deleting the
    // old shaping first.
    const std::string shaping =
        kilobitsPerSecond > 0 ? " root tbf rate " + std::to_string(kilobitsPerSecond) + "kbit burst 1600 limit " +
                                    std::to_string(queueBytes)
                              : " root tbf rate " + std::to_string(plan.shopMegabits) + "mbit burst 64kb limit 256kb";
    runNetworkCommand("tc -n " + server + " qdisc replace dev " + serverToShop + shaping);
    runNetworkCommand("tc -n " + shop + " qdisc replace dev " + toServer + shaping);
}

void tableNetwork::enterServer() const { enterNamespace(server); }

void tableNetwork::enterCrowd() const { enterNamespace(plan.loopback ? server : crowd); }

void tableNetwork::enterShop() const { enterNamespace(plan.loopback ? server : shop); }

// Needs plan.far; without it no such namespace exists.
void tableNetwork::enterFarShop() const { enterNamespace(farShop); }

in_addr_t tableNetwork::serverForCrowd() const { return plan.loopback ? loopback(0, 1) : address(10, 0, 1, 1); }

in_addr_t tableNetwork::serverForShop() const { return plan.loopback ? loopback(0, 1) : address(10, 0, 2, 1); }

in_addr_t tableNetwork::serverForFarShop() const { return address(10, 0, 3, 1); }

in_addr_t tableNetwork::shopAddress() const { return plan.loopback ? loopback(0, 1) : address(10, 0, 2, 2); }

in_addr_t tableNetwork::otherShopAddress() const { return plan.loopback ? loopback(2, 1) : address(10, 0, 2, 3); }

in_addr_t tableNetwork::farShopAddress() const { return address(10, 0, 3, 2); }

std::string tableNetwork::farShopPeer() const { return "10.0.3.2:"; }

in_addr_t tableNetwork::strangerAddressAt(uint64_t at) const {
    if (plan.loopback) {
        return strangerAddress(int(at), int(at) + 1);
    }
    const uint32_t n = uint32_t(1 + at % 65534);
    return address(10, 1, n >> 8, n & 0xff);
}

in_addr_t tableNetwork::streamAddressAt(uint64_t at) const {
    if (plan.loopback || !plan.anyAddress) {
        return strangerAddress(int(at % streamAddresses()), int(streamAddresses()));
    }
    const uint32_t n = uint32_t(1 + at % streamAddresses());
    return htonl((10u << 24) | ((16u << 16) + n));
}

uint64_t tableNetwork::streamAddresses() const {
    return plan.loopback || !plan.anyAddress ? 15000000 : (uint64_t(1) << 20) - 2;
}

void removeNetworksOnSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&stops, s);
    }
    // Threads started later inherit this mask, so the signals stay pending until sigwait takes
    // them. A thread started earlier would still be ended by them at once, and the process with
    // it.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops] {
        int signal = 0;
        sigwait(&stops, &signal);
        making.lock();  // held until the end: no namespace is made after the removal
        std::fprintf(stderr, "\n%s: removing the network namespaces of the benchmark\n", strsignal(signal));
        removeOwnNamespaces();
        std::lock_guard<std::mutex> lock(foldersGuard);
        for (const std::string& folder : folders) {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
        // Ends without destructors or exit handlers, as other threads may still be at work and
        // both locks are held. SIGINT (2) gives the status 130, as a shell reports it.
        _exit(128 + signal);
    }).detach();
    // Takes no lock: the thread that ends so may hold making itself, and would wait for ever.
    std::set_terminate([] {
        removeOwnNamespaces();
        std::abort();
    });
}

void keepFolderUntilSignal(const std::string& path) {
    std::lock_guard<std::mutex> lock(foldersGuard);
    folders.push_back(path);
}

void forgetFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(foldersGuard);
    std::erase(folders, path);
}
