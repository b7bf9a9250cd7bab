#include "map_side.h"

#include "import/point_list_import.h"
#include "model/input_file.h"

#include "build/problem_list.h"
#include "build/project_builder.h"
#include "command_runner.h"
#include "error_mark_notes.h"
#include "file_places.h"
#include "project/project_file.h"
#include "report/point_list_report.h"
#include "views/icons.h"
#include "views/problems_panel.h"
#include "views/register_map_view.h"
#include "views/work_progress.h"
#include "widget_helpers.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>

namespace {
enum class MapIcon { Check, Map, Export };

// 32 x 32 tool bar pictures in the manner of the others: a list with a tick, a strip of blocks,
// a sheet with an arrow.
QIcon mapIcon(MapIcon kind)
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 90);
    switch (kind) {
    case MapIcon::Check:
        p.setPen(QPen(ink, 2));
        for (int y : {8, 16, 24})
            p.drawLine(14, y, 28, y);
        p.setPen(QPen(QColor(0, 140, 60), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygon({QPoint(3, 15), QPoint(7, 20), QPoint(12, 8)}));
        p.setPen(QPen(QColor(220, 60, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(7, 27);
        break;
    case MapIcon::Map:
        p.fillRect(QRect(2, 9, 28, 14), QColor(232, 234, 238));
        p.fillRect(QRect(3, 10, 8, 12), QColor(70, 130, 195));
        p.fillRect(QRect(12, 10, 5, 12), QColor(70, 130, 195));
        p.fillRect(QRect(21, 10, 8, 12), QColor(225, 95, 30));
        p.setPen(QPen(ink, 1));
        p.drawRect(QRectF(2.5, 9.5, 27, 13));
        break;
    case MapIcon::Export:
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 3.5, 17, 24));
        for (int y : {9, 13, 17, 21})
            p.drawLine(8, y, 18, y);
        p.setPen(QPen(QColor(0, 120, 200), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(17, 22, 29, 22);
        p.drawPolyline(QPolygon({QPoint(24, 17), QPoint(29, 22), QPoint(24, 27)}));
        break;
    }
    p.end();
    return QIcon(picture);
}

// The point list formats offered, in the export button's menu order.
struct PointListChoice
{
    const char *caption;
    PointListFormat format;
    char separator;
    const char *filter;
    const char *suffix;
    const char *shown; // in the status line after the export
};
const PointListChoice kPointListChoices[] = {
    {"CSV, comma separated...", PointListFormat::Csv, ',', "Point list, CSV (*.csv)", "csv", "CSV (comma separated)"},
    {"CSV, semicolon separated...", PointListFormat::Csv, ';', "Point list, CSV (*.csv)", "csv",
     "CSV (semicolon separated)"},
    {"HTML report...", PointListFormat::Html, ',', "Point list, HTML (*.html)", "html", "HTML report"},
    {"PDF report...", PointListFormat::Pdf, ',', "Point list, PDF (*.pdf)", "pdf", "PDF report"},
};

// The choice that writes the format path's extension names: the offered one when it writes that
// format (or the extension names none), else the first that does.
int choiceForFileName(const QString &path, int offered)
{
    const std::optional<PointListFormat> named = pointListFormatOfName(QFileInfo(path).fileName());
    if (!named || kPointListChoices[offered].format == *named)
        return offered;
    for (int i = 0; i < int(std::size(kPointListChoices)); ++i)
        if (kPointListChoices[i].format == *named)
            return i;
    return offered;
}
} // namespace

MapSide::MapSide(Project &project, IBuildOutlets &outlets, IMessageOutlets &boxes, FilePlaces &files,
                 ErrorMarkNotes &notes, ICommandRunner &commands, QMainWindow *window)
    : m_project(project)
    , m_outlets(outlets)
    , m_files(files)
    , m_notes(notes)
    , m_commands(commands)
    , m_window(window)
{
    auto command = [this](QAction *action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, [this, handler] { m_commands.runCommand(handler); });
    };
    m_compileAction = toolAction(Icons::tool(Icons::CompileProject), QStringLiteral("Compile Project"),
                                 QKeySequence(Qt::Key_F9), this);
    command(m_compileAction, [this] { compileProject(); });
    m_checkAction =
        toolAction(mapIcon(MapIcon::Check), QStringLiteral("Check Project"), QKeySequence(Qt::Key_F7), this);
    command(m_checkAction, [this] { checkProject(); });
    m_exportAction = toolAction(mapIcon(MapIcon::Export), QStringLiteral("Export point list"),
                                QKeySequence(Qt::CTRL | Qt::Key_E), this);
    command(m_exportAction, [this] { exportPointList(); });
    auto *formats = new QMenu(window);
    formats->setObjectName(QStringLiteral("pointListFormatMenu"));
    for (int i = 0; i < int(std::size(kPointListChoices)); ++i)
        connect(formats->addAction(QString::fromLatin1(kPointListChoices[i].caption)), &QAction::triggered, this,
                [this, i] {
                    m_pointListChoice = i;
                    m_commands.runCommand([this] { exportPointList(); });
                });
    formats->addSeparator();
    m_importAction = formats->addAction(QStringLiteral("Import point list..."));
    m_importAction->setObjectName(QStringLiteral("importPointListAction"));
    m_importAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    m_importAction->setShortcutContext(Qt::WindowShortcut);
    window->addAction(m_importAction); // the shortcut works while the menu is closed
    command(m_importAction, [this] { importPointList(); });
    m_exportAction->setMenu(formats);

    m_problemsPanel = new ProblemsPanel(window);
    window->addDockWidget(Qt::BottomDockWidgetArea, m_problemsPanel);
    m_problemsPanel->hide();
    connect(m_problemsPanel, &ProblemsPanel::rowActivated, this, [this](int row) { emit rowWanted(row, true); });

    m_mapPanel = new RegisterMapPanel(m_project, window);
    window->addDockWidget(Qt::BottomDockWidgetArea, m_mapPanel);
    m_mapPanel->hide();
    m_mapPanel->askSaveFileName = [this](const QString &title, const QString &filter, const QString &suffix) {
        return m_files.chooseExportFile(title, {}, filter, suffix);
    };
    m_mapPanel->showStatus = [this](const QString &text) { m_outlets.setStatusText(text); };
    m_mapPanel->showError = [&boxes](const Error &error) { boxes.showError(error); };
    m_mapPanel->projectFiles = [this] {
        return m_files.projectFile().isEmpty() ? QStringList() : ProjectFile::ownFileNames(m_files.projectFile());
    };
    QAction *toggle = m_mapPanel->toggleViewAction();
    toggle->setIcon(mapIcon(MapIcon::Map));
    toggle->setToolTip(QStringLiteral("Register map"));
    RegisterMapView *map = m_mapPanel->view();
    connect(m_mapPanel, &QDockWidget::visibilityChanged, map, [map](bool visible) {
        if (visible)
            map->rebuild();
    });
    connect(map, &RegisterMapView::rowClicked, this, [this](int row) { emit rowWanted(row, false); });
}

QAction *MapSide::mapAction() const
{
    return m_mapPanel->toggleViewAction();
}

void MapSide::followProjectList()
{
    if (m_mapPanel->view()->isVisible())
        m_mapPanel->view()->scheduleRebuild();
}

void MapSide::selectRow(int row)
{
    if (m_mapPanel->view()->isVisible())
        m_mapPanel->view()->setSelectedRow(row);
}

void MapSide::compileProject()
{
    m_commands.nameStep(QStringLiteral("Compile Project")); // the marks of the rows it finds wrong
    // The panel lists every problem, not only the first one the box showed; one pass finds both.
    BuildOutcome outcome = BuildOutcome::NothingToBuild;
    const ProblemList list = buildWithProblems(m_project, m_outlets, &outcome);
    if (outcome == BuildOutcome::Written) {
        // The save's own text named the project only; the data file is what Compile is for.
        const QString project = m_files.projectFile();
        m_outlets.setStatusText(
            QStringLiteral("File %1 saved successfully, data file %2 written")
                .arg(QFileInfo(project).fileName(), QFileInfo(ProjectFile::dataFileName(project)).fileName()));
    }
    // The marks set are part of the project the list tells of: their step comes before it is shown.
    m_commands.commitStep();
    showProblems(list);
}

void MapSide::projectChanged()
{
    m_problemsPanel->setOutOfDate();
}

void MapSide::projectReplaced()
{
    m_problemsPanel->clear();
}

void MapSide::checkProject()
{
    // As Compile: a cell being typed is finished first, so that the checks see it; its step comes
    // before the list, which is of the project with it.
    m_outlets.endProjectListEditing();
    m_commands.commitStep();
    const ProblemList list = findProblems(m_project);
    m_commands.commitStep();
    showProblems(list);
}

void MapSide::showProblems(const ProblemList &list)
{
    // A "!" mark tells its problems as its tool tip.
    m_notes.noteProblems(list);
    m_problemsPanel->setProblems(list);
    if (list.outcome == ProblemList::Outcome::Problems || m_problemsPanel->isVisible()) {
        m_problemsPanel->show();
        m_problemsPanel->raise();
    }
}

void MapSide::importPointList()
{
    const QString path = m_files.choosePointListToImport();
    if (path.isEmpty())
        return;
    m_outlets.endProjectListEditing();
    const QString shown = QDir::toNativeSeparators(path);
    const PointImport::Plan plan = PointImport::plan(m_project, InputFile::read(path, PointImport::kMaxBytes));
    if (!plan.problems.isEmpty()) {
        ProblemList list;
        list.outcome = ProblemList::Outcome::Problems;
        for (const PointImport::Problem &p : plan.problems)
            list.problems.append(problemOfText(shown + QStringLiteral(": ") + p.text()));
        m_problemsPanel->setProblems(list);
        m_problemsPanel->show();
        m_problemsPanel->raise();
        m_outlets.setStatusText(
            QStringLiteral("%1 problems in %2; nothing was imported").arg(plan.problems.size()).arg(shown));
        return;
    }
    m_commands.nameStep(QStringLiteral("Import point list"));
    const QList<int> rows = PointImport::apply(m_project, plan);
    m_outlets.setStatusText(QStringLiteral("Imported %1 changes in %2 rows from %3; %4 rows not in the file left as "
                                           "they are")
                                .arg(plan.changes.size())
                                .arg(rows.size())
                                .arg(shown)
                                .arg(plan.untouched));
}

void MapSide::exportPointList()
{
    const PointListChoice &offered = kPointListChoices[m_pointListChoice];
    const QFileInfo project(m_files.projectFile());
    const QString name = m_files.projectFile().isEmpty()
        ? QString()
        : project.completeBaseName() + QStringLiteral("-points.") + QLatin1String(offered.suffix);
    const QString path = m_files.chooseExportFile(QStringLiteral("Export point list"), name,
                                                  QLatin1String(offered.filter), QLatin1String(offered.suffix));
    if (path.isEmpty())
        return;
    // The typed name's extension decides the format, as korvexctl export-points has it; the format
    // chosen in the menu only gave the dialog its filter and a name typed without an extension its
    // extension. A CSV keeps the separator chosen when the choice was a CSV.
    m_pointListChoice = choiceForFileName(path, m_pointListChoice);
    const PointListChoice &choice = kPointListChoices[m_pointListChoice];
    try {
        WorkProgress progress(QStringLiteral("Exporting the point list..."), m_window);
        writePointList(m_project, path, choice.format, QLatin1Char(choice.separator),
                       m_files.projectFile().isEmpty() ? QStringLiteral("unsaved project") : project.fileName(),
                       m_files.projectFile().isEmpty() ? QStringList()
                                                       : ProjectFile::ownFileNames(m_files.projectFile()),
                       &progress);
    } catch (const Cancelled &) {
        m_outlets.setStatusText(QStringLiteral("Export cancelled; nothing was written to ") + path);
        return;
    }
    m_outlets.setStatusText(QStringLiteral("Point list saved as %1: %2").arg(QLatin1String(choice.shown), path));
}
