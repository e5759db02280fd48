/*
 * Switches the process-wide application names for the life of a ModuleState object and puts the
 * earlier ones back in its destructor. ReadSyncStat and WriteSyncStat use the profile, so they
 * belong inside such a scope.
 */
#include "sync/ui/SyncApp.h"

#include "Common/registry/AppProfile.h"

#include <QtCore/QCoreApplication>

// The host's names are saved in the initialiser list, before the body overwrites them.
CSyncApp::ModuleState::ModuleState()
    : m_organization(QCoreApplication::organizationName()), m_application(QCoreApplication::applicationName())
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QString::fromUtf16(kSyncProfileName));
}

CSyncApp::ModuleState::~ModuleState()
{
    QCoreApplication::setOrganizationName(m_organization);
    QCoreApplication::setApplicationName(m_application);
}

int ReadSyncStat()
{
    return GetProfileInt(QString::fromUtf16(kSyncMergeSection), QStringLiteral("Sync Stat"), -1);
}

void WriteSyncStat(int value)
{
    WriteProfileInt(QString::fromUtf16(kSyncMergeSection), QStringLiteral("Sync Stat"), value);
}
