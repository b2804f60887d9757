#pragma once

#include <QString>

namespace norvy::server {

// A new row's id, as the cloud gives them: a version 7 UUID, its milliseconds first and 74
// random bits after. Rows stored together are neighbours in an index of ids, so a push of fifty
// washes writes a page or two of that index, not one page per row.
QString newServerId();

} // namespace norvy::server
