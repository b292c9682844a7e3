#pragma once

#include <QDate>
#include <QtGlobal>

class TDM1;

// Rows for the stand-in customs database: a small hand-made sample for the demo, and a
// generator of realistic data of any size for benchmarks. Both expect the stand-in schema and
// the program's upgrade to have run (they fill the added columns and the program's own tables),
// give every row its own key, and write inside one transaction. Throw DatabaseError.
namespace DemoData {

// Code tables, users (one "YONETICI"), companies, temporary-import and temporary-export
// declarations due today, in 7 days and 3 days overdue with items, closing declarations and
// alternative closings, plan rows for 7 / 0 / -3 days, the notice switch on, and queued mails
// (one with two attachments). The settings row is not written here.
void loadSample(const TDM1& dm, QDate today);

// A deterministic data set of declarationCount temporary declarations (both regimes) with their
// items, closing declarations, alternative closings, companies, users, code tables, plan rows
// and queued mails. The same seed gives the same rows.
void generate(const TDM1& dm, quint32 seed, int declarationCount, QDate today);

}  // namespace DemoData
