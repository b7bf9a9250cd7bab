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

void SetFaultHandler(TFaultHandler h)
{
    handler() = std::move(h);
}

void ShowFault(const QString &message)
{
    if (handler())
        handler()(message);
    else
        qWarning().noquote() << message;
}

bool RunGuarded(const std::function<void()> &command)
{
    try {
        command();
        return true;
    } catch (const EKorvexError &e) {
        ShowFault(e.message());
    } catch (const std::exception &e) {
        ShowFault(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
