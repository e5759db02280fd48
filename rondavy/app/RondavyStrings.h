#pragma once
// The dialog's string table: the texts the resource compare program shows, by their ids.
#include <QtCore/QString>

namespace rondavy {

/// The text of string id (empty for an unknown id).
QString LoadRondavyString(int id);

} // namespace rondavy
