// How the program's one proxy is chosen and what each path makes of it: the client's own
// exchanges ask ProxyChoice::proxyFor, the engine gets ProxyChoice::engineSwitches.

#include "platform/Proxy.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

QProcessEnvironment environmentOf(const QList<QPair<QString, QString>> &variables)
{
    QProcessEnvironment environment;
    for (const auto &[name, value] : variables)
        environment.insert(name, value);
    return environment;
}

const SystemProxyProbe noDesktopProxy = [](const QUrl &) { return std::optional<ParsedProxy>(); };

QString proxyOf(const ProxyChoice &choice, const char *url)
{
    const std::optional<ProxyServer> proxy = choice.proxyFor(QUrl(QLatin1String(url)));
    return proxy ? proxy->address() : QStringLiteral("direct");
}

struct ChoiceCase
{
    const char *name;
    QList<QPair<QString, QString>> environment;
    // What each address goes through.
    QList<QPair<const char *, const char *>> routes;
    QStringList engineSwitches;
    friend void PrintTo(const ChoiceCase &c, std::ostream *os) { *os << c.name; }
};

class ProxyChoices : public testing::TestWithParam<ChoiceCase>
{};

TEST_P(ProxyChoices, BothPathsTakeTheSameProxyForEveryAddress)
{
    const ChoiceCase &c = GetParam();
    const ProxyChoice choice = ChooseProxy(environmentOf(c.environment),
                                           QStringLiteral("service.example"), noDesktopProxy);
    for (const auto &[url, through] : c.routes)
        EXPECT_EQ(proxyOf(choice, url), QLatin1String(through)) << url;
    EXPECT_EQ(choice.engineSwitches(), c.engineSwitches);
    EXPECT_FALSE(choice.description().isEmpty());
}

const QString P = QStringLiteral("http://proxy.office:3128");

