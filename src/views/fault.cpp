/*
 * Holds one handler in a function-local static; faults go to it, or to qWarning while it is empty.
 */
#include "fault.h"

#include "model/errors.h"

#include <QDebug>

#include <exception>

namespace {
FaultHandler &handler()
{
    static FaultHandler h;
    return h;
}
} // namespace

void setFaultHandler(FaultHandler h)
{
    handler() = std::move(h);
}

void showFault(const Error &fault)
{
    if (handler())
        handler()(fault);
    else
        qWarning().noquote() << fault.text();
}

bool runGuarded(const std::function<void()> &command)
{
    try {
        command();
        return true;
    } catch (const KorvexError &e) {
        showFault(e.error());
    } catch (const std::exception &e) {
        // Other standard exceptions become a LibraryFault carrying what().
        showFault(Error {.message = ErrorMessage::LibraryFault, .detail = QString::fromLocal8Bit(e.what())});
    }
    return false;
}
