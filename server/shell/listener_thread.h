// A listener thread: opens a server api object on an address and runs a queue manager's accept loop on
// it until stopped.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "database.h"
#include "socket.h"

template <class Api, class Manager>
class ListenerThread {
  public:
    ListenerThread() = default;
    ~ListenerThread() { stop(); }
    ListenerThread(const ListenerThread&) = delete;
    ListenerThread& operator=(const ListenerThread&) = delete;

    // Listens on the address with the workers and connection slots (at least 1 each); onOpenFailed runs
    // on the listener thread when the address cannot be opened.
    void start(Api& api, dbDatabase& db, std::string address, int threads, int slots,
               std::function<void()> onOpenFailed = nullptr) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = false;
        }
        thread = std::thread([this, &api, &db, address, threads, slots, onOpenFailed] {
            if (!api.open(address.c_str(), socketTcpKind, 5)) {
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
    std::unique_ptr<Manager> manager;
    bool stopping = false;
    std::thread thread;
};
