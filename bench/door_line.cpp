/*
 * Builds a test line between a server and a shop on one machine: two network namespaces, joined
 * either by a veth pair shaped with tc or by two tun devices with a packetForwarder between them.
 * The setup goes through ip and tc commands run by a shell, and a failed step throws after what
 * was built is taken down. A thread enters one end before it opens its sockets, as a socket stays
 * in the namespace it was created in. The process id in the namespace names lets a later run
 * remove the lines of a process that is gone.
 */
#include "bench/door_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "bench/door_forwarder.h"

namespace {

const std::string namePrefix = "sudora-door-";
const char* const serverEnd = "vserver";
const char* const shopEnd = "vshop";

void run(const std::string& command) { runNetworkCommand(command); }

void enter(const std::string& ns) { enterNamespace(ns); }

}  // namespace

std::string ownNamespacePrefix() { return namePrefix + std::to_string(getpid()) + "-"; }

bool networkCommand(const std::string& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The command's standard output goes to standard error, so it can't mix with what the program
    // itself prints.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A child inherits the signal mask of the spawning thread; with an empty one, signals blocked
    // here still reach the command.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const std::string line = command;
    char* const arguments[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(line.c_str()),
                               nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, "/bin/sh", &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void runNetworkCommand(const std::string& command) {
    if (!networkCommand(command)) {
        throw std::runtime_error("failed: " + command);
    }
}

// Moves only the calling thread: setns with CLONE_NEWNET leaves the process's other threads where
// they are. The descriptor is needed just for the call.
void enterNamespace(const std::string& ns) {
    const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error("cannot enter the network namespace " + ns);
    }
    close(fd);
}

int tunDeviceIn(const std::string& ns, const char* name) {
    // Taken from thread-self, as this thread may be in another namespace than the main one; it is
    // the way back after the device is made.
    const int own = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    enter(ns);
    const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq request{};
    // IFF_NO_PI leaves out the 4-byte header, so reads and writes on the descriptor carry bare IP
    // packets. The device isn't persistent: it lasts as long as the descriptor is open.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    const bool made = fd >= 0 && ioctl(fd, TUNSETIFF, &request) == 0;
    const bool back = setns(own, CLONE_NEWNET) == 0;
    close(own);
    if (!made || !back) {
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error(std::string("cannot make the tun device ") + name + " in " + ns);
    }
    return fd;
}

void shopLine::makeNamespaces() {
    const std::string name = ownNamespacePrefix() + std::to_string(number);
    serverSide = name + "-server";
    shopSide = name + "-shop";
    run("ip netns add " + serverSide);
    run("ip netns add " + shopSide);
    for (const std::string& ns : {serverSide, shopSide}) {
        run("ip -n " + ns + " link set lo up");
    }
}

shopLine::shopLine(int number, int kilobitsPerSecond, int queueBytes) : number(number) {
    try {
        makeNamespaces();
        run("ip link add " + std::string(serverEnd) + " netns " + serverSide + " type veth peer name " + shopEnd +
            " netns " + shopSide);
        const std::string net = "10.201." + std::to_string(number) + ".";
        run("ip -n " + serverSide + " addr add " + net + "1/24 dev " + serverEnd);
        run("ip -n " + shopSide + " addr add " + net + "2/24 dev " + shopEnd);
        run("ip -n " + serverSide + " link set " + serverEnd + " up");
        run("ip -n " + shopSide + " link set " + shopEnd + " up");
        // A qdisc shapes only what leaves its device, so each end gets one. The burst of 1600
        // bytes has room for a full Ethernet frame of 1514; tbf can't pass a packet larger than
        // its bucket. At 0 kilobits the line stays unshaped.
        if (kilobitsPerSecond > 0) {
            const std::string shaping = " root tbf rate " + std::to_string(kilobitsPerSecond) +
                                        "kbit burst 1600 limit " + std::to_string(queueBytes);
            run("tc -n " + serverSide + " qdisc add dev " + serverEnd + shaping);
            run("tc -n " + shopSide + " qdisc add dev " + shopEnd + shaping);
        }
    } catch (...) {
        // The destructor doesn't run for a constructor that throws, so the cleanup is done here.
        removeNamespaces();
        throw;
    }
}

shopLine::shopLine(int number, int megabitsPerSecond, std::chrono::milliseconds roundTrip, int queueBytes)
    : number(number) {
    try {
        makeNamespaces();
        const std::string net = "10.201." + std::to_string(number) + ".";
        tuns[0] = tunDeviceIn(serverSide, serverEnd);
        tuns[1] = tunDeviceIn(shopSide, shopEnd);
        run("ip -n " + serverSide + " addr add " + net + "1 peer " + net + "2 dev " + serverEnd);
        run("ip -n " + shopSide + " addr add " + net + "2 peer " + net + "1 dev " + shopEnd);
        run("ip -n " + serverSide + " link set " + serverEnd + " up");
        run("ip -n " + shopSide + " link set " + shopEnd + " up");
        // Halved in microseconds, so an odd round trip keeps its half: 25 ms gives 12500 us each
        // way.
        const auto oneWay = std::chrono::duration_cast<std::chrono::microseconds>(roundTrip) / 2;
        // Widened before the multiplication: 3000 megabits make 3000000000, too much for a 32-bit
        // int.
        forwarder = std::make_unique<packetForwarder>(tuns[0], tuns[1], int64_t(megabitsPerSecond) * 1000000, oneWay,
                                                      size_t(queueBytes));
    } catch (...) {
        for (int fd : tuns) {
            if (fd >= 0) {
                close(fd);
            }
        }
        removeNamespaces();
        throw;
    }
}

shopLine::~shopLine() {
    // The forwarder goes first, as it works on the two descriptors closed next.
    forwarder.reset();
    for (int fd : tuns) {
        if (fd >= 0) {
            close(fd);
        }
    }
    removeNamespaces();
}

// Called from the destructor and from failed constructors, so it skips a namespace that was never
// made and uses networkCommand, which reports a failed command by its result instead of throwing.
void shopLine::removeNamespaces() const {
    for (const std::string& ns : {serverSide, shopSide}) {
        if (std::filesystem::exists("/var/run/netns/" + ns)) {
            networkCommand("ip netns del " + ns);
        }
    }
}

void shopLine::enterServerEnd() const { enter(serverSide); }

void shopLine::enterShopEnd() const { enter(shopSide); }

void shopLine::cut() const {
    if (forwarder) {
        forwarder->cut(true);
    } else {
        // Taking one end of a veth pair down stops both directions; the IPv4 address stays on the
        // device, so restore only has to bring it up.
        run("ip -n " + serverSide + " link set " + serverEnd + " down");
    }
}

void shopLine::restore() const {
    if (forwarder) {
        forwarder->cut(false);
    } else {
        run("ip -n " + serverSide + " link set " + serverEnd + " up");
    }
}

in_addr_t shopLine::serverAddress() const { return htonl((10u << 24) | (201u << 16) | (unsigned(number) << 8) | 1u); }

void removeLinesLeftBehind() {
    // With the error code, a missing directory gives an empty loop instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/var/run/netns", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(namePrefix, 0) != 0) {
            continue;
        }
        // atoi stops at the dash after the process id: sudora-door-4242-3-shop gives 4242.
        const pid_t owner = pid_t(std::atoi(name.c_str() + namePrefix.size()));
        // Signal 0 only asks whether the process exists. Just ESRCH means it is gone; EPERM would
        // mean it runs under another user. An owner of 0 is left out, as kill would take it for
        // the caller's own process group.
        if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) {
            networkCommand("ip netns del " + name);
        }
    }
}
