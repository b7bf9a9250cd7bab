// MainWindow: keys that work anywhere in the window, the row marks' tool tips, and the logo's colours.
#include "main_window.h"

#include "views/grid_view.h"
#include "views/icons.h"
#include "views/table_model.h"

#include <QEvent>
#include <QLabel>
#include <QShortcut>
#include <QTabWidget>

namespace {
// Identifies a row by its content rather than by its position. Device name and Idx are joined with
// the unit separator 0x1F, so "AB" with "1" and "A" with "B1" give different keys.
QString rowKey(const ProjectTable &list, int row)
{
    return list.cell(PrjCol::DeviceName, row) + QLatin1Char('\x1f') + list.cell(PrjCol::Idx, row);
}
} // namespace

void MainWindow::connectWindowKeys()
{
    // Window shortcuts come before the focused widget: a grid would take Ctrl+PageDown for paging.
    auto windowKey = [this](QKeyCombination keys, const std::function<void()> &action) {
        // The shortcut is parented to the window, so the window deletes it.
        auto *shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    auto step = [this](int by) {
        // Wraps at both ends: with 3 tabs and tab 0 current, step(-1) gives (0 - 1 + 3) % 3 = 2.
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + by + m_tabs->count()) % m_tabs->count());
    };
    windowKey(Qt::CTRL | Qt::Key_Tab, [step] { step(1); });
    windowKey(Qt::CTRL | Qt::Key_PageDown, [step] { step(1); });
    windowKey(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, [step] { step(-1); });
    // Some platforms deliver Shift+Tab as Backtab, so both key combinations are bound.
    windowKey(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, [step] { step(-1); });
    windowKey(Qt::CTRL | Qt::Key_PageUp, [step] { step(-1); });
    // As the close box: closeEvent has the last word.
    windowKey(Qt::CTRL | Qt::Key_Q, [this] { close(); });
}

void MainWindow::connectMarkToolTips()
{
    m_deviceModel->setMarkToolTip([](const QString &mark, int) {
        return mark == Mark::Uncommissioned ? QStringLiteral("Not yet commissioned: press Commission") : QString();
    });
    m_nvModel->setMarkToolTip([](const QString &mark, int) {
        if (mark == Mark::Chosen)
            return QStringLiteral("Marked for Accept NV");
        if (mark == Mark::Accepted)
            return QStringLiteral("In the Project list");
        return QString();
    });
    m_projectModel->setMarkToolTip([this](const QString &mark, int row) {
        if (mark == Mark::Remove)
            return QStringLiteral("Marked for Remove NV");
        if (mark == Mark::Editing)
            return QStringLiteral("Row being edited");
        if (mark != Mark::Error)
            return QString();
        // showProblems joins messages with CRLF pairs; they are turned into plain newlines for the
        // tool tip.
        const QString note = m_errorMarkNotes.value(rowKey(m_project.projectList, row));
        return note.isEmpty() ? QStringLiteral("Marked by a check: Compile Project shows its message")
                              : QString(note).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    });
}

// Takes a snapshot of which rows have an error mark, so that noteErrorMarks can tell which marks
// are new. Row 0 is skipped.
void MainWindow::rememberErrorMarks()
{
    const ProjectTable &list = m_project.projectList;
    m_errorMarksBefore.clear();
    for (int r = 1; r < list.rowCount(); ++r)
        if (list.cell(PrjCol::Mark, r) == Mark::Error)
            m_errorMarksBefore.insert(rowKey(list, r));
}

// Attaches the message only to marks that were not in the snapshot, then adds them to it, so a
// later call does not overwrite the note.
void MainWindow::noteErrorMarks(const QString &message)
{
    const ProjectTable &list = m_project.projectList;
    for (int r = 1; r < list.rowCount(); ++r) {
        if (list.cell(PrjCol::Mark, r) != Mark::Error)
            continue;
        const QString key = rowKey(list, r);
        if (!m_errorMarksBefore.contains(key)) {
            m_errorMarkNotes.insert(key, message);
            m_errorMarksBefore.insert(key);
        }
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    // The base class handles the event first; the logo is redrawn only once the label exists.
    QMainWindow::changeEvent(event);
    // The logo's name stays readable on a dark palette.
    if (event->type() == QEvent::PaletteChange && m_logoLabel)
        m_logoLabel->setPixmap(Icons::logo(palette().color(QPalette::Window)));
}
