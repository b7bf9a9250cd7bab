#pragma once

// The link drills' main window: what the link told it, and its buttons.

#include "link/link_interfaces.h"
#include "model/error.h"

#include <QStringList>

namespace Drill {

// The main window as the drill sees it: what it was told, and its buttons.
class Window : public ILinkOutlets
{
public:
    void showError(const Error &error) override { errors << error.text(); }
    bool askWarning(const QString &text) override
    {
        errors << text;
        return false;
    }
    void showInformation(const QString &text) override { informations << text; }
    void setStatusText(const QString &text) override { status = text; }
    QString statusText() const override { return status; }
    QString selectedPortName() const override { return port; }
    void setLoadCfgEnabled(bool enabled) override { loadCfg = enabled; }
    void setDiscoverEnabled(bool enabled) override { discover = enabled; }
    void setCommissionEnabled(bool enabled) override { commission = enabled; }
    QString chooseDataFile() override { return dataFile; }
    void showWizard(const QString &) override { wizard = true; }
    void closeWizard() override { wizard = false; }
    bool isWizardShown() const override { return wizard; }
    int currentDeviceRow() const override { return 1; }
    void beep() override { }

    QStringList errors, informations;
    QString status, port, dataFile;
    bool loadCfg = true, discover = true, commission = false, wizard = false;
};

} // namespace Drill
