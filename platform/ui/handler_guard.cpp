/*
 * Keeps exceptions out of Qt's event handling. guarded runs a body, exceptionText turns what it
 * throws into a Big5 text, and the handler set shows it, or the error output when there is none.
 * queueCall puts a call off to the event loop under the same guard.
 */
#include "platform/ui/handler_guard.h"

#include "platform/big5.h"
#include "platform/ui/controls.h"

#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

TExceptionHandler& exceptionHandler()
{
    static TExceptionHandler handler;
    return handler;
}

std::vector<TExceptionDescriber>& describers()
{
    static std::vector<TExceptionDescriber> list;
    return list;
}

void writeToErrorOutput(const std::string& text)
{
    std::fprintf(stderr, "%s\n", big5ToUtf8(text).c_str());
}

}  // namespace

void setExceptionHandler(TExceptionHandler handler) { exceptionHandler() = std::move(handler); }

void addExceptionDescriber(TExceptionDescriber describer) { describers().push_back(std::move(describer)); }

std::string exceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    std::string text;
    // Reached only by exceptions not derived from std::exception; the first describer added that
    // accepts one wins.
    for (const TExceptionDescriber& describer : describers())
        if (describer(error, text))
            return text;
    return "不明錯誤.";
}

void guarded(const std::function<void()>& body) noexcept
{
    std::string text;
    try {
        body();
        return;
    } catch (...) {
        text = exceptionText(std::current_exception());
    }
    const TExceptionHandler& show = exceptionHandler();
    if (!show) {
        writeToErrorOutput(text);
        return;
    }
    // The handler may throw as well, and an exception leaving this noexcept function would end the
    // program.
    try {
        show(text);
    } catch (...) {
        writeToErrorOutput(text);
    }
}

void queueCall(TControl& owner, std::function<void()> call)
{
    // Tied to the owner's widget: if that is destroyed first, the call is dropped.
    QTimer::singleShot(0, owner.widget(), [call = std::move(call)] { guarded(call); });
}
