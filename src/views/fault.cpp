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

void showFault(const QString &message)
{
    if (handler())
        handler()(message);
    else
        qWarning().noquote() << message;
}

bool runGuarded(const std::function<void()> &command)
{
    try {
        command();
        return true;
    } catch (const KorvexError &e) {
        showFault(e.message());
    } catch (const std::exception &e) {
        showFault(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