INSTANTIATE_TEST_SUITE_P(
    Proxy, ProxyChoices,
    testing::Values(
        ChoiceCase{"nothing_set",
                   {},
                   {{"http://service.example/ver.php", "direct"}},
                   {QStringLiteral("--no-proxy-server")}},
        ChoiceCase{"lower_case_variables",
                   {{QStringLiteral("http_proxy"), P}, {QStringLiteral("https_proxy"), P}},
                   {{"http://service.example/ver.php", "http://proxy.office:3128"},
                    {"https://service.example/", "http://proxy.office:3128"},
                    {"https://127.0.0.1:8443/", "direct"},
                    {"http://localhost/", "direct"},
                    {"http://[::1]:8080/", "direct"}},
                   {QStringLiteral("--proxy-server=http://proxy.office:3128")}},
        ChoiceCase{"upper_case_variables_and_a_port_less_address",
                   {{QStringLiteral("HTTP_PROXY"), QStringLiteral("proxy.office")},
                    {QStringLiteral("HTTPS_PROXY"), QStringLiteral("socks5h://socks.office")}},
                   {{"http://service.example/", "http://proxy.office:80"},
                    {"https://service.example/", "socks5://socks.office:1080"}},
                   {QStringLiteral("--proxy-server=http=http://proxy.office:80;"
                                   "https=socks5://socks.office:1080")}},
        ChoiceCase{"lower_case_before_upper_case",
                   {{QStringLiteral("http_proxy"), P},
                    {QStringLiteral("HTTP_PROXY"), QStringLiteral("http://other:1")}},
                   {{"http://service.example/", "http://proxy.office:3128"},
                    {"https://service.example/", "direct"}},
                   {QStringLiteral("--proxy-server=http=http://proxy.office:3128")}},
        ChoiceCase{"all_proxy_for_what_has_no_proxy_of_its_own",
                   {{QStringLiteral("all_proxy"), P},
                    {QStringLiteral("https_proxy"), QStringLiteral("http://secure:8080")}},
                   {{"http://service.example/", "http://proxy.office:3128"},
                    {"https://service.example/", "http://secure:8080"}},
                   {QStringLiteral("--proxy-server=http=http://proxy.office:3128;"
                                   "https=http://secure:8080")}},
        ChoiceCase{"no_proxy_domains_hosts_and_networks",
                   {{QStringLiteral("http_proxy"), P},
                    {QStringLiteral("https_proxy"), P},
                    {QStringLiteral("no_proxy"),
                     QStringLiteral(" .intranet.example, files.example:8080,10.0.0.0/8")}},
                   {{"https://portal.intranet.example/", "direct"},
                    {"https://intranet.example/", "direct"},
                    {"https://notintranet.example/", "http://proxy.office:3128"},
                    {"http://files.example/", "direct"},
                    {"http://10.1.2.3/", "direct"},
                    {"http://11.1.2.3/", "http://proxy.office:3128"},
                    {"https://service.example/", "http://proxy.office:3128"}},
                   {QStringLiteral("--proxy-server=http://proxy.office:3128"),
                    QStringLiteral("--proxy-bypass-list=intranet.example;*.intranet.example;"
                                   "files.example;*.files.example;10.0.0.0/8")}},
        ChoiceCase{"no_proxy_star_is_direct_for_all",
                   {{QStringLiteral("http_proxy"), P}, {QStringLiteral("NO_PROXY"), "*"}},
                   {{"http://service.example/", "direct"}},
                   {QStringLiteral("--no-proxy-server")}},
        ChoiceCase{"setting_over_environment",
                   {{QStringLiteral("http_proxy"), QStringLiteral("http://env:1")},
                    {QStringLiteral("no_proxy"), QStringLiteral("service.example")},
                    {QStringLiteral("QUILLMERE_PROXY"), P}},
                   {{"http://service.example/", "http://proxy.office:3128"},
                    {"https://service.example/", "http://proxy.office:3128"},
                    {"https://127.0.0.1/", "direct"}},
                   {QStringLiteral("--proxy-server=http://proxy.office:3128")}},
        ChoiceCase{
            "setting_direct",
            {{QStringLiteral("http_proxy"), P}, {QStringLiteral("QUILLMERE_PROXY"), "direct"}},
            {{"http://service.example/", "direct"}},
            {QStringLiteral("--no-proxy-server")}},
        ChoiceCase{"malformed_setting_leaves_the_environment",
                   {{QStringLiteral("http_proxy"), P},
                    {QStringLiteral("QUILLMERE_PROXY"), QStringLiteral("ftp://x:21")}},
                   {{"http://service.example/", "http://proxy.office:3128"}},
                   {QStringLiteral("--proxy-server=http=http://proxy.office:3128")}}),
    [](const testing::TestParamInfo<ChoiceCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(ProxyChoice, CredentialsInAnAddressAreKeptApartAndNeverShown)
{
    const ProxyChoice choice = ChooseProxy(
        environmentOf({{QStringLiteral("http_proxy"),
                        QStringLiteral("http://office%40branch:p%3Ass%20w@proxy.office:3128")}}),
        QStringLiteral("service.example"), noDesktopProxy);
    ASSERT_TRUE(choice.credentials);
    EXPECT_EQ(choice.credentials->user, QStringLiteral("office@branch"));
    EXPECT_EQ(choice.credentials->password, QStringLiteral("p:ss w"));
    const QString everythingShown = choice.engineSwitches().join(QLatin1Char(' ')) +
                                    choice.description() + proxyOf(choice, "http://a.example/");
    EXPECT_FALSE(everythingShown.contains(QStringLiteral("p:ss"))) << everythingShown.toStdString();
    EXPECT_FALSE(everythingShown.contains(QStringLiteral("office@")))
        << everythingShown.toStdString();
}

TEST(ProxyChoice, VariablesThatNameNoProxyAreNamedWithoutTheirValue)
{
    const ProxyChoice choice = ChooseProxy(
        environmentOf({{QStringLiteral("https_proxy"), QStringLiteral("ftp://user:secret@x/")},
                       {QStringLiteral("http_proxy"), P}}),
        QStringLiteral("service.example"), noDesktopProxy);
    ASSERT_EQ(choice.problems.size(), 1);
    EXPECT_TRUE(choice.problems.first().startsWith(QStringLiteral("https_proxy is not a proxy")));
    EXPECT_FALSE(choice.problems.first().contains(QStringLiteral("secret")));
    EXPECT_EQ(proxyOf(choice, "https://service.example/"), QStringLiteral("direct"));
}

TEST(ProxyChoice, TheDesktopsSettingIsAskedOnlyWhenNothingElseNamesAProxy)
{
    QList<QUrl> asked;
    const SystemProxyProbe desktop = [&asked](const QUrl &url) {
        asked << url;
        ParsedProxy parsed;
        parsed.server = {QStringLiteral("http"), QStringLiteral("desktop.office"), 8080};
        return std::optional<ParsedProxy>(parsed);
    };
    const ProxyChoice fromDesktop =
        ChooseProxy(QProcessEnvironment(), QStringLiteral("service.example"), desktop);
    EXPECT_EQ(proxyOf(fromDesktop, "https://service.example/"),
              QStringLiteral("http://desktop.office:8080"));
    EXPECT_EQ(asked, (QList<QUrl>{QUrl(QStringLiteral("http://service.example/")),
                                  QUrl(QStringLiteral("https://service.example/"))}));

    asked.clear();
    const ProxyChoice fromEnvironment =
        ChooseProxy(environmentOf({{QStringLiteral("https_proxy"), P}}),
                    QStringLiteral("service.example"), desktop);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(proxyOf(fromEnvironment, "http://service.example/"), QStringLiteral("direct"));
}

} // namespace
