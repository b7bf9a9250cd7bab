#include "fault.h"

#include "model/errors.h"

#include <QDebug>

#include <exception>

namespace {
TFaultHandler &handler()
{
    static TFaultHandler h;
    return h;
}
} // namespace

void setFaultHandler(TFaultHandler h)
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
    } catch (const EKorvexError &e) {
        showFault(e.message());
    } catch (const std::exception &e) {
        showFault(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
