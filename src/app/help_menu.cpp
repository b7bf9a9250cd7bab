/*
 * Builds a Help tool button with a three-entry menu and three non-modal dialogs. Each dialog is
 * created on first use as a child of the window, then refilled where needed and raised on later
 * openings. The shortcut list is rebuilt from the window's current actions and QShortcut objects
 * each time it opens. The manual is looked for on disk relative to the executable, only when its
 * dialog is first built. The About text is regenerated at every opening so that it shows where
 * SNVT.csv is found now. The static helpers keep no state.
 */
#include "help_menu.h"

#include "import/snvt_table.h"
#include "views/icons.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Removes every '&' and one trailing "..." or ellipsis character, then trims. For example, "&Open
// Project..." becomes "Open Project".
QString plainText(QString text)
{
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1String("...")))
        text.chop(3);
    else if (text.endsWith(QChar(0x2026)))
        text.chop(1);
    return text.trimmed();
}

// Empty key sequences are skipped. An action with only empty ones yields an empty string, which
// add() in shortcutRows then ignores.
QString keysText(const QList<QKeySequence> &keys)
{
    QStringList texts;
    for (const QKeySequence &key : keys)
        if (!key.isEmpty())
            texts.append(key.toString(QKeySequence::NativeText));
    return texts.join(QStringLiteral(", "));
}

// The dialog is parented to the owner, so it is deleted with the window. It is not modal.
QDialog *closableDialog(QWidget *owner, const char *name, const QString &title)
{
    auto *dialog = new QDialog(owner);
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(title);
    return dialog;
}

