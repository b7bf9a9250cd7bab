#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// "New Device Wizard": asks the user to press the service pin of the device being discovered.
// Shown without blocking the main window; while shown it keeps itself the active window of the
// program. Created once, without a parent, so that its control names stay its own.
class NewDeviceWizard : public QWidget
{
    Q_OBJECT
public:
    explicit NewDeviceWizard(QWidget *owner);

    // Runs when the user closes the wizard (its Cancel button, Escape or the close box), after
    // onClose; never when the program hides it with closeQuietly().
    std::function<void()> onUserClose;

    // Shows the device's name as given (quoted), under the prompt; centred on the main window.
    void showFor(const QString &deviceName);
    // The device's name as shown.
    QString shownDevice() const;
    // Hides the wizard without telling anyone (the link closes it itself).
    void closeQuietly();

    void cancel();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onDeactivate();
    void onClose();

    QWidget *m_owner;
    QLabel *m_pictureLabel;
    QLabel *m_promptLabel;
    QLabel *m_deviceLabel;
    QPushButton *m_cancelButton;
};
