// MainWindow: the Problems panel and Check, the register map, the point list export.
#include "main_window.h"

#include "build/problem_list.h"
#include "gui_outlets.h"
#include "main_window_outlets.h"
#include "report/point_list_report.h"
#include "views/grid_view.h"
#include "views/problems_panel.h"
#include "views/register_map_view.h"
#include "views/table_model.h"

#include <QAction>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {
// Selects which of the three pictures mapIcon paints.
enum class MapIcon { Check, Map, Export };

// 32 x 32 tool bar pictures in the manner of the others: a list with a tick, a strip of blocks,
// a sheet with an arrow.
QIcon mapIcon(MapIcon kind)
{
    // Painted at run time on a transparent 32 x 32 pixmap.
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 60, 90);
    switch (kind) {
    case MapIcon::Check:
        p.setPen(QPen(ink, 2));
        // Three list lines on the right, with a green tick beside them and a red dot below.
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
    // The caption is the menu text; the filter and suffix go to the save dialog, and the suffix
    // also ends the suggested file name.
    const char *caption;
    PointListFormat format;
    char separator;
    const char *filter;
    const char *suffix;
};
// m_pointListChoice is an index into this table, so the menu order and the table order must stay
// the same.
const PointListChoice kPointListChoices[] = {
    {"CSV, comma separated...", PointListFormat::Csv, ',', "Point list, CSV (*.csv)", "csv"},
    {"CSV, semicolon separated...", PointListFormat::Csv, ';', "Point list, CSV (*.csv)", "csv"},
    {"HTML report...", PointListFormat::Html, ',', "Point list, HTML (*.html)", "html"},
    {"PDF report...", PointListFormat::Pdf, ',', "Point list, PDF (*.pdf)", "pdf"},
};
} // namespace

// Needs the project tool bar with Compile on it, the Project model and grid, the slave address
// edit and the master mode radio button, all created before this runs.
void MainWindow::createMapSide()
{
    auto addTool = [this](QAction *before, MapIcon icon, const QString &hint, const QKeySequence &keys,
                          const char *buttonName) {
        auto *action = new QAction(mapIcon(icon), hint, this);
        action->setToolTip(
            keys.isEmpty() ? hint : QStringLiteral("%1 (%2)").arg(hint, keys.toString(QKeySequence::NativeText)));
        if (!keys.isEmpty())
            action->setShortcut(keys);
        m_projectToolBar->insertAction(before, action);
        m_projectToolBar->widgetForAction(action)->setObjectName(QLatin1String(buttonName));
        m_projectToolBar->widgetForAction(action)->setFixedSize(39, 38);
        return action;
    };
    // After Compile, before the separator.
    QAction *afterCompile = m_projectToolBar->actions().value(m_projectToolBar->actions().indexOf(m_compileAction) + 1);
    m_checkAction =
        addTool(afterCompile, MapIcon::Check, QStringLiteral("Check Project"), QKeySequence(Qt::Key_F7), "checkButton");
    connect(m_checkAction, &QAction::triggered, this, [this] { runCommand([this] { checkProject(); }); });
    m_exportPointsAction = addTool(afterCompile, MapIcon::Export, QStringLiteral("Export point list"),
                                   QKeySequence(Qt::CTRL | Qt::Key_E), "exportPointsButton");
    connect(m_exportPointsAction, &QAction::triggered, this, [this] { runCommand([this] { exportPointList(); }); });
    auto *formats = new QMenu(this);
    formats->setObjectName(QStringLiteral("pointListFormatMenu"));
    // A menu entry stores its index in m_pointListChoice and then exports; the button itself
    // exports again with the last format chosen.
    for (int i = 0; i < int(std::size(kPointListChoices)); ++i)
        connect(formats->addAction(QString::fromLatin1(kPointListChoices[i].caption)), &QAction::triggered, this,
                [this, i] {
                    m_pointListChoice = i;
                    runCommand([this] { exportPointList(); });
                });
    m_exportPointsAction->setMenu(formats);
    if (auto *button = qobject_cast<QToolButton *>(m_projectToolBar->widgetForAction(m_exportPointsAction))) {
        button->setPopupMode(QToolButton::MenuButtonPopup);
        // Wider than the plain buttons, to make room for the menu arrow.
        button->setFixedSize(51, 38);
    }

    m_problemsPanel = new ProblemsPanel(this);
    addDockWidget(Qt::BottomDockWidgetArea, m_problemsPanel);
    m_problemsPanel->hide();
    // Tab index 2 is taken to be the Project list's tab; the column is kept at least 1.
    connect(m_problemsPanel, &ProblemsPanel::rowActivated, this, [this](int row) {
        m_tabs->setCurrentIndex(2);
        m_projectGrid->setCurrentCell(qMax(1, m_projectGrid->currentTableColumn()), row);
        m_projectGrid->setFocus();
    });

    m_registerMapPanel = new RegisterMapPanel(m_project, this);
    addDockWidget(Qt::BottomDockWidgetArea, m_registerMapPanel);
    m_registerMapPanel->hide();
    RegisterMapView *map = m_registerMapPanel->view();
    // The save dialog starts in the project's folder, or with no folder while the project has
    // never been saved.
    m_registerMapPanel->askSaveFileName = [this](const QString &title, const QString &filter, const QString &suffix) {
        const QString folder = m_projectFile.isEmpty() ? QString() : QFileInfo(m_projectFile).path();
        return m_dialogs.saveFileName({title, folder, {}, filter, suffix});
    };
    m_registerMapPanel->showStatus = [this](const QString &text) { m_outlets->setStatusText(text); };
    m_registerMapPanel->showError = [this](const Error &error) { m_boxes.showError(error); };
    QAction *mapAction = m_registerMapPanel->toggleViewAction();
    mapAction->setIcon(mapIcon(MapIcon::Map));
    mapAction->setToolTip(QStringLiteral("Register map"));
    m_projectToolBar->insertAction(afterCompile, mapAction);
    m_projectToolBar->widgetForAction(mapAction)->setObjectName(QStringLiteral("registerMapButton"));
    m_projectToolBar->widgetForAction(mapAction)->setFixedSize(39, 38);

    // The map follows every change of the Project list and of the settings that place its blocks.
    auto follow = [map] {
        if (map->isVisible())
            map->scheduleRebuild();
    };
    connect(m_projectModel, &QAbstractItemModel::dataChanged, map, follow);
    connect(m_projectModel, &QAbstractItemModel::modelReset, map, follow);
    connect(m_projectModel, &QAbstractItemModel::rowsInserted, map, follow);
    connect(m_projectModel, &QAbstractItemModel::rowsRemoved, map, follow);
    connect(m_projectModel, &QAbstractItemModel::layoutChanged, map, follow);
    connect(m_slaveAddressEdit, &QLineEdit::textChanged, map, follow);
    connect(m_masterModeRadio, &QRadioButton::toggled, map, follow);
    connect(m_registerMapPanel, &QDockWidget::visibilityChanged, map, [map](bool visible) {
        if (visible)
            map->rebuild();
    });
    connect(map, &RegisterMapView::rowClicked, this, [this](int row) {
        m_tabs->setCurrentIndex(2);
        m_projectGrid->setCurrentCell(qMax(1, m_projectGrid->currentTableColumn()), row);
    });
    // The map's highlighted row follows the Project grid's current row, but only while the map is
    // shown.
    connect(m_projectGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, map,
            [map](const QModelIndex &current) {
                if (map->isVisible())
                    map->setSelectedRow(TableModel::tableRow(current));
            });
}

