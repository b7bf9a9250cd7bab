#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// "New Device Wizard": asks the user to press the service pin of the device being discovered.
// Shown without blocking the main window; while shown it keeps itself the active window of the
// program. Created once, without a parent, so that its control names stay its own.
class TForm5 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm5(QWidget *owner);

    // Runs when the user closes the wizard (its Cancel button, Escape or the close box), after
    // FormClose; never when the program hides it with closeQuietly().
    std::function<void()> onUserClose;

    // Label2 = deviceLabel; centred on the main window and shown.
    void showFor(const QString &deviceLabel);
    // Hides the wizard without telling anyone (the link closes it itself).
    void closeQuietly();

    void BitBtn1Click();

    QLabel *Image1;
    QLabel *Label1;
    QLabel *Label2;
    QPushButton *BitBtn1;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormDeactivate();
    void FormClose();

    QWidget *m_owner;
};
