// The one top-level fault display: a fault that escapes an event handler is shown, and the
// program goes on with its next event.
#include "app/application.h"
#include "model/errors.h"
#include "views/fault.h"

#include <QTest>
#include <QTimer>

#include <stdexcept>

// Each test installs a fault handler that records the text it would show, so the test can compare
// what the application displays with the expected message.
class TstApplication : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void faultEscapingAHandlerIsShown_data();
    void faultEscapingAHandlerIsShown();
    void eventLoopGoesOnAfterAFault();

private:
    // The fault texts in the order the handler received them; init clears it before each test
    // function and data row.
    QStringList m_shown;
};

namespace {
// Throws from its event handler, as a command without its own guard would.
class FaultyObject : public QObject
{
public:
    enum Kind { Korvex, Standard };
    explicit FaultyObject(Kind kind)
        : m_kind(kind)
    { }
    // Only QEvent::User throws. Every other event goes to QObject, so Qt's own events to this
    // object behave as usual. handled is counted before the throw, so a test can prove the handler
    // ran.
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++handled;
        if (m_kind == Korvex)
            throw ConversionError(Error {.message = ErrorMessage::NotAnInteger, .value = QStringLiteral("x")});
        throw std::runtime_error("out of range");
    }
    int handled = 0;

private:
    Kind m_kind;
};
} // namespace

void TstApplication::init()
{
    m_shown.clear();
    setFaultHandler([this](const Error &fault) { m_shown.append(fault.text()); });
}

void TstApplication::cleanup()
{
    // Clears the handler, whose lambda captures this test object, so no later fault is routed to
    // it.
    setFaultHandler({});
}

void TstApplication::faultEscapingAHandlerIsShown_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("EKorvexError") << int(FaultyObject::Korvex) << QStringLiteral("'x' is not a valid integer value");
    QTest::newRow("std::exception") << int(FaultyObject::Standard) << QStringLiteral("out of range");
}

void TstApplication::faultEscapingAHandlerIsShown()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    FaultyObject object {FaultyObject::Kind(kind)};
    QEvent event(QEvent::User);
    // sendEvent returns false because the throwing handler never accepted the event. The exception
    // itself does not reach the test.
    QVERIFY(!QCoreApplication::sendEvent(&object, &event));
    QCOMPARE(object.handled, 1);
    QCOMPARE(m_shown, QStringList {message});
}

void TstApplication::eventLoopGoesOnAfterAFault()
{
    FaultyObject object(FaultyObject::Korvex);
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    bool later = false;
    // This zero-time timer is queued behind the two posted events. QTRY_VERIFY spins the event
    // loop until it fires, and by then both throwing events have been delivered.
    QTimer::singleShot(0, &object, [&] { later = true; });
    QTRY_VERIFY(later);
    QCOMPARE(object.handled, 2);
    QCOMPARE(m_shown.size(), 2);
}

int main(int argc, char **argv)
{
    // The program's own Application is needed here, because it catches a fault that escapes an
    // event handler and passes it to the fault handler.
    Application app(argc, argv);
    TstApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_application.moc"
