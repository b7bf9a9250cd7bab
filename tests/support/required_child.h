#pragma once

// Widget lookup by objectName for GUI tests. A missing name fails the running test with that name
// instead of handing back a null pointer that would crash the whole test program.

#include <QObject>
#include <QString>
#include <QTest>
#include <QWidget>

#include <source_location>
#include <type_traits>

// clang 14 (the naming check's parser) has no std::source_location with this standard library:
// there the failure is reported without the caller's place.
#if defined(__cpp_lib_source_location)
using TestSourceLocation = std::source_location;
#else
struct TestSourceLocation
{
    static TestSourceLocation current() { return {}; }
    const char *file_name() const { return ""; } // NOLINT(readability-identifier-naming): as std::source_location
    unsigned line() const { return 0; }
};
#endif

// The child of `root` named `name`. When there is none, the running test fails with the name and the
// type asked for, and goes on with a stand-in: a new, hidden, unnamed T owned by `root`, so the rest
// of the test touches something harmless (and every later lookup of the name fails again).
template<typename T>
T *requiredChild(QObject *root, const char *name, TestSourceLocation where = TestSourceLocation::current())
{
    if (T *found = root->findChild<T *>(QLatin1String(name)))
        return found;
    const QString message = QStringLiteral("%1 has no %2 named \"%3\"")
                                .arg(root->objectName().isEmpty() ? QString::fromLatin1(root->metaObject()->className())
                                                                  : root->objectName(),
                                     QString::fromLatin1(T::staticMetaObject.className()), QLatin1String(name));
    QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
    static_assert(std::is_default_constructible_v<T>, "a stand-in needs a default constructor");
    T *standIn = new T;
    if constexpr (std::is_base_of_v<QWidget, T>) {
        if (root->isWidgetType())
            standIn->setParent(static_cast<QWidget *>(root));
        standIn->hide();
    } else {
        standIn->setParent(root);
    }
    return standIn;
}
