#pragma once

#include "cli/cli_common.h"
#include "cli/commands.h"

#include <QStringList>

namespace Fuzz {
// Texts printed by the korvexctl command run last (cleared by the caller).
extern QStringList CapturedOut;
extern QStringList CapturedErr;
} // namespace Fuzz
