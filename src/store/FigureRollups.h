#pragma once

#include <QStringList>

namespace norvy {

class SqlConnection;

// Sums of the journal by place and UTC day (and by employee, by service name, and by payment
// method), from which the home screens, the reports and the employee table read their
// figures instead of the washes themselves: a month of every place is a few hundred rows.
//
// Triggers keep them in the same transaction as every write of `activities` (a recording, a
// merge, a move to a new place id, a deletion), so they never disagree with the journal. The
// triggers exist exactly when the sums match the journal: they are created together with the
// sums' filling, and a bulk merge drops them first; the statistics read the washes themselves
// while they are absent. Only the plates by month come from a migration (their table, empty);
// the rest is not: a file without them is valid for any build, and the program builds what
// is missing.
bool figureRollupsReady(SqlConnection &connection);
// Creates the tables when missing, fills them from the journal and creates the triggers; the
// caller runs it inside one transaction.
void buildFigureRollups(SqlConnection &connection);
void dropFigureRollupTriggers(SqlConnection &connection);
// A check of the whole file: the sums that differ from the journal's own (by table), none when
// they agree or are not kept (no triggers).
QStringList figureRollupMismatches(SqlConnection &connection);

} // namespace norvy
