/*
 * Keeps the newest log lines in memory under one mutex and passes each new one to the error
 * output, when echo is on, and to the listener. Engine errors reach it as text through
 * logEngineError, which runLoggedTransaction calls after rolling back the work that threw.
 */
#include "server/core/server_log.h"

#include <errno.h>

#include <cstdio>

#include "engine/core/database.h"
#include "platform/big5.h"
#include "server/core/server_database.h"

void ServerLog::add(const std::string& line) {
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard<std::mutex> guard(mutex);
        all.push_back(line);
        // Lines come in one at a time, so dropping one from the front is enough to hold the limit.
        if (all.size() > keptLines) {
            all.pop_front();
        }
        if (echo) {
            std::string text = big5ToUtf8(line);
            fprintf(stderr, "%s\n", text.c_str());
        }
        // Copied under the mutex and called after its release: the mutex is not recursive, so a
        // listener that calls lines() would otherwise deadlock.
        listener = onLine;
    }
    if (listener) {
        listener(line);
    }
}

std::vector<std::string> ServerLog::lines() const {
    std::lock_guard<std::mutex> guard(mutex);
    return std::vector<std::string>(all.begin(), all.end());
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
    if (e.getMsg() == nullptr) {
        return "database error " + std::to_string(e.getErrCode());
    }
    if (e.getErrCode() == dbDatabase::FileError) {
        char cause[256];
        return std::string(e.getMsg()) + ": " + formatSystemError(e.getArg(), cause, sizeof cause);
    }
    return e.getMsg();
}

void logEngineError(ServerLog& log, const dbException& e) {
    log.add(engineMessage(e));
    if (e.getErrCode() == dbDatabase::FileError && (e.getArg() == ENOSPC || e.getArg() == EDQUOT)) {
        log.add("磁碟已滿, 資料未能儲存, 請清出磁碟空間.");
        if (e.getRoomWanted() != 0) {
            log.add(roomLine(e.getRoomWanted(), e.getRoomFree()));
        }
    }
}

// For example, 1025 bytes wanted read as 2 KB and 2047 bytes free as 1 KB.
std::string roomLine(size_t wanted, size_t available) {
    // The room wanted is rounded up, the free room down: freeing the difference is enough.
    std::string line = "寫入需要 " + std::to_string((wanted + 1023) / 1024) + " KB 的磁碟空間";
    if (available != dbFileSystemCalls::unknownRoom) {
        line += ", 磁碟尚餘 " + std::to_string(available / 1024) + " KB";
    }
    return line + ".";
}

bool runLoggedTransaction(ServerLog& log, const std::function<void()>& work) {
    quelmDatabase& db = serverDatabase();
    try {
        db.lock();
        work();
        // The commit stands inside the try, so an engine error it throws is rolled back and logged
        // like one from the work.
        db.commit();
        return true;
    } catch (const dbException& e) {
        db.rollback();
        logEngineError(log, e);
        return false;
    }
}
