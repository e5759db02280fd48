// The compare view's settings key: a view that lived and died leaves in HKCU
// "Software\Varrick\Mosquel" the program's own view values and none of the folder compare's.
#include "mosquel/view/MosquelView.h"

#include "zandrel/model/DisplayFilter.h"

#include "Common/registry/AppProfile.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>

namespace {

// Gives only the value names under the key, as a set, so the checks below don't depend on the
// order the registry lists them in.
QSet<QString> valuesOf(const QString& key)
{
    const QStringList names = plat::Registry::enumValues(plat::RegRoot::CurrentUser, key);
    return QSet<QString>(names.begin(), names.end());
}

TEST(MosquelViewSettings, AViewStoresOnlyItsOwnValues)
{
    // The profile calls below name just a section, while the checks read the full key, so both
    // names must match its path and be set before the first profile access.
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Mosquel"));
    const QString key = QStringLiteral("Software\\Varrick\\Mosquel");
    // Values left by an earlier run would count as extra in the exact comparison below.
    plat::Registry::deleteTree(plat::RegRoot::CurrentUser, key);
    // A value of its own that the user changed survives the view.
    WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ColorUnknown"), 123);
    {
        // The block ends the view before the key is read, so values written on destruction count
        // too; the filter is declared first and so outlives the view using it.
        DisplayFilter filter;
        CMosquelView view(nullptr, filter);
        EXPECT_EQ(view.m_crUnknown, COLORREF(123));
    }

    // The match is exact: a setting the view newly stores, or stops storing, must be changed here
    // too.
    const QSet<QString> own = {"FontSize",       "FontName",      "ColorSame",   "ColorDiff",
                               "ColorLeftOnly",  "ColorRightOnly", "ColorUnknown", "FileVersion",
                               "FileTimestamp",  "FileSize",      "DetailTimestamp", "DeleteRowOfGoodXfer",
                               "LogEnabled",     "FullLog",       "IncludeFoldersForDiffs"};
    const QSet<QString> settings = valuesOf(key + QStringLiteral("\\Settings"));
    EXPECT_EQ(settings, own) << "extra: " << qPrintable(QStringList((settings - own).values()).join(u' '))
                             << "; missing: " << qPrintable(QStringList((own - settings).values()).join(u' '));
    // Here the names are only an upper limit: a missing value, or an empty key, passes.
    for (const QString& name : valuesOf(key + QStringLiteral("\\Misc.")))
        EXPECT_TRUE(name == u"GridlinesEnabled" || name == u"ViewNonTextWith" || name == u"OpenSingleNonTextWith")
            << qPrintable(name);
    // The default 0 differs from 123, so a lost value fails as well as an overwritten one.
    EXPECT_EQ(GetProfileInt(QStringLiteral("Settings"), QStringLiteral("ColorUnknown"), 0), 123);
    EXPECT_TRUE(plat::Registry::enumValues(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\Zandrel\\Settings")).isEmpty())
        << "the folder compare's own key is not touched";
}

} // namespace
