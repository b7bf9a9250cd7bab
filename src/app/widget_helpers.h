#pragma once

#include "command_runner.h"

#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

// Widgets are found by their role name (tests, screenshots): every control gets one.
template<typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A button of a tab that runs one command through the window.
inline QPushButton *commandButton(ICommandRunner &commands, const QString &caption, const char *name,
                                  const QString &tip, std::function<void()> command)
{
    auto *button = named(new QPushButton(caption), name);
    button->setToolTip(tip);
    QObject::connect(button, &QPushButton::clicked, button,
                     [&commands, command = std::move(command)] { commands.runCommand(command); });
    return button;
}

// The tool bars' look: 39 x 38 buttons with 32 x 32 icons.
inline QToolBar *toolBar(QWidget *parent, const char *name)
{
    auto *tools = named(new QToolBar(parent), name);
    tools->setIconSize(QSize(32, 32));
    tools->setMovable(false);
    tools->setFloatable(false);
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return tools;
}

// An action for a tool bar: its hint, with the shortcut in the tool tip.
inline QAction *toolAction(const QIcon &icon, const QString &hint, const QKeySequence &keys, QObject *parent)
{
    auto *action = new QAction(icon, hint, parent);
    action->setToolTip(keys.isEmpty() ? hint
                                      : QStringLiteral("%1 (%2)").arg(hint, keys.toString(QKeySequence::NativeText)));
    if (!keys.isEmpty())
        action->setShortcut(keys);
    return action;
}

// Puts action on the tool bar (before `before`, at the end when null) as a 39 x 38 button named name.
inline QToolButton *addToolButton(QToolBar *tools, QAction *action, const char *name, QAction *before = nullptr)
{
    tools->insertAction(before, action);
    auto *button = qobject_cast<QToolButton *>(tools->widgetForAction(action));
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(39, 38);
    return button;
}
