/*
 * Gives the updater's title, tray texts, questions and error texts as inline constants, so the
 * files that include it share one object for each text. A text with "%s" is a format that its user
 * has to fill in before showing it.
 */
#pragma once
// The updater's own texts, by the numbers its dialogs and questions use them under.
#include <QtCore/QString>

namespace UpdateText {
inline const QString kTitle = QStringLiteral("Zandrel Updates");                                   // 134
inline const QString kTrayTip = QStringLiteral("Zandrel updates are ready to install");            // 136
inline const QString kBalloon = QStringLiteral("Updates for Zandrel are ready. Click this icon to install them."); // 137
inline const QString kConfigTitle = QStringLiteral("Zandrel Updates Configuration");                // 138
// Takes one text, placed between the quotes.
inline const QString kConfigOpen = QStringLiteral("The window \"%s\" is already open.");            // 139
inline const QString kAskPatches = QStringLiteral("Updates for Zandrel are available.\nDo you want to install them now?"); // 141
inline const QString kAskPatchList = QStringLiteral("Updates of these Zandrel components are available. Do you want to install them now?"); // 142
inline const QString kPatchFailed = QStringLiteral("The updates could not be installed: %s");       // 143
// Has two "%s" places, so the user of this text has to supply two values, even if both are the
// same version.
inline const QString kAskUpgrade = QStringLiteral("Zandrel %s is available.\nDo you want to upgrade to version %s now?"); // 144
inline const QString kUpgradeFailed = QStringLiteral("The upgrade could not be installed: %s");     // 145
// Starts in lower case, so it can follow the colon in kPatchFailed or kUpgradeFailed.
inline const QString kStartFailed = QStringLiteral("the installation program could not be started or the update failed its check."); // 146
} // namespace UpdateText
