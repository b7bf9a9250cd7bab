#pragma once

#include <QSettings>

#include <memory>

// The user's settings of the program (recent projects, the download pace): the registry on Windows,
// ~/.config/korvex-tool/korvex-tool.conf on Linux. In QSettings' default format, so that the tests
// keep theirs in a scratch folder as an INI file (tests/support/test_settings.cpp) on every system.
std::unique_ptr<QSettings> userSettings();
