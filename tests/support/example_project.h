#pragma once

// The example project of Projects/ as the window shows it: the views' rules applied to every row.

#include "model/project.h"
#include "project/project_file.h"

inline Project exampleProject()
{
    Project project;
    ProjectFile::open(project, qEnvironmentVariable("KORVEX_SOURCE_DIR") + "/Projects/example.prj");
    project.applyRulesToAll();
    return project;
}
