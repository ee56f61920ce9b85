#include "service/ServiceReplies.h"

#include <gtest/gtest.h>

namespace {

struct ContainmentCase
{
    QString text;
    QString part;
    bool contains;
    friend void PrintTo(const ContainmentCase &c, std::ostream *os)
    {
        *os << c.text.toStdString() << " / " << c.part.toStdString();
    }
};

class Containment : public testing::TestWithParam<ContainmentCase>
{};

TEST_P(Containment, IgnoresLetterCaseAndMatchesAnywhere)
{
    EXPECT_EQ(ContainsText(GetParam().text, GetParam().part), GetParam().contains)
        << GetParam().text.toStdString() << " / " << GetParam().part.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Containment,
    testing::Values(ContainmentCase{QStringLiteral("token"), QStringLiteral("ok"), true},
                    ContainmentCase{QStringLiteral("TOKEN"), QStringLiteral("ok"), true},
                    ContainmentCase{QStringLiteral("o k"), QStringLiteral("ok"), false},
                    ContainmentCase{QStringLiteral("abc"), QString(), true},
                    ContainmentCase{QString(), QStringLiteral("1"), false},
                    ContainmentCase{QStringLiteral("<p>x1y</p>"), QStringLiteral("1"), true},
                    // Persian digits are other characters than the ASCII digits.
                    ContainmentCase{QStringLiteral("۱"), QStringLiteral("1"), false},
                    ContainmentCase{QStringLiteral("straße"), QStringLiteral("SS"), true}));

struct VersionCase
{
    QString reply;
    bool confirmed;
    friend void PrintTo(const VersionCase &c, std::ostream *os) { *os << c.reply.toStdString(); }
};

class VersionReply : public testing::TestWithParam<VersionCase>
{};

TEST_P(VersionReply, ConfirmsExactlyWhenTheReplyContainsOk)
{
    EXPECT_EQ(IsVersionConfirmed(GetParam().reply), GetParam().confirmed)
        << GetParam().reply.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionReply,
                         testing::Values(VersionCase{QStringLiteral("ok"), true},
                                         VersionCase{QStringLiteral("OK"), true},
                                         VersionCase{QStringLiteral("Ok."), true},
                                         VersionCase{QStringLiteral("not ok"), true},
                                         VersionCase{QStringLiteral("token"), true},
                                         VersionCase{QString(), false},
                                         VersionCase{QStringLiteral("0"), false},
                                         VersionCase{QStringLiteral("no"), false},
                                         VersionCase{QStringLiteral("o\nk"), false}));

struct LoginCase
{
    QString reply;
    LoginOutcome outcome;
    friend void PrintTo(const LoginCase &c, std::ostream *os) { *os << c.reply.toStdString(); }
};

class LoginReply : public testing::TestWithParam<LoginCase>
{};

TEST_P(LoginReply, FirstTextFoundInOrderDecides)
{
    EXPECT_EQ(ClassifyLoginReply(GetParam().reply), GetParam().outcome)
        << GetParam().reply.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginReply,
    testing::Values(LoginCase{QStringLiteral("1"), LoginOutcome::SignedIn},
                    LoginCase{QStringLiteral("10"), LoginOutcome::SignedIn},
                    LoginCase{QStringLiteral("31"), LoginOutcome::SignedIn},
                    LoginCase{QStringLiteral("<html><b>a1</b></html>"), LoginOutcome::SignedIn},
                    LoginCase{QStringLiteral("3"), LoginOutcome::SignedInElsewhere},
                    LoginCase{QStringLiteral("30"), LoginOutcome::SignedInElsewhere},
                    LoginCase{QStringLiteral("0"), LoginOutcome::ContractEnded},
                    LoginCase{QStringLiteral("05"), LoginOutcome::ContractEnded},
                    LoginCase{QStringLiteral("5"), LoginOutcome::WrongCredentials},
                    LoginCase{QStringLiteral("56"), LoginOutcome::WrongCredentials},
                    LoginCase{QStringLiteral("6"), LoginOutcome::VersionExpired},
                    LoginCase{QString(), LoginOutcome::None},
                    LoginCase{QStringLiteral("2"), LoginOutcome::None},
                    LoginCase{QStringLiteral("error"), LoginOutcome::None},
                    LoginCase{QStringLiteral("۱"), LoginOutcome::None}));

TEST(LoginOutcomes, MessagesAreTheServicesPersianTexts)
{
    EXPECT_EQ(LoginOutcomeMessage(LoginOutcome::SignedInElsewhere),
              QStringLiteral("شما از طریق دفتر دیگری وارد شده اید."));
    EXPECT_EQ(LoginOutcomeMessage(LoginOutcome::ContractEnded),
              QStringLiteral("قرارداد شما پایان یافته است"));
    EXPECT_EQ(LoginOutcomeMessage(LoginOutcome::WrongCredentials),
              QStringLiteral("نام کاربری و کلمه عبور اشتباه وارد شده است"));
    EXPECT_EQ(LoginOutcomeMessage(LoginOutcome::VersionExpired),
              QStringLiteral("نسخه اپلیکیشن شما منقضی شده است"));
    EXPECT_TRUE(LoginOutcomeMessage(LoginOutcome::SignedIn).isEmpty());
    EXPECT_TRUE(LoginOutcomeMessage(LoginOutcome::None).isEmpty());
    EXPECT_EQ(InvalidInputMessage(), QStringLiteral("موبایل و کلمه عبور به درستی وارد نشده است"));
}

TEST(LoginOutcomes, MessagesUseFarsiYehAndKehehOnly)
{
    for (const LoginOutcome outcome :
         {LoginOutcome::SignedInElsewhere, LoginOutcome::ContractEnded,
          LoginOutcome::WrongCredentials, LoginOutcome::VersionExpired}) {
        const QString message = LoginOutcomeMessage(outcome);
        EXPECT_FALSE(message.contains(QChar(0x064A))) << "Arabic yeh in " << message.toStdString();
        EXPECT_FALSE(message.contains(QChar(0x0643))) << "Arabic kaf in " << message.toStdString();
    }
}

TEST(LoginOutcomes, CredentialFilesAreWrittenEmptiedOrLeft)
{
    EXPECT_EQ(CredentialFileEffectOf(LoginOutcome::SignedIn), CredentialFileEffect::WriteEntered);
    EXPECT_EQ(CredentialFileEffectOf(LoginOutcome::SignedInElsewhere), CredentialFileEffect::Empty);
    EXPECT_EQ(CredentialFileEffectOf(LoginOutcome::WrongCredentials), CredentialFileEffect::Empty);
    EXPECT_EQ(CredentialFileEffectOf(LoginOutcome::ContractEnded), CredentialFileEffect::Unchanged);
    EXPECT_EQ(CredentialFileEffectOf(LoginOutcome::VersionExpired),
              CredentialFileEffect::Unchanged);
    EXPECT_EQ(CredentialFileEffectOf(LoginOutcome::None), CredentialFileEffect::Unchanged);
}

} // namespace
