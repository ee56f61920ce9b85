#include "service/ServiceEndpoints.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

struct EncodingCase
{
    const char *name;
    QString text;
    QString encoded;
    friend void PrintTo(const EncodingCase &c, std::ostream *os) { *os << c.name; }
};

class QueryValueEncoding : public testing::TestWithParam<EncodingCase>
{};

TEST_P(QueryValueEncoding, WritesUnreservedBytesAsThemselvesAndEveryOtherByteAsUpperHex)
{
    EXPECT_EQ(EncodeQueryValue(GetParam().text), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryValueEncoding,
    testing::Values(
        EncodingCase{"Empty", QString(), QString()},
        EncodingCase{"LatinDigits", QStringLiteral("09123456789"), QStringLiteral("09123456789")},
        EncodingCase{"Unreserved", QStringLiteral("AZaz09-._~"), QStringLiteral("AZaz09-._~")},
        EncodingCase{"QueryDelimiters", QStringLiteral("a&b=c?d#e"),
                     QStringLiteral("a%26b%3Dc%3Fd%23e")},
        EncodingCase{"PlusPercentSpace", QStringLiteral("+% "), QStringLiteral("%2B%25%20")},
        EncodingCase{"SlashAndColon", QStringLiteral("/:;@"), QStringLiteral("%2F%3A%3B%40")},
        EncodingCase{"PersianDigits", QStringLiteral("۰۹"), QStringLiteral("%DB%B0%DB%B9")},
        EncodingCase{"PersianWord", QStringLiteral("رمز"), QStringLiteral("%D8%B1%D9%85%D8%B2")},
        EncodingCase{"FourByteCharacter", QString::fromUtf8("\xF0\x9F\x94\x91"),
                     QStringLiteral("%F0%9F%94%91")},
        EncodingCase{"ControlCharacters", QStringLiteral("\t\n"), QStringLiteral("%09%0A")}),
    [](const testing::TestParamInfo<EncodingCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

class ServiceAddresses : public testing::Test
{
protected:
    ScopedEnvironment host{"QUILLMERE_SERVICE_HOST", QStringLiteral("service.test")};
};

TEST_F(ServiceAddresses, TextExchangesUsePlainHttp)
{
    EXPECT_EQ(VersionCheckAddress(),
              QStringLiteral("http://service.test/appdelphi/ver.php?appver=140305"));
    EXPECT_EQ(PublicAddressLookupAddress(),
              QStringLiteral("http://service.test/appdelphi/getuserip.php?agent=quillmere_app"));
    EXPECT_EQ(LoginCheckAddress(QStringLiteral("09120000000"), QStringLiteral("p&ss=1")),
              QStringLiteral("http://service.test/appdelphi/checklogin.php?duser=09120000000"
                             "&dpass=p%26ss%3D1&agent=quillmere_app"));
}

TEST_F(ServiceAddresses, PagesUseHttps)
{
    EXPECT_EQ(SignedInStartPageAddress(QStringLiteral("09120000000"), QStringLiteral("a b")),
              QStringLiteral("https://service.test/appdelphi/index.php?duser=09120000000"
                             "&dpass=a%20b&dsec=delphi"));
    EXPECT_EQ(PreloaderPageAddress(),
              QStringLiteral("https://service.test/appdelphi/preloader.php"));
}

TEST_F(ServiceAddresses, DownloadPagePathIsSentAlreadyEncoded)
{
    EXPECT_EQ(DownloadPageAddress(),
              QStringLiteral("https://service.test/software/%D8%AF%D8%A7%D9%86%D9%84%D9%88%D8%AF-"
                             "%D9%86%D8%B1%D9%85-%D8%A7%D9%81%D8%B2%D8%A7%D8%B1.html"));
}

TEST_F(ServiceAddresses, EmptyTextsInsertNothing)
{
    EXPECT_EQ(
        LoginCheckAddress(QString(), QString()),
        QStringLiteral(
            "http://service.test/appdelphi/checklogin.php?duser=&dpass=&agent=quillmere_app"));
    EXPECT_EQ(CredentialSuffix(QString(), QString()), QStringLiteral("&duser=&dpass=&dsec=delphi"));
}

TEST_F(ServiceAddresses, CredentialSuffixStartsWithAmpersandAndEncodesBothValues)
{
    EXPECT_EQ(CredentialSuffix(QStringLiteral("0912 000"), QStringLiteral("x#y")),
              QStringLiteral("&duser=0912%20000&dpass=x%23y&dsec=delphi"));
}

TEST(ServiceHostSetting, EnvironmentOverridesTheCompiledDefault)
{
    {
        ScopedEnvironment cleared("QUILLMERE_SERVICE_HOST", QString());
        EXPECT_EQ(ServiceHost(), QStringLiteral(QUILLMERE_DEFAULT_SERVICE_HOST_FOR_TESTS));
    }
    ScopedEnvironment host("QUILLMERE_SERVICE_HOST", QStringLiteral("other.test"));
    EXPECT_EQ(ServiceHost(), QStringLiteral("other.test"));
}

TEST(ServiceHostSetting, APortIsUsedForEveryScheme)
{
    ScopedEnvironment host("QUILLMERE_SERVICE_HOST", QStringLiteral("localhost:8443"));
    EXPECT_EQ(VersionCheckAddress(),
              QStringLiteral("http://localhost:8443/appdelphi/ver.php?appver=140305"));
    EXPECT_EQ(PreloaderPageAddress(),
              QStringLiteral("https://localhost:8443/appdelphi/preloader.php"));
}

struct HostSettingCase
{
    const char *name;
    QString host;
    bool usable;
    friend void PrintTo(const HostSettingCase &c, std::ostream *os) { *os << c.name; }
};

class ServiceHostSetting : public testing::TestWithParam<HostSettingCase>
{};

TEST_P(ServiceHostSetting, IsAHostNameOrAddressWithAnOptionalPortAndNothingElse)
{
    const std::optional<QString> problem = ServiceHostProblem(GetParam().host);
    EXPECT_EQ(!problem.has_value(), GetParam().usable);
    if (problem) {
        // The value may carry a password: the message does not repeat it.
        EXPECT_FALSE(problem->contains(QStringLiteral("secret")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceHostSetting,
    testing::Values(
        HostSettingCase{"Name", QStringLiteral("quillmere.example"), true},
        HostSettingCase{"NameWithPort", QStringLiteral("localhost:8443"), true},
        HostSettingCase{"SingleLabel", QStringLiteral("localhost"), true},
        HostSettingCase{"Ipv4WithPort", QStringLiteral("127.0.0.1:65535"), true},
        HostSettingCase{"Ipv6Bracketed", QStringLiteral("[::1]"), true},
        HostSettingCase{"Ipv6BracketedWithPort", QStringLiteral("[::1]:8443"), true},
        HostSettingCase{"HyphenAndUnderscore", QStringLiteral("my-host_1.example"), true},
        HostSettingCase{"Empty", QString(), false},
        HostSettingCase{"UserInformation", QStringLiteral("user:secret@quillmere.example"), false},
        HostSettingCase{"Path", QStringLiteral("quillmere.example/appdelphi"), false},
        HostSettingCase{"Query", QStringLiteral("quillmere.example?x=1"), false},
        HostSettingCase{"Fragment", QStringLiteral("quillmere.example#top"), false},
        HostSettingCase{"Scheme", QStringLiteral("http://quillmere.example"), false},
        HostSettingCase{"Space", QStringLiteral("quillmere .example"), false},
        HostSettingCase{"TrailingSpace", QStringLiteral("quillmere.example "), false},
        HostSettingCase{"PortZero", QStringLiteral("localhost:0"), false},
        HostSettingCase{"PortTooLarge", QStringLiteral("localhost:65536"), false},
        HostSettingCase{"PortNotDigits", QStringLiteral("localhost:80a"), false},
        HostSettingCase{"EmptyPort", QStringLiteral("localhost:"), false},
        HostSettingCase{"Ipv6WithoutBrackets", QStringLiteral("::1"), false},
        HostSettingCase{"BracketsAroundName", QStringLiteral("[localhost]"), false},
        HostSettingCase{"EmptyLabel", QStringLiteral("quillmere..example"), false},
        HostSettingCase{"LabelStartsWithHyphen", QStringLiteral("-quillmere.example"), false},
        HostSettingCase{"NonAsciiLetter", QStringLiteral("کوئیلمیر.example"), false},
        HostSettingCase{"LineBreak", QStringLiteral("quillmere.example\r\nX: 1"), false},
        // Found by fuzzing: the address parser stopped at the NUL and saw "::1".
        HostSettingCase{"Ipv6WithNulAndMore", QString::fromLatin1("[::1\0junk]:80", 13), false},
        HostSettingCase{"Ipv6WithZone", QStringLiteral("[fe80::1%eth0]"), false}),
    [](const testing::TestParamInfo<HostSettingCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

} // namespace
