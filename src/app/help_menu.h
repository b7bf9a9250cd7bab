#pragma once

#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QMenu;
class QToolButton;
class QWidget;

// The window's Help button and its menu: "Keyboard shortcuts" (a list made from the window's own
// actions and shortcuts when it opens, so that it cannot fall behind them), "User manual" (F1: the
// README, rendered from the copy installed with the program) and "About".
class HelpMenu : public QObject
{
    Q_OBJECT

public:
    explicit HelpMenu(QWidget *window);

    QToolButton *button() const { return m_button; }
    QAction *shortcutsAction() const { return m_shortcutsAction; }
    QAction *manualAction() const { return m_manualAction; }
    QAction *aboutAction() const { return m_aboutAction; }

    // Every key of the window: (what it does, its keys), sorted by what it does. From the actions
    // that have a shortcut (their text without "&" and "...") and the window's QShortcut objects
    // (their whatsThis).
    static QList<QPair<QString, QString>> shortcutRows(const QWidget *window);
    // The README the program was installed with (<prefix>/share/doc/korvex-tool/README.md), or the
    // one of the source tree it was built in; empty when there is none.
    static QString manualFile();
    // The About box's text: version, Qt version, licence, where SNVT.csv is found.
    static QString aboutText();

    // The dialogs, shown without waiting (the window stays usable); each is made once and kept.
    QDialog *showShortcuts();
    QDialog *showManual();
    QDialog *showAbout();

private:
    QWidget *m_window;
    QToolButton *m_button = nullptr;
    QAction *m_shortcutsAction = nullptr;
    QAction *m_manualAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QDialog *m_shortcuts = nullptr;
    QDialog *m_manual = nullptr;
    QDialog *m_about = nullptr;
};
