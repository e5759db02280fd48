/*
 * Maps a numeric id to a fixed English text through one hash, built on the first lookup and shared
 * by the later ones.
 */
#include "rondavy/app/RondavyStrings.h"

#include <QtCore/QHash>

namespace rondavy {

QString LoadRondavyString(int id)
{
    // The %d and %s marks are left in the texts for the caller to fill, so their number and order
    // are a contract with it: 134 takes the side's number and then the path, 138 takes Rcs #1, Rcs
    // #2 and the result file in that order.
    static const QHash<int, QString> strings = {
        {101, QStringLiteral("&About Rondavy...")},
        {129, QStringLiteral("Rcs #1 (Target translated resource file, e.g. German file)")},
        {130, QStringLiteral("Rcs #2 (Reference resource file, e.g. latest English file)")},
        {131, QStringLiteral("Rcs #1")},
        {132, QStringLiteral("Rcs #2")},
        {133, QStringLiteral("Rcs #%d filename is empty.")},
        {134, QStringLiteral("Rcs #%d file \"%s\" doesn't exist.")},
        {136, QStringLiteral("There is no difference found during comparison.")},
        {137, QStringLiteral("There is no change made during merging/extracting.")},
        {138, QStringLiteral("The strings of Rcs #1\n%s\nwere merged into the structure of Rcs #2\n%s.\n\nThe result was "
                             "saved in\n%s.")},
        {139, QStringLiteral("The controls that\n%s\nlacks were extracted.\n\nThe result was saved in\n%s.")},
        {140, QStringLiteral("The result of the comparison was saved in\n%s.")},
        {141, QStringLiteral("\n\nSome lines of\n%s\nor\n%s\nwere not recognised and were taken as comments.")},
        {142, QStringLiteral("Do you want to see the result?")},
        {143, QStringLiteral("Error opening file.\nAborting...")},
        {144, QStringLiteral("All Files (*.*)|*.*|")},
        {145, QStringLiteral("Select the Target translated resource file, e.g. German file")},
        {146, QStringLiteral("Select 1st Resource file")},
        {147, QStringLiteral("Select the Reference resource file, e.g. latest English file")},
        {148, QStringLiteral("Select 2nd Resource file")},
    };
    // value() returns a default QString for an id with no entry, such as 135, so a wrong id shows
    // up as an empty text and not as an error.
    return strings.value(id);
}

} // namespace rondavy
