/*
 * Runs a non-modal tool window that asks for a service-pin press, with its controls placed at
 * fixed pixel positions. showFor puts the device name under the prompt and brings the window
 * forward. Cancel, Escape and the close box all end in closeEvent, which calls onUserClose, while
 * closeQuietly only hides the window and skips it. changeEvent notices when the window loses
 * activation and, after a deferred check, takes activation back.
 */
#include "dialogs/new_device_wizard.h"

#include "views/icons.h"
#include "views/dialog_placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr QSize kClientSize(325, 115);
} // namespace

NewDeviceWizard::NewDeviceWizard(QWidget *owner)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("newDeviceWizard"));
    setWindowTitle(QStringLiteral("New Device Wizard"));

    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setObjectName(QStringLiteral("pictureLabel"));
    m_pictureLabel->setPixmap(Icons::servicePin());
    m_pictureLabel->setGeometry(8, 8, 108, 95);
    m_pictureLabel->setScaledContents(true);

    m_promptLabel = new QLabel(QStringLiteral("Please press the service pin on device "), this);
    m_promptLabel->setObjectName(QStringLiteral("promptLabel"));
    m_promptLabel->move(122, 8);
    m_promptLabel->adjustSize();
    m_deviceLabel = new QLabel(this);
    m_deviceLabel->setObjectName(QStringLiteral("deviceLabel"));
    m_deviceLabel->move(122, 27);

    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setGeometry(170, 78, 89, 25);
    connect(m_cancelButton, &QPushButton::clicked, this, &NewDeviceWizard::cancel);

    // The layout was drawn for a narrower font: the text sets the width where it needs more.
    setFixedSize(qMax(kClientSize.width(), m_promptLabel->x() + m_promptLabel->width() + 8), kClientSize.height());
}

void NewDeviceWizard::showFor(const QString &deviceName)
{
    m_deviceLabel->setText(deviceName);
    // The label spans to the window's right edge less the same 8-pixel margin; the window's width
    // is fixed, so a long name is cut off at the edge instead of widening the window.
    m_deviceLabel->resize(width() - m_deviceLabel->x() - 8, m_deviceLabel->sizeHint().height());
    centreOver(this, m_owner);
    show();
    raise();
    activateWindow();
}

QString NewDeviceWizard::shownDevice() const
{
    return m_deviceLabel->text();
}

// hide() sends no close event, so onUserClose is not called.
void NewDeviceWizard::closeQuietly()
{
    hide();
}

void NewDeviceWizard::cancel()
{
    close();
}

// Accepting the event lets the close go ahead; a widget closed this way is only hidden, so showFor
// can show it again.
void NewDeviceWizard::closeEvent(QCloseEvent *event)
{
    event->accept();
    onClose();
}

void NewDeviceWizard::onClose()
{
    if (onUserClose)
        onUserClose();
}

void NewDeviceWizard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        onDeactivate();
}

void NewDeviceWizard::onDeactivate()
{
    // Only another window of this program loses the wizard its place (switching to another
    // program does not), and a message box keeps the focus it needs. The focus is taken back
    // once the activation has settled.
    QTimer::singleShot(0, this, [this] {
        QWidget *active = QApplication::activeWindow();
        if (isVisible() && active && active != this && !QApplication::activeModalWidget()) {
            raise();
            activateWindow();
        }
    });
}

void NewDeviceWizard::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through cancel and close, so it reaches onUserClose exactly as the Cancel button
    // does.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}
