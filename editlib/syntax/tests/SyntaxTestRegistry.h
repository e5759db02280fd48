#pragma once
// A fresh registry for one test, with the application named as the text compare program, so
// that the profile key is HKCU "Software\Varrick\Tabrith" as the program has it.
#include "testsupport/TempRegistry.h"

#include <QtCore/QCoreApplication>

class TabrithProfileRegistry {
public:
    TabrithProfileRegistry()
        : m_name(QCoreApplication::applicationName()), m_organization(QCoreApplication::organizationName())
    {
        QCoreApplication::setApplicationName(QStringLiteral("Tabrith"));
        QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    }
    ~TabrithProfileRegistry()
    {
        QCoreApplication::setApplicationName(m_name);
        QCoreApplication::setOrganizationName(m_organization);
    }
    TabrithProfileRegistry(const TabrithProfileRegistry&) = delete;
    TabrithProfileRegistry& operator=(const TabrithProfileRegistry&) = delete;

private:
    testsupport::TempRegistry m_registry;
    QString m_name;
    QString m_organization;
};
