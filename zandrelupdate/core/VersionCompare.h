#pragma once
// Comparing two dotted version texts ("6.1.0.64", "6,2") field by field.
#include <QtCore/QString>

// Not the common library's CompareVersionStrings (Common/text/TextFormat.h), which tells newer from
// older only: the updater also needs to know which field decides.
namespace zandrelupdate {

/// 3, 2 or 1 when first is newer in its first, second or a later field; -1 when it is older; 0
/// when equal. Fields are separated by "." or "," (a run of them counts as one); a text that has
/// run out gives 0 for its remaining fields, so "6.1" equals "6.1.0". A field is read as the
/// decimal number its leading digits make (none: 0; "7b" is 7, "beta" is 0).
int CompareVersionStrings(const QString& first, const QString& second);

} // namespace zandrelupdate
