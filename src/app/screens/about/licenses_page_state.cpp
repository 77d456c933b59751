/*
 * Lists the third-party components as string maps, rebuilt on each read from literals and library
 * version sources.
 */
#include "screens/about/licenses_page_state.h"

#include <openssl/opensslv.h>
#include <QtGlobal>
#include <unicode/uversion.h>

namespace wendaro {

namespace {

QVariantMap component(const QString& name, const QString& version, const QString& license)
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("version"), version },
        { QStringLiteral("license"), license } };
}

} // namespace

QVariantList LicensesPageState::components() const
{
    // Qt's version is asked of the library loaded at run time, whereas the OpenSSL and ICU
    // versions are macros fixed by the headers at compile time, so they can differ from the
    // libraries actually loaded.
    return {
        component(QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QStringLiteral("LGPL-3.0-only")),
        component(QStringLiteral("QCoro"), QString(), QStringLiteral("MIT")),
        component(
            QStringLiteral("OpenSSL"), QStringLiteral(OPENSSL_VERSION_STR), QStringLiteral("Apache-2.0")),
        component(QStringLiteral("ICU"), QStringLiteral(U_ICU_VERSION), QStringLiteral("Unicode-3.0")),
        component(QStringLiteral("Avahi (DNS-SD)"), QString(), QStringLiteral("LGPL-2.1-or-later")),
        component(QStringLiteral("Material Icons"), QString(), QStringLiteral("Apache-2.0")),
    };
}

} // namespace wendaro
