// The program's settings: the table's parsers, the problems named at start, the typed values
// the rest of the program asks for, and the README's tables and --help made from the table.

#include "support/SettingsTables.h"
#include "support/TemporaryFolder.h"

#include "platform/Settings.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <ostream>

namespace {

QProcessEnvironment environmentWith(const QString &name, const QString &value)
{
    QProcessEnvironment environment;
    environment.insert(name, value);
    return environment;
}

struct ValueCase
{
    const char *name;
    const char *setting;
    QString value;
    // The whole line the program prints for the value; empty when the value is usable.
    QString message;
    friend void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }
};

class SettingValues : public testing::TestWithParam<ValueCase>
{};

TEST_P(SettingValues, AValueThatCannotBeUsedIsNamedInOneLineWithWhatHappensInstead)
{
    const ValueCase &c = GetParam();
    const QList<SettingProblem> problems =
        CheckSettings(environmentWith(QLatin1String(c.setting), c.value));
    if (c.message.isEmpty()) {
        EXPECT_TRUE(problems.isEmpty()) << problems.value(0).message.toStdString();
        return;
    }
    ASSERT_EQ(problems.size(), 1);
    EXPECT_STREQ(problems.first().name, c.setting);
    EXPECT_EQ(problems.first().message.toStdString(), c.message.toStdString());
    EXPECT_EQ(problems.first().stopsProgram,
              QLatin1String(c.setting) == QLatin1String("QUILLMERE_SERVICE_HOST"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingValues,
    testing::Values(
        ValueCase{"host_with_port", "QUILLMERE_SERVICE_HOST", "localhost:8443", {}},
        // The value may carry a password: the line does not repeat it.
        ValueCase{"host_with_user_information", "QUILLMERE_SERVICE_HOST",
                  "user:secret@127.0.0.1:1/appdelphi",
                  "QUILLMERE_SERVICE_HOST is not a host name or address with an optional port "
                  "(such as \"localhost:8443\") and nothing else; the program stops."},
        ValueCase{"rendering_gl_in_capitals", "QUILLMERE_RENDERING", " GL ", {}},
        ValueCase{"rendering_unknown", "QUILLMERE_RENDERING", "vulkan",
                  "QUILLMERE_RENDERING=\"vulkan\" names no rendering path (\"gl\" or "
                  "\"software\"); the path is chosen by this machine's graphics."},
        ValueCase{"accessibility_off", "QUILLMERE_ACCESSIBILITY", "off", {}},
        ValueCase{"accessibility_unknown", "QUILLMERE_ACCESSIBILITY", "yes",
                  "QUILLMERE_ACCESSIBILITY=\"yes\" names no mode (\"auto\", \"on\" or \"off\"); "
                  "it is taken as \"auto\"."},
        ValueCase{"language_with_script_and_region", "QUILLMERE_LANGUAGE", "az-Latn-AZ", {}},
        // A switch smuggled into the engine's flags is no tag.
        ValueCase{"language_with_a_switch", "QUILLMERE_LANGUAGE", "fa --no-sandbox",
                  "QUILLMERE_LANGUAGE=\"fa --no-sandbox\" is not a language tag (such as \"fa\" "
                  "or \"en-US\"); the engine speaks \"fa\"."},
        ValueCase{"keyring_wait", "QUILLMERE_KEYRING_WAIT_MS", "3000", {}},
        ValueCase{"keyring_wait_zero", "QUILLMERE_KEYRING_WAIT_MS", "0",
                  "QUILLMERE_KEYRING_WAIT_MS=\"0\" is not a number of milliseconds above 0; each "
                  "call waits at most 60000 ms."},
        ValueCase{"proxy_direct", "QUILLMERE_PROXY", "Direct", {}},
        ValueCase{"proxy_with_password", "QUILLMERE_PROXY", "http://office:secret@proxy:3128",
                  {}},
        // The value may carry a password: the line does not repeat it.
        ValueCase{"proxy_of_another_scheme", "QUILLMERE_PROXY", "ftp://office:secret@proxy:21",
                  "QUILLMERE_PROXY is neither \"direct\" nor a proxy address (such as "
                  "\"http://host:3128\"); the proxy is chosen as without the setting."},
        ValueCase{"close_delay_zero", "QUILLMERE_DIALOG_CLOSE_MS", "0", {}},
        ValueCase{"close_delay_words", "QUILLMERE_DIALOG_CLOSE_MS", "soon",
                  "QUILLMERE_DIALOG_CLOSE_MS=\"soon\" is not a number of milliseconds; boxes "
                  "close after 300 ms."},
        ValueCase{"answer_yes", "QUILLMERE_DIALOG_ANSWER", "yes", {}},
        ValueCase{"answer_other", "QUILLMERE_DIALOG_ANSWER", "Yes",
                  "QUILLMERE_DIALOG_ANSWER=\"Yes\" is neither \"yes\" nor \"no\"; questions are "
                  "answered \"no\"."},
        ValueCase{"free_text", "QUILLMERE_DIALOG_TEXT", "anything at all", {}}),
    [](const testing::TestParamInfo<ValueCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(SettingValues, AnAuthorityFileIsARegularFileThatHoldsACertificate)
{
    TemporaryFolder folder;
    QFile notPem(folder.file(QStringLiteral("not-a-certificate.pem")));
    ASSERT_TRUE(notPem.open(QIODevice::WriteOnly));
    notPem.write("just text\n");
    notPem.close();
    const struct
    {
        QString file;
        QString complaint;
    } cases[] = {
        {folder.file(QStringLiteral("missing.pem")), QStringLiteral("cannot be read (")},
        {notPem.fileName(), QStringLiteral("holds no PEM certificate;")},
        {folder.path(), QStringLiteral("is not a regular file;")},
    };
    for (const auto &c : cases) {
        const QList<SettingProblem> problems =
            CheckSettings(environmentWith(QStringLiteral("QUILLMERE_EXTRA_CA_FILE"), c.file));
        ASSERT_EQ(problems.size(), 1) << c.file.toStdString();
        EXPECT_TRUE(
            problems.first().message.startsWith(QStringLiteral("QUILLMERE_EXTRA_CA_FILE=\"") +
                                                c.file + QStringLiteral("\" ") + c.complaint))
            << problems.first().message.toStdString();
        EXPECT_TRUE(problems.first().message.endsWith(
            QStringLiteral("; no extra certificate authority is trusted.")));
        EXPECT_FALSE(problems.first().stopsProgram);

        const ScopedEnvironment set("QUILLMERE_EXTRA_CA_FILE", c.file);
        EXPECT_EQ(ExtraAuthorityFileSetting(), QString());
    }
}

TEST(SettingValues, EverySettingIsCheckedAndEachProblemNamedOnce)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QUILLMERE_RENDERING"), QStringLiteral("vulkan"));
    environment.insert(QStringLiteral("QUILLMERE_LANGUAGE"), QStringLiteral("fa_IR.UTF-8"));
    environment.insert(QStringLiteral("QUILLMERE_ACCESSIBILITY"), QStringLiteral("auto"));
    environment.insert(QStringLiteral("QUILLMERE_SERVICE_HOST"), QString()); // empty is unset
    environment.insert(QStringLiteral("QUILLMERE_NOT_A_SETTING"), QStringLiteral("x"));
    const QList<SettingProblem> problems = CheckSettings(environment);
    ASSERT_EQ(problems.size(), 2);
    // In the table's order.
    EXPECT_STREQ(problems[0].name, "QUILLMERE_RENDERING");
    EXPECT_STREQ(problems[1].name, "QUILLMERE_LANGUAGE");
}

// ---------------------------------------------------------------- typed values

TEST(SettingAccessors, GiveTheValueOrTheDefaultForAValueUnsetEmptyOrUnusable)
{
    {
        const ScopedUnsetEnvironment unset("QUILLMERE_RENDERING");
        EXPECT_EQ(RenderingPathSetting(), RenderingSetting::ByMachine);
    }
    {
        const ScopedEnvironment set("QUILLMERE_RENDERING", QStringLiteral(" Software "));
        EXPECT_EQ(RenderingPathSetting(), RenderingSetting::Software);
    }
    {
        const ScopedEnvironment set("QUILLMERE_RENDERING", QStringLiteral("opengl"));
        EXPECT_EQ(RenderingPathSetting(), RenderingSetting::ByMachine);
    }
    {
        const ScopedEnvironment set("QUILLMERE_ACCESSIBILITY", QStringLiteral(" ON "));
        EXPECT_EQ(PageAccessibilitySetting(), AccessibilityMode::On);
    }
    {
        const ScopedEnvironment set("QUILLMERE_ACCESSIBILITY", QStringLiteral("maybe"));
        EXPECT_EQ(PageAccessibilitySetting(), AccessibilityMode::Auto);
    }
    {
        const ScopedEnvironment set("QUILLMERE_LANGUAGE", QStringLiteral(" fa-IR "));
        EXPECT_EQ(EngineLanguageSetting(), QStringLiteral("fa-IR"));
    }
    {
        const ScopedEnvironment set("QUILLMERE_LANGUAGE", QStringLiteral("fa,en"));
        EXPECT_EQ(EngineLanguageSetting(), QStringLiteral("fa"));
    }
    {
        const ScopedEnvironment set("QUILLMERE_KEYRING_WAIT_MS", QStringLiteral("-5"));
        EXPECT_EQ(KeyringWaitSetting(), std::chrono::milliseconds(60000));
    }
    {
        const ScopedEnvironment set("QUILLMERE_KEYRING_WAIT_MS", QStringLiteral("2500"));
        EXPECT_EQ(KeyringWaitSetting(), std::chrono::milliseconds(2500));
    }
}

TEST(SettingAccessors, DialogAutomationOnlyWithItsLogAndWithItsAnswers)
{
    {
        const ScopedUnsetEnvironment unset("QUILLMERE_DIALOG_LOG");
        const ScopedEnvironment answer("QUILLMERE_DIALOG_ANSWER", QStringLiteral("yes"));
        EXPECT_FALSE(DialogAutomationSetting().has_value());
    }
    const ScopedEnvironment log("QUILLMERE_DIALOG_LOG", QStringLiteral("/tmp/dialogs.jsonl"));
    const ScopedEnvironment close("QUILLMERE_DIALOG_CLOSE_MS", QStringLiteral("never"));
    const ScopedEnvironment answer("QUILLMERE_DIALOG_ANSWER", QStringLiteral("yes"));
    const ScopedEnvironment files("QUILLMERE_DIALOG_FILES", QStringLiteral("/a.txt::/b.txt:"));
    const std::optional<DialogAutomationSettings> automation = DialogAutomationSetting();
    ASSERT_TRUE(automation.has_value());
    EXPECT_EQ(automation->logFile, QStringLiteral("/tmp/dialogs.jsonl"));
    EXPECT_EQ(automation->closeAfterMs, 300);
    EXPECT_TRUE(automation->answerYes);
    EXPECT_EQ(automation->files, (QStringList{QStringLiteral("/a.txt"), QStringLiteral("/b.txt")}));
}

// ---------------------------------------------------------------- the service host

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

// ---------------------------------------------------------------- the table in words

TEST(SettingsTable, NamesEachSettingOnceWithItsMeaningAndDefault)
{
    QSet<QString> names;
    for (const SettingDefinition &setting : SettingDefinitions()) {
        const QString name = QLatin1String(setting.name);
        EXPECT_TRUE(name.startsWith(QLatin1String("QUILLMERE_"))) << setting.name;
        EXPECT_FALSE(names.contains(name)) << setting.name;
        names.insert(name);
        EXPECT_FALSE(setting.meaning.isEmpty()) << setting.name;
        EXPECT_FALSE(setting.defaultValue.isEmpty()) << setting.name;
        // A setting whose values can be refused says what happens then.
        EXPECT_EQ(bool(setting.problemOf), !setting.instead.isEmpty()) << setting.name;
    }
}

TEST(SettingsTable, HelpListsEverySettingWithItsDefaultInTheTablesOrder)
{
    const QString help = SettingsHelpText();
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: quillmere [--help]\n")));
    qsizetype at = 0;
    for (const SettingDefinition &setting : SettingDefinitions()) {
        const qsizetype found = help.indexOf(QStringLiteral("\n  %1\n").arg(setting.name), at);
        ASSERT_GT(found, at) << setting.name;
        at = found;
    }
    for (const QString &line : help.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 79) << line.toStdString();
    EXPECT_FALSE(help.contains(QLatin1Char('`')));
    EXPECT_TRUE(help.contains(QStringLiteral("Default: 60000 (60 s)")));
}

TEST(SettingsTable, TheReadmeHoldsItsTables)
{
    QFile file(QStringLiteral(QUILLMERE_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(file.readAll());
    for (const char *section : {"program", "test automation"})
        ASSERT_TRUE(readme.contains(QStringLiteral("<!-- settings table: %1 -->").arg(section)))
            << section;
    EXPECT_EQ(readme.toStdString(), WithSettingsTables(readme).toStdString())
        << "scripts/settings-tables writes the README's tables anew";
}

} // namespace