// Close triggers reject(), which only hides the dialog; the object stays for the next opening.
void addCloseButton(QDialog *dialog, QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

// show() does not block; raise() and activateWindow() bring forward a dialog that is already open
// behind the window.
void showAndRaise(QDialog *dialog)
{
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
} // namespace

// Parented to the window, so the HelpMenu and everything it creates go away with it.
HelpMenu::HelpMenu(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    auto *menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("helpMenu"));
    m_shortcutsAction = menu->addAction(QStringLiteral("Keyboard shortcuts"));
    m_shortcutsAction->setObjectName(QStringLiteral("keyboardShortcutsAction"));
    m_manualAction = menu->addAction(QStringLiteral("User manual"));
    m_manualAction->setObjectName(QStringLiteral("userManualAction"));
    m_manualAction->setShortcut(QKeySequence::HelpContents);
    m_manualAction->setShortcutContext(Qt::WindowShortcut);
    window->addAction(m_manualAction); // F1 works while the menu is closed
    menu->addSeparator();
    m_aboutAction = menu->addAction(QStringLiteral("About KORVEX Tool"));
    m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
    connect(m_shortcutsAction, &QAction::triggered, this, [this] { showShortcuts(); });
    connect(m_manualAction, &QAction::triggered, this, [this] { showManual(); });
    connect(m_aboutAction, &QAction::triggered, this, [this] { showAbout(); });

    m_button = new QToolButton(window);
    m_button->setObjectName(QStringLiteral("helpButton"));
    // If the theme has no such icon, the empty fallback makes the button text-only.
    m_button->setIcon(QIcon::fromTheme(QStringLiteral("help-browser"), QIcon()));
    m_button->setText(QStringLiteral("Help"));
    m_button->setToolTip(QStringLiteral("Help: keyboard shortcuts, user manual (F1), about"));
    m_button->setToolButtonStyle(m_button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    m_button->setAutoRaise(true);
    m_button->setMenu(menu);
    // InstantPopup: a click opens the menu at once, and the button has no action of its own.
    m_button->setPopupMode(QToolButton::InstantPopup);
}

// The QMap keeps rows sorted by description. Several actions with the same description share one
// row, and repeated key texts are dropped. For example, two "Save" actions both on Ctrl+S give one
// row reading "Ctrl+S".
QList<QPair<QString, QString>> HelpMenu::shortcutRows(const QWidget *window)
{
    QMap<QString, QStringList> keys; // what it does -> its keys, in the order found
    auto add = [&keys](const QString &what, const QString &text) {
        if (what.isEmpty() || text.isEmpty())
            return;
        QStringList &list = keys[what];
        if (!list.contains(text))
            list.append(text);
    };
    // The actions the window owns and those its tool bars, buttons and menus show (the window's
    // parts own the tool bar's actions).
    QList<QAction *> actions = window->findChildren<QAction *>();
    // The same action can be collected more than once (a child and also shown by a widget); the
    // seen set below lists each action only once.
    actions += window->actions();
    for (const QWidget *widget : window->findChildren<QWidget *>())
        actions += widget->actions();
    QSet<const QAction *> seen;
    for (const QAction *action : std::as_const(actions)) {
        if (seen.contains(action))
            continue;
        seen.insert(action);
        if (action->shortcuts().isEmpty())
            continue;
        // The icon text: Undo and Redo keep the bare verb there, their text names the step.
        QString what = plainText(action->iconText());
        // The tooltip is used only when the icon text, after plainText, is empty.
        if (what.isEmpty())
            what = plainText(action->toolTip());
        add(what, keysText(action->shortcuts()));
    }
    // A QShortcut is described by its whatsThis text; one without it gets no row.
    for (const QShortcut *shortcut : window->findChildren<QShortcut *>())
        add(shortcut->whatsThis(), keysText(shortcut->keys()));
    QList<QPair<QString, QString>> rows;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        rows.append({it.key(), it.value().join(QStringLiteral(", "))});
    return rows;
}

QString HelpMenu::manualFile()
{
    // An empty folder means the program path is not known, so no manual can be located.
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (programFolder.isEmpty())
        return {};
    // Installed layout: the program lives in <prefix>/bin and the docs in <prefix>/share/doc.
    const QString installed = QDir(programFolder).filePath(QStringLiteral("../share/doc/korvex-tool/README.md"));
    if (QFileInfo(installed).isFile())
        return QDir::cleanPath(installed);
    // A build folder inside the source tree (out/, out/src/app/): the README beside SNVT.csv.
    QDir folder(programFolder);
    // Climbs at most four levels, stopping early at the file-system root. A folder counts only if
    // it holds both README.md and this source file, so an unrelated README higher up is never
    // picked.
    for (int up = 0; up < 4 && folder.cdUp(); ++up)
        if (QFileInfo(folder.filePath(QStringLiteral("README.md"))).isFile()
            && QFileInfo(folder.filePath(QStringLiteral("src/app/help_menu.cpp"))).isFile())
            return folder.filePath(QStringLiteral("README.md"));
    return {};
}

QString HelpMenu::aboutText()
{
    const QString snvt = SnvtLocation::standard(QString()).find();
    // Paths are HTML-escaped because the label shows this text as rich text.
    const QString table = snvt.isEmpty() ? QStringLiteral("not found (looked in the working folder and %1)")
                                               .arg(QDir::toNativeSeparators(installedDataFolder()).toHtmlEscaped())
                                         : QDir::toNativeSeparators(QFileInfo(snvt).absoluteFilePath()).toHtmlEscaped();
    // qVersion() is the Qt the program runs with, and QT_VERSION_STR the one it was built with;
    // they can differ.
    return QStringLiteral("<h3>KORVEX Tool %1</h3>"
                          "<p>Configuration tool of the KORVEX LON-Modbus gateway.</p>"
                          "<p>Qt %2 (built with %3)</p>"
                          "<p>Licence: KORVEX-proprietary. All rights reserved. This software is distributed by "
                          "KORVEX to the users of the KORVEX LON-Modbus gateway; copying or redistributing it "
                          "needs KORVEX's written permission.</p>"
                          "<p>Type table SNVT.csv: %4</p>")
        .arg(QCoreApplication::applicationVersion().toHtmlEscaped(), QLatin1String(qVersion()),
             QLatin1String(QT_VERSION_STR), table);
}

QDialog *HelpMenu::showShortcuts()
{
    // The dialog is built once; the table is refilled on every call below.
    if (!m_shortcuts) {
        m_shortcuts = closableDialog(m_window, "shortcutsDialog", QStringLiteral("Keyboard shortcuts"));
        auto *layout = new QVBoxLayout(m_shortcuts);
        auto *table = new QTableWidget(0, 2, m_shortcuts);
        table->setObjectName(QStringLiteral("shortcutsTable"));
        table->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Keys")});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(table);
        addCloseButton(m_shortcuts, layout);
        m_shortcuts->resize(460, 420);
    }
    // Made again at each opening: the keys are the window's as they are now.
    auto *table = m_shortcuts->findChild<QTableWidget *>(QStringLiteral("shortcutsTable"));
    const QList<QPair<QString, QString>> rows = shortcutRows(m_window);
    // setRowCount both shrinks and grows the table; setItem replaces, and the table deletes, any
    // item left from the previous opening.
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        table->setItem(r, 0, new QTableWidgetItem(rows.at(r).first));
        table->setItem(r, 1, new QTableWidgetItem(rows.at(r).second));
    }
    // Only the first column is sized to its contents; the last one stretches.
    table->resizeColumnToContents(0);
    showAndRaise(m_shortcuts);
    return m_shortcuts;
}

