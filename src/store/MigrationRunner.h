#pragma once

#include "Migration.h"

namespace norvy {

class SqlConnection;

// Brings the schema of an open connection up to date, one transaction per migration.
// Refuses (LocalDbError) a partly applied migration, a recorded version the list lacks,
// a changed checksum and a failing statement; earlier migrations stay applied.
void runMigrations(SqlConnection &connection, const QList<Migration> &migrations);

} // namespace norvy
