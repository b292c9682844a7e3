#pragma once

#include "data/TableDefinition.h"

// The program's own tables, with their columns in order. The upgrade creates them when they are
// missing; the settings, plan, log and report code read them by these names.
namespace OwnTables {

TableDefinition messagePlan();         // MESAJPLAN: message plan
TableDefinition sentMessageLog();     // GIDENMESAJLOG: sent-message log
TableDefinition settingsRow();         // MESAJAYAR: settings row
TableDefinition alternativeClosings();  // GECICIALTERNATIF: alternative closings of items
TableDefinition queueAttempts();  // EPOSTADENEME: failed attempts of queued mails
TableDefinition checkOutcomes();     // KONTROLDURUMU: the latest check of every program
TableDefinition databaseIdentity();  // VERITABANIKIMLIK: the database's own identifier

}  // namespace OwnTables
