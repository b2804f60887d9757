#pragma once

#include <QStringList>

namespace norvy {

class SqlConnection;

// The indexes of the journal kept outside the migrations: they change no table, so a file
// without them stays valid for any build, and the program creates the missing ones.
//
// Read indexes serve the screens (the logs, the home screens' plates); the merge of pulled
// washes never uses them, so a pull into a journal without washes of its places drops them
// and builds each once at the end, a sort instead of a B-tree kept row by row; the same goes
// for the figures' sums by day (FigureRollups.h) and their triggers. The lookup index (a
// wash by its cloud id) serves the merge and is always kept.

// The names of the indexes missing from the file.
QStringList missingJournalIndexes(SqlConnection &connection);
// Every index there, none of those retired, and the figures' sums kept by their triggers.
bool journalReadStructuresReady(SqlConnection &connection);
// Creates the missing indexes and, when their triggers are missing, fills the sums again and
// creates them: cheap when nothing is missing, a sort of the journal for each missing part.
// The caller runs it in one transaction (or none).
void ensureJournalReadStructures(SqlConnection &connection);
void dropJournalReadStructures(SqlConnection &connection);

} // namespace norvy
