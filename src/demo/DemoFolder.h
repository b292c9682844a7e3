#pragma once

#include <QString>

// The folder of `zorirederer --demo DIR`: a settings file for the embedded SQLite database and
// the pickup folder, and the demo database with its sample data, each made only when missing.
namespace DemoFolder {

// Makes the folder ready and gives its settings file. Throws AppError with a Turkish text.
QString prepare(const QString& folder);

}  // namespace DemoFolder
