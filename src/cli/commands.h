#pragma once

#include <QStringList>

// The subcommands, one function each, grouped by the file that holds them. Each takes its
// arguments with args[0] the subcommand's name and returns an exit code (cli_common.h).

// cmd_build.cpp
int cmdBuild(const QStringList &args);
int cmdCheck(const QStringList &args);

// cmd_export.cpp
int cmdExportPoints(const QStringList &args);

// cmd_dump.cpp
int cmdDump(const QStringList &args);

// cmd_project.cpp
int cmdImportXif(const QStringList &args);
int cmdAccept(const QStringList &args);

// cmd_edit.cpp
int cmdNew(const QStringList &args);
int cmdDevice(const QStringList &args);
int cmdSettings(const QStringList &args);

// cmd_import_points.cpp
int cmdImportPoints(const QStringList &args);

// cmd_link.cpp
int cmdPorts(const QStringList &args);
int cmdDownload(const QStringList &args);
int cmdDiscover(const QStringList &args);
int cmdCommission(const QStringList &args);
int cmdRestart(const QStringList &args);

// cmd_monitor.cpp
int cmdMonitor(const QStringList &args);
int cmdWritePoint(const QStringList &args);
