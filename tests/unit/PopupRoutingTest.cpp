#include "browser/PopupRouting.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase
{
    const char *name;
    QString address;
    QString extension;
    bool installable;
    friend void PrintTo(const AddressCase &c, std::ostream *os) { *os << c.name; }
};

class RoutingExtensionOfAddress : public testing::TestWithParam<AddressCase>
{};

TEST_P(RoutingExtensionOfAddress, IsTheTextFromTheLastFullStopUnlessAColonOrBackslashComesLater)
{
    EXPECT_EQ(RoutingExtension(GetParam().address), GetParam().extension);
    EXPECT_EQ(IsInstallableFile(GetParam().address), GetParam().installable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoutingExtensionOfAddress,
    testing::Values(
        AddressCase{"Exe", QStringLiteral("https://host/setup.exe"), QStringLiteral(".exe"), true},
        AddressCase{"UpperCaseExe", QStringLiteral("https://host/setup.EXE"),
                    QStringLiteral(".EXE"), true},
        AddressCase{"Apk", QStringLiteral("https://host/app.apk"), QStringLiteral(".apk"), true},
        AddressCase{"NoFullStopInPath", QStringLiteral("https://portal.host.example/page"),
                    QStringLiteral(".example/page"), false},
        AddressCase{"PortColonComesLast", QStringLiteral("https://host:8443/setup"), QString(),
                    false},
        AddressCase{"ExeAfterPort", QStringLiteral("https://host:8443/setup.exe"),
                    QStringLiteral(".exe"), true},
        AddressCase{"QueryCarriesTheExtension",
                    QStringLiteral("https://host/get.php?f=tool.apk&x=1"),
                    QStringLiteral(".apk&x=1"), true},
        AddressCase{"ExecutiveReport", QStringLiteral("https://host/report.php?type=executive"),
                    QStringLiteral(".php?type=executive"), true},
        AddressCase{"Backslash", QStringLiteral("https://host/a.exe\\b"), QString(), false},
        AddressCase{"ColonInQueryAfterFullStop", QStringLiteral("https://host/a.exe?t=1:2"),
                    QString(), false},
        AddressCase{"AboutBlank", QStringLiteral("about:blank"), QString(), false},
        AddressCase{"Empty", QString(), QString(), false},
        AddressCase{"OnlyAFullStop", QStringLiteral("."), QStringLiteral("."), false}),
    [](const testing::TestParamInfo<AddressCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

struct HostCase
{
    const char *name;
    QString address;
    QString serviceHost;
    bool onServiceHost;
    friend void PrintTo(const HostCase &c, std::ostream *os) { *os << c.name; }
};

class ServiceHostOfAddress : public testing::TestWithParam<HostCase>
{};

TEST_P(ServiceHostOfAddress, ComparesTheHostAndAPortTheServiceHostNames)
{
    EXPECT_EQ(IsOnServiceHost(GetParam().address, GetParam().serviceHost),
              GetParam().onServiceHost);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceHostOfAddress,
    testing::Values(
        HostCase{"SameHost", QStringLiteral("https://quillmere.example/a"),
                 QStringLiteral("quillmere.example"), true},
        HostCase{"OtherLetterCase", QStringLiteral("https://QuillMere.Example/a"),
                 QStringLiteral("quillmere.EXAMPLE"), true},
        HostCase{"AnyPortWithoutAServicePort", QStringLiteral("http://quillmere.example:81/a"),
                 QStringLiteral("quillmere.example"), true},
        HostCase{"OtherHost", QStringLiteral("https://other.example/a"),
                 QStringLiteral("quillmere.example"), false},
        HostCase{"HostAsPrefixOfAnother", QStringLiteral("https://quillmere.example.evil/a"),
                 QStringLiteral("quillmere.example"), false},
        HostCase{"ServiceHostInUserInfo", QStringLiteral("https://quillmere.example@evil.test/"),
                 QStringLiteral("quillmere.example"), false},
        HostCase{"ServiceHostInPath", QStringLiteral("https://evil.test/quillmere.example"),
                 QStringLiteral("quillmere.example"), false},
        HostCase{"SamePort", QStringLiteral("https://localhost:8443/a"),
                 QStringLiteral("localhost:8443"), true},
        HostCase{"OtherPort", QStringLiteral("https://localhost:9443/a"),
                 QStringLiteral("localhost:8443"), false},
        HostCase{"DefaultPortOfTheScheme", QStringLiteral("https://localhost/a"),
                 QStringLiteral("localhost:443"), true},
        HostCase{"DefaultPortOfAnotherScheme", QStringLiteral("http://localhost/a"),
                 QStringLiteral("localhost:443"), false},
        HostCase{"NoHost", QStringLiteral("about:blank"), QStringLiteral("quillmere.example"),
                 false}),
    [](const testing::TestParamInfo<HostCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(DocumentAddress, OnTheServiceHostTheCredentialSuffixIsAppendedAsItIs)
{
    EXPECT_EQ(DocumentAddress(QStringLiteral("https://quillmere.example/doc.php?id=7"),
                              QStringLiteral("quillmere.example"), QStringLiteral("09121234567"),
                              QStringLiteral("p&ss")),
              QStringLiteral("https://quillmere.example/doc.php?id=7"
                             "&duser=09121234567&dpass=p%26ss&dsec=delphi"));
    EXPECT_EQ(DocumentAddress(QStringLiteral("https://quillmere.example/doc.php"),
                              QStringLiteral("quillmere.example"), QStringLiteral("09121234567"),
                              QStringLiteral("x")),
              QStringLiteral("https://quillmere.example/doc.php&duser=09121234567&dpass=x"
                             "&dsec=delphi"));
}

TEST(DocumentAddress, ElsewhereTheAddressStaysUnchanged)
{
    EXPECT_EQ(DocumentAddress(QStringLiteral("https://other.example/doc.php"),
                              QStringLiteral("quillmere.example"), QStringLiteral("09121234567"),
                              QStringLiteral("secret")),
              QStringLiteral("https://other.example/doc.php"));
}

TEST(DocumentWindowAddress, OnlyWebAddressesAndTheBlankPageAreShown)
{
    for (const char *address : {"http://a.example/", "HTTPS://a.example/x", "about:blank"})
        EXPECT_TRUE(IsDocumentWindowAddress(QString::fromLatin1(address))) << address;
    for (const char *address :
         {"javascript:alert(document.cookie)", "data:text/html,<b>x</b>", "file:///etc/passwd",
          "ftp://host/tool.zip", "about:config", "chrome://settings", "", "https"})
        EXPECT_FALSE(IsDocumentWindowAddress(QString::fromLatin1(address))) << address;
}

TEST(WebScheme, HttpAndHttpsInAnyLetterCase)
{
    EXPECT_TRUE(HasWebScheme(QStringLiteral("HtTp://host/setup.exe")));
    EXPECT_TRUE(HasWebScheme(QStringLiteral("https://host/setup.exe")));
    EXPECT_FALSE(HasWebScheme(QStringLiteral("ftp://host/tool.exe")));
    EXPECT_FALSE(HasWebScheme(QStringLiteral("httpsx://host/tool.exe")));
    EXPECT_FALSE(HasWebScheme(QStringLiteral("setup.exe")));
}

} // namespace