void MainWindow::checkProject()
{
    // As Compile: a cell being typed is finished first, so that the checks see it.
    m_outlets->endProjectListEditing();
    showProblems(findProblems(m_project));
}

// A row can appear in several problems. Its messages are gathered under the same device-name and
// Idx key that the mark tool tips look up, with duplicates dropped, and joined with a blank line
// between them.
void MainWindow::showProblems(const ProblemList &list)
{
    // A "!" mark tells its problems as its tool tip (a row between two others overlaps both).
    const ProjectTable &rows = m_project.projectList;
    QHash<QString, QStringList> notes;
    for (const Problem &problem : list.problems) {
        for (int r : problem.rows) {
            QStringList &messages =
                notes[rows.cell(PrjCol::DeviceName, r) + QLatin1Char('\x1f') + rows.cell(PrjCol::Idx, r)];
            if (!messages.contains(problem.message))
                messages << problem.message;
        }
    }
    for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
        m_errorMarkNotes.insert(it.key(), it.value().join(QStringLiteral("\r\n\r\n")));
        // Adding the keys here keeps noteErrorMarks from replacing these notes with a compile
        // message later.
        m_errorMarksBefore.insert(it.key());
    }
    m_problemsPanel->setProblems(list);
    // A check that finds problems opens the panel. One that finds none updates the panel only if
    // it is already open and does not open it otherwise.
    if (list.outcome == ProblemList::Outcome::Problems || m_problemsPanel->isVisible()) {
        m_problemsPanel->show();
        m_problemsPanel->raise();
    }
}

// For a saved project "plant.prj", the suggested name is "plant-points.csv" in the project's
// folder. An unsaved project gets no suggested name or folder, and the report is labelled "unsaved
// project". Cancelling the dialog gives an empty path and writes nothing.
void MainWindow::exportPointList()
{
    const PointListChoice &choice = kPointListChoices[m_pointListChoice];
    const QFileInfo project(m_projectFile);
    const QString name = m_projectFile.isEmpty()
        ? QString()
        : project.completeBaseName() + QStringLiteral("-points.") + QLatin1String(choice.suffix);
    const QString path = m_dialogs.saveFileName({QStringLiteral("Export point list"),
                                                 m_projectFile.isEmpty() ? QString() : project.path(), name,
                                                 QLatin1String(choice.filter), QLatin1String(choice.suffix)});
    if (path.isEmpty())
        return;
    writePointList(m_project, path, choice.format, QLatin1Char(choice.separator),
                   m_projectFile.isEmpty() ? QStringLiteral("unsaved project") : project.fileName());
    m_outlets->setStatusText(QStringLiteral("Point list saved as ") + path);
}
