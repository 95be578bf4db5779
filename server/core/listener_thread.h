// A listener thread: opens a server api object on an address and runs a queue manager's accept loop on
// it until stopped.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/database.h"
#include "engine/net/socket.h"

template <class Api, class Manager>
class ListenerThread {
  public:
    ListenerThread() = default;
    ~ListenerThread() { stop(); }
    ListenerThread(const ListenerThread&) = delete;
    ListenerThread& operator=(const ListenerThread&) = delete;

    // Listens on the address with the workers and connection slots (at least 1 each) and a listen queue
    // of the length; onOpenFailed runs on the listener thread when the address cannot be opened.
    void start(Api& api, dbDatabase& db, std::string address, int threads, int slots,
               std::function<void()> onOpenFailed = nullptr, int listenQueue = 5) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = false;
            opened = false;
            port = 0;
        }
        thread = std::thread([this, &api, &db, address, threads, slots, onOpenFailed, listenQueue] {
            bool listening = api.open(address.c_str(), socketTcpKind, listenQueue);
            {
                std::lock_guard<std::mutex> guard(mutex);
                opened = true;
                port = listening ? api.boundPort() : 0;
            }
            openedChanged.notify_all();
            if (!listening) {
                if (onOpenFailed) {
                    onOpenFailed();
                }
                return;
            }
            {
                std::lock_guard<std::mutex> guard(mutex);
                if (stopping) {
                    return;
                }
                manager = std::make_unique<Manager>(api, db, std::max(threads, 1), std::max(slots, 1));
            }
            manager->start();
            std::lock_guard<std::mutex> guard(mutex);
            manager.reset();
        });
    }

    // The port listened on, once the listener has opened (the system chooses it for port 0); 0 when
    // the address could not be opened or the listener was not started.
    int listeningPort() {
        std::unique_lock<std::mutex> guard(mutex);
        if (!thread.joinable()) {
            return 0;
        }
        openedChanged.wait(guard, [this] { return opened; });
        return port;
    }

    // Stops accepting and waits until the connections being served have ended.
    void stop() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
            if (manager != nullptr) {
                manager->stop();
            }
        }
        if (thread.joinable()) {
            thread.join();
        }
    }

  private:
    std::mutex mutex;
    std::condition_variable openedChanged;
    std::unique_ptr<Manager> manager;
    bool stopping = false;
    bool opened = false;
    int port = 0;
    std::thread thread;
};
