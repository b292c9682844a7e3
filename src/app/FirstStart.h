#pragma once

#include <QString>

#include "helpers/AppError.h"

// What a newcomer needs when the program finds no settings file: which file it looked for,
// where the example settings file is, and the one command that makes the settings file from it.
// The tray program shows it in a box and on standard error, the runs without a window on
// standard error, and --help carries the same lines.
namespace FirstStart {

// Where the package puts the example settings file.
inline constexpr const char* packagedExample = "/usr/share/doc/zorirederer/zorirederer.ini.example";

// The example settings file on this computer: beside the installed program (share/doc), then
// the package's place, then packaging/ of a source tree the program was built in. Empty when
// none of them is there.
QString exampleFile();

// The command that makes `settingsFile` from `example` (owner-only, folders made as needed).
QString copyCommand(const QString& example, const QString& settingsFile);

// The whole message for a settings file that does not exist, its first line the error itself.
QString missingSettingsText(const QString& settingsFile);
// The same as an error of the settings kind, whose line (AppError::consoleLine) is that message.
AppError missingSettingsError(const QString& settingsFile);
// The same for the box, the commands each on one line of their own.
QString missingSettingsHtml(const QString& settingsFile);

// The lines --help ends with: the default settings file, the example and the command.
QString helpSection(const QString& defaultSettingsFile);

}  // namespace FirstStart
