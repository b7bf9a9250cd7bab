#pragma once

#include <QStringList>

// The subcommands, one function each, grouped by the file that holds them. Each takes its
// arguments with args[0] the subcommand's name and returns an exit code (cli_common.h).

// cmd_build.cpp
int CmdBuild(const QStringList &args);
int CmdCheck(const QStringList &args);

// cmd_export.cpp
int CmdExportPoints(const QStringList &args);

// cmd_dump.cpp
int CmdDump(const QStringList &args);

// cmd_project.cpp
int CmdImportXif(const QStringList &args);
int CmdAccept(const QStringList &args);

// cmd_link.cpp
int CmdPorts(const QStringList &args);
int CmdDownload(const QStringList &args);
int CmdDiscover(const QStringList &args);
int CmdCommission(const QStringList &args);
int CmdRestart(const QStringList &args);
