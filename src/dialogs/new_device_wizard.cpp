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

    pictureLabel = new QLabel(this);
    pictureLabel->setObjectName(QStringLiteral("pictureLabel"));
    pictureLabel->setPixmap(Icons::servicePin());
    pictureLabel->setGeometry(8, 8, 108, 95);
    pictureLabel->setScaledContents(true);

    promptLabel = new QLabel(QStringLiteral("Please press the service pin on device "), this);
    promptLabel->setObjectName(QStringLiteral("promptLabel"));
    promptLabel->move(122, 8);
    promptLabel->adjustSize();
    deviceLabel = new QLabel(this);
    deviceLabel->setObjectName(QStringLiteral("deviceLabel"));
    deviceLabel->move(122, 27);

    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(170, 78, 89, 25);
    connect(cancelButton, &QPushButton::clicked, this, &NewDeviceWizard::cancel);

    // The layout was drawn for a narrower font: the text sets the width where it needs more.
    setFixedSize(qMax(kClientSize.width(), promptLabel->x() + promptLabel->width() + 8), kClientSize.height());
}

void NewDeviceWizard::showFor(const QString &deviceName)
{
    deviceLabel->setText(deviceName);
    deviceLabel->resize(width() - deviceLabel->x() - 8, deviceLabel->sizeHint().height());
    centreOver(this, m_owner);
    show();
    raise();
    activateWindow();
}

void NewDeviceWizard::closeQuietly()
{
    hide();
}

void NewDeviceWizard::cancel()
{
    close();
}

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
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}
