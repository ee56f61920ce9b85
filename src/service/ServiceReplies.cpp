#include "service/ServiceReplies.h"

#include <QLocale>

bool ContainsText(const QString &text, const QString &part)
{
    const QLocale locale = QLocale::system();
    return locale.toUpper(text).contains(locale.toUpper(part));
}

bool IsVersionConfirmed(const QString &versionReply)
{
    return ContainsText(versionReply, QStringLiteral("ok"));
}

LoginOutcome ClassifyLoginReply(const QString &loginReply)
{
    struct Rule
    {
        const char *text;
        LoginOutcome outcome;
    };
    static constexpr Rule rules[] = {
        {"1", LoginOutcome::SignedIn},       {"3", LoginOutcome::SignedInElsewhere},
        {"0", LoginOutcome::ContractEnded},  {"5", LoginOutcome::WrongCredentials},
        {"6", LoginOutcome::VersionExpired},
    };
    for (const Rule &rule : rules) {
        if (ContainsText(loginReply, QLatin1String(rule.text)))
            return rule.outcome;
    }
    return LoginOutcome::None;
}

QString LoginOutcomeMessage(LoginOutcome outcome)
{
    switch (outcome) {
    case LoginOutcome::SignedInElsewhere:
        return QStringLiteral("شما از طریق دفتر دیگری وارد شده اید.");
    case LoginOutcome::ContractEnded:
        return QStringLiteral("قرارداد شما پایان یافته است");
    case LoginOutcome::WrongCredentials:
        return QStringLiteral("نام کاربری و کلمه عبور اشتباه وارد شده است");
    case LoginOutcome::VersionExpired:
        return QStringLiteral("نسخه اپلیکیشن شما منقضی شده است");
    case LoginOutcome::SignedIn:
    case LoginOutcome::None:
        break;
    }
    return {};
}

CredentialFileEffect CredentialFileEffectOf(LoginOutcome outcome)
{
    switch (outcome) {
    case LoginOutcome::SignedIn:
        return CredentialFileEffect::WriteEntered;
    case LoginOutcome::SignedInElsewhere:
    case LoginOutcome::WrongCredentials:
        return CredentialFileEffect::Empty;
    default:
        return CredentialFileEffect::Unchanged;
    }
}

QString InvalidInputMessage()
{
    return QStringLiteral("موبایل و کلمه عبور به درستی وارد نشده است");
}
