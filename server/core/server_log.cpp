#include "server/core/server_log.h"

#include <cstdio>

#include "engine/core/database.h"
#include "platform/big5.h"
#include "server/core/server_database.h"

void ServerLog::add(const std::string& line) {
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard<std::mutex> guard(mutex);
        all.push_back(line);
        if (echo) {
            std::string text = big5ToUtf8(line);
            fprintf(stderr, "%s\n", text.c_str());
        }
        listener = onLine;
    }
    if (listener) {
        listener(line);
    }
}

std::vector<std::string> ServerLog::lines() const {
    std::lock_guard<std::mutex> guard(mutex);
    return all;
}

void ServerLog::setEcho(bool on) {
    std::lock_guard<std::mutex> guard(mutex);
    echo = on;
}

void ServerLog::setListener(std::function<void(const std::string&)> listener) {
    std::lock_guard<std::mutex> guard(mutex);
    onLine = std::move(listener);
}

std::string engineMessage(const dbException& e) {
    return e.getMsg() != nullptr ? e.getMsg() : "database error " + std::to_string(e.getErrCode());
}

bool runLoggedTransaction(ServerLog& log, const std::function<void()>& work) {
    quelmDatabase& db = serverDatabase();
    try {
        db.lock();
        work();
        db.commit();
        return true;
    } catch (const dbException& e) {
        db.rollback();
        log.add(engineMessage(e));
        return false;
    }
}
