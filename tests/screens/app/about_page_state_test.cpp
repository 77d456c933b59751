/*
 * These tests drive the about page's state without a view, passing in the date source and the link
 * opener as lambdas so that neither the device's clock nor a real browser affects the result. The
 * licences test lends the page a navigator and inspects the route it pushes. The translation test
 * touches no page state: it reads the language files from the source tree and checks their texts
 * directly.
 */
#include "screens/about/about_page_state.h"
#include "screens/about/licenses_page_state.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace wendaro {
namespace {

TEST(AboutPage, TheCopyrightLineFollowsTheDeviceClock)
{
    // The lambda holds this variable by reference, so assigning it later moves the clock under an
    // existing page. A year remembered from construction would still read 2031 at the second
    // check.
    QDate today(2031, 3, 4);
    AboutPageState about(QStringLiteral("1.0.0"), {}, {}, [&today] { return today; });
    EXPECT_EQ(about.copyright(), QStringLiteral("© 2031 Wendaro"));
    today = QDate(2032, 1, 1);
    EXPECT_EQ(about.copyright(), QStringLiteral("© 2032 Wendaro"));
    EXPECT_EQ(about.version(), QStringLiteral("1.0.0"));
}

TEST(AboutPage, OnlyTheLinksGivenAtBuildTimeAreOfferedAndOpened)
{
    QStringList openedLinks;
    const auto opener = [&openedLinks](const QString& address) { openedLinks.append(address); };
    const auto today = [] { return QDate(2030, 1, 1); };

    AboutPageState none(QString(), {}, opener, today);
    EXPECT_TRUE(none.homepage().isEmpty());
    EXPECT_FALSE(none.hasTermsOfUse());
    EXPECT_FALSE(none.hasPrivacyPolicy());
    none.openHomepage();
    none.openTermsOfUse();
    none.openPrivacyPolicy();
    EXPECT_TRUE(openedLinks.isEmpty());

    // The terms link in the middle is empty, so three open calls must leave two entries, in call
    // order. Passing the empty address on to the opener would make it three.
    AboutPageState some(QString(),
        { QStringLiteral("https://example.org/"), QString(), QStringLiteral("https://example.org/privacy") },
        opener, today);
    EXPECT_EQ(some.homepage(), QStringLiteral("https://example.org/"));
    EXPECT_FALSE(some.hasTermsOfUse());
    EXPECT_TRUE(some.hasPrivacyPolicy());
    some.openHomepage();
    some.openTermsOfUse();
    some.openPrivacyPolicy();
    EXPECT_EQ(openedLinks, (QStringList { "https://example.org/", "https://example.org/privacy" }));

    // This build sets none.
    const AboutLinks built = builtAboutLinks();
    EXPECT_TRUE(built.homepage.isEmpty() && built.termsOfUse.isEmpty() && built.privacyPolicy.isEmpty());
}

TEST(AboutPage, TheLicencesPageOpensWithTheComponentsInUse)
{
    AppNavigator navigator;
    AboutPageState about(QString(), {}, {}, [] { return QDate(2030, 1, 1); });
    // The navigator exists but has not been handed to the page yet, so this call must return
    // without pushing a route.
    about.openLicenses();
    EXPECT_EQ(navigator.routes().size(), 0) << "no navigator yet";
    about.setNavigator(&navigator);
    about.openLicenses();
    ASSERT_EQ(navigator.routes().size(), 1);
    EXPECT_EQ(navigator.top()->view(), QStringLiteral("LicensesPage"));
    const auto* licenses = qobject_cast<LicensesPageState*>(navigator.top()->state());
    ASSERT_NE(licenses, nullptr);
    QStringList names;
    for (const QVariant& component : licenses->components())
        names.append(component.toMap().value(QStringLiteral("name")).toString());
    EXPECT_TRUE(names.contains(QStringLiteral("Qt")));
    EXPECT_TRUE(names.contains(QStringLiteral("OpenSSL")));
}

// Linux computers share folders too: the description and the platform line say so in every
// language, beside Mac and Windows.
TEST(AboutPage, TheDescriptionAndThePlatformLineNameLinuxInEveryLanguage)
{
    // Each tag is also a file name, so "zh-Hans" reads assets/i18n/zh-Hans.json. A language added
    // to the assets is not checked until its tag is added here.
    const QStringList tags { "en", "ar", "cs", "de", "el", "es", "fi", "fr", "id", "it", "ja", "ko", "nl",
        "pl", "pt", "ro", "ru", "sv", "tr", "uk", "zh-Hans", "zh-Hant" };
    for (const QString& tag : tags) {
        SCOPED_TRACE(tag.toStdString());
        QFile file(testing::sourcePath(QStringLiteral("assets/i18n/") + tag + QStringLiteral(".json")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Broken JSON or a missing "about" object yields an empty object rather than an error, so
        // it shows up below as failed text checks for both keys.
        const QJsonObject about = QJsonDocument::fromJson(file.readAll()).object().value("about").toObject();
        for (const char* key : { "description", "platforms" }) {
            const QString text = about.value(QLatin1String(key)).toString();
            EXPECT_TRUE(text.contains(QStringLiteral("Linux"))) << key;
            // The match is case-sensitive: "Mac" is found in "Mac, Windows", but a text that says
            // only "macOS" fails.
            EXPECT_TRUE(text.contains(QStringLiteral("Mac"))) << key;
            EXPECT_TRUE(text.contains(QStringLiteral("Windows"))) << key;
        }
    }
}

} // namespace
} // namespace wendaro
