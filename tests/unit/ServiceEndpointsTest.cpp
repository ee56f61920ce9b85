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

} // namespace