QDialog *HelpMenu::showManual()
{
    // The README is looked up only when this dialog is first built, so a copy installed later is
    // not seen while the window lives.
    if (!m_manual) {
        m_manual = closableDialog(m_window, "manualDialog", QStringLiteral("KORVEX Tool user manual"));
        auto *layout = new QVBoxLayout(m_manual);
        auto *browser = new QTextBrowser(m_manual);
        browser->setObjectName(QStringLiteral("manualBrowser"));
        // Links to the manual's own sections and files stay in the browser; nothing is fetched.
        browser->setOpenLinks(true);
        browser->setOpenExternalLinks(false);
        const QString file = manualFile();
        if (file.isEmpty()) {
            browser->setPlainText(
                QStringLiteral("The user manual (README.md) is not installed with this copy of "
                               "the program; it is looked for in %1.")
                    .arg(QDir::toNativeSeparators(QDir::cleanPath(QCoreApplication::applicationDirPath()
                                                                  + QStringLiteral("/../share/doc/korvex-tool")))));
        } else {
            // The search path lets the README's relative links and images resolve against its own
            // folder.
            browser->setSearchPaths({QFileInfo(file).absolutePath()});
            browser->setSource(QUrl::fromLocalFile(file), QTextDocument::MarkdownResource);
        }
        layout->addWidget(browser);
        addCloseButton(m_manual, layout);
        m_manual->resize(760, 560);
    }
    showAndRaise(m_manual);
    return m_manual;
}

QDialog *HelpMenu::showAbout()
{
    // Only the layout is built once; the text is set anew below at every opening.
    if (!m_about) {
        m_about = closableDialog(m_window, "aboutDialog", QStringLiteral("About KORVEX Tool"));
        auto *layout = new QVBoxLayout(m_about);
        auto *row = new QHBoxLayout;
        auto *icon = new QLabel(m_about);
        icon->setPixmap(Icons::application().pixmap(64, 64));
        icon->setAlignment(Qt::AlignTop);
        row->addWidget(icon);
        auto *text = new QLabel(m_about);
        text->setObjectName(QStringLiteral("aboutText"));
        text->setWordWrap(true);
        // The text is mouse-selectable, so the SNVT.csv path can be copied.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setMinimumWidth(360);
        row->addWidget(text, 1);
        layout->addLayout(row);
        addCloseButton(m_about, layout);
    }
    // SNVT.csv may have been put in place since the last opening.
    m_about->findChild<QLabel *>(QStringLiteral("aboutText"))->setText(aboutText());
    showAndRaise(m_about);
    return m_about;
}
