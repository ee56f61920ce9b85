// The version check's and the login check's replies, and the containment test behind both.

#include "FuzzInput.h"

#include "service/ServiceReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = FuzzLines(FuzzBytes(data, size), 2);
    const QString reply = QString::fromUtf8(parts.first());

    const LoginOutcome outcome = ClassifyLoginReply(reply);
    // The first of "1", "3", "0", "5", "6" that the reply contains decides.
    const struct
    {
        const char *digit;
        LoginOutcome outcome;
    } order[] = {{"1", LoginOutcome::SignedIn},
                 {"3", LoginOutcome::SignedInElsewhere},
                 {"0", LoginOutcome::ContractEnded},
                 {"5", LoginOutcome::WrongCredentials},
                 {"6", LoginOutcome::VersionExpired}};
    LoginOutcome expected = LoginOutcome::None;
    for (const auto &step : order) {
        if (reply.contains(QLatin1String(step.digit))) {
            expected = step.outcome;
            break;
        }
    }
    FUZZ_CHECK(outcome == expected);
    LoginOutcomeMessage(outcome);
    CredentialFileEffectOf(outcome);

    if (IsVersionConfirmed(reply))
        FUZZ_CHECK(!reply.isEmpty());
    if (parts.size() > 1)
        ContainsText(reply, QString::fromUtf8(parts.at(1)));
    FUZZ_CHECK(ContainsText(reply, QString()));
    return 0;
}
