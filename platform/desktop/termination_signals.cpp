#include "platform/desktop/termination_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <thread>

namespace {

int signalPipe[2] = {-1, -1};

void forwardSignal(int)
{
    char byte = 1;
    ssize_t ignored = write(signalPipe[1], &byte, 1);
    (void)ignored;
}

sigset_t terminationSignalSet()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    return stopSignals;
}

// A program started from this one takes the signals as any program does.
void unblockInChild()
{
    sigset_t stopSignals = terminationSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
}

// The signals are taken by a thread that does nothing but wait for them: a thread waiting on a lock, or
// one that a checking runtime lets take a signal only at its own points, never holds one back. The
// calling thread and every thread it starts later leave them blocked; a thread started before takes one
// through the handler.
void waitForSignalsOnAThreadOfTheirOwn()
{
    sigset_t stopSignals = terminationSignalSet();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    pthread_atfork(nullptr, nullptr, unblockInChild);
    std::thread([stopSignals] {
        for (;;) {
            int signal = 0;
            if (sigwait(&stopSignals, &signal) == 0)
                forwardSignal(signal);
        }
    }).detach();
}

}  // namespace

void onTerminationSignals(std::function<void()> handler)
{
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    // Once for each signal read: a waiter outside the event loop may have read it first.
    QObject::connect(notifier, &QSocketNotifier::activated, [handler = std::move(handler)] {
        char byte;
        while (read(signalPipe[0], &byte, 1) > 0)
            handler();
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    static bool waiting = false;
    if (!waiting) {
        waiting = true;
        waitForSignalsOnAThreadOfTheirOwn();
    }
}

int terminationSignalDescriptor()
{
    return signalPipe[0];
}
