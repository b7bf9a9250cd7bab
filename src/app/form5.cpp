#include "form5.h"

#include "icons.h"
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

TForm5::TForm5(QWidget *owner)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("New Device Wizard"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Icons::ServicePin());
    Image1->setGeometry(8, 8, 108, 95);
    Image1->setScaledContents(true);

    Label1 = new QLabel(QStringLiteral("Please press the service pin on device "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(122, 8);
    Label1->adjustSize();
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(122, 27);

    BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(170, 78, 89, 25);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm5::BitBtn1Click);

    // The layout was drawn for a narrower font: the text sets the width where it needs more.
    setFixedSize(qMax(kClientSize.width(), Label1->x() + Label1->width() + 8), kClientSize.height());
}

void TForm5::showFor(const QString &deviceLabel)
{
    Label2->setText(deviceLabel);
    Label2->resize(width() - Label2->x() - 8, Label2->sizeHint().height());
    CentreOver(this, m_owner);
    show();
    raise();
    activateWindow();
}

void TForm5::closeQuietly()
{
    hide();
}

void TForm5::BitBtn1Click()
{
    close();
}

void TForm5::closeEvent(QCloseEvent *event)
{
    event->accept();
    FormClose();
}

void TForm5::FormClose()
{
    if (onUserClose)
        onUserClose();
}

void TForm5::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        FormDeactivate();
}

void TForm5::FormDeactivate()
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

void TForm5::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        BitBtn1Click();
        return;
    }
    QWidget::keyPressEvent(event);
}
