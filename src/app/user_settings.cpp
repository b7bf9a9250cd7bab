/*
 * Opens the user's settings store, in QSettings' default format at user scope, under the program's
 * name.
 */
#include "user_settings.h"

std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::defaultFormat(), QSettings::UserScope, QStringLiteral("korvex-tool"),
                                       QStringLiteral("korvex-tool"));
}
