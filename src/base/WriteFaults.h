#pragma once

namespace norvy {

class SqlConnection;

// Tests only: every statement of this connection that writes fails with the SQLite result
// code given (SQLITE_FULL, SQLITE_READONLY…), as a full or read-only disk would make it fail,
// until the code is set back to 0. Reads still work. Call it on the connection's thread.
void failWritesForTest(SqlConnection &connection, int code);

} // namespace norvy
