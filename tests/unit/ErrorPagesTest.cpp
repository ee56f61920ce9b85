// The program's own pages for a page that could not be had: what each network error is, what
// the page says about it, and that the page carries nothing of the address that failed.

#include "runtime/ErrorPages.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The page's note under the error's name: whether it tries again (or reloads) by itself.
QString noteOf(const QString &page)
{
    const QRegularExpression note(QStringLiteral("<p id='note'>([^<]*)</p>"));
    return note.match(page).captured(1);
}

struct ErrorCase
{
    const char *name;
    int code;
    TLoadErrorKind kind;
    const char *errorName;
    friend void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }
};

class LoadErrors : public testing::TestWithParam<ErrorCase>
{};

TEST_P(LoadErrors, EachCodeHasItsKindItsNameAndOnlyInsecureOnesAreNeverRetried)
{
    const ErrorCase &c = GetParam();
    EXPECT_EQ(LoadErrorKindOf(c.code), c.kind);
    EXPECT_EQ(LoadErrorName(c.code).toStdString(), c.errorName);
    EXPECT_EQ(IsRetriedAutomatically(c.kind), c.kind != TLoadErrorKind::InsecureConnection);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadErrors,
    testing::Values(
        ErrorCase{"refused", -102, TLoadErrorKind::ServiceUnreachable, "ERR_CONNECTION_REFUSED"},
        ErrorCase{"timed_out", -118, TLoadErrorKind::ServiceUnreachable,
                  "ERR_CONNECTION_TIMED_OUT"},
        ErrorCase{"empty_response", -324, TLoadErrorKind::ServiceUnreachable, "ERR_EMPTY_RESPONSE"},
        ErrorCase{"name_not_resolved", -105, TLoadErrorKind::HostNotFound, "ERR_NAME_NOT_RESOLVED"},
        ErrorCase{"disconnected", -106, TLoadErrorKind::NoNetwork, "ERR_INTERNET_DISCONNECTED"},
        ErrorCase{"network_changed", -21, TLoadErrorKind::NoNetwork, "ERR_NETWORK_CHANGED"},
        // The secure-connection and certificate ranges, whatever the code's name.
        ErrorCase{"ssl_protocol", -107, TLoadErrorKind::InsecureConnection,
                  "ERR_SSL_PROTOCOL_ERROR"},
        ErrorCase{"unnamed_ssl", -150, TLoadErrorKind::InsecureConnection, "ERR_150"},
        ErrorCase{"unknown_authority", -202, TLoadErrorKind::InsecureConnection,
                  "ERR_CERT_AUTHORITY_INVALID"},
        ErrorCase{"unnamed_certificate", -299, TLoadErrorKind::InsecureConnection, "ERR_299"},
        // Inside the secure range but about the address itself.
        ErrorCase{"address_invalid", -108, TLoadErrorKind::Other, "ERR_ADDRESS_INVALID"},
        ErrorCase{"just_past_the_certificates", -300, TLoadErrorKind::Other, "ERR_300"},
        ErrorCase{"failed", -2, TLoadErrorKind::Other, "ERR_FAILED"}),
    [](const testing::TestParamInfo<ErrorCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(LoadErrorPage, IsPersianRightToLeftWithTheErrorsNameAndARetryButton)
{
    const QString page = LoadErrorPageHtml(-102, true);
    EXPECT_TRUE(page.contains(QStringLiteral("<html lang='fa' dir='rtl'>")));
    EXPECT_TRUE(page.contains(QStringLiteral("data-page='offline'")));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<code id='error-name'>ERR_CONNECTION_REFUSED</code>")));
    EXPECT_TRUE(page.contains(LoadErrorSentence(TLoadErrorKind::ServiceUnreachable)));
    // The button tells the program through the page's console, with the message it listens for.
    EXPECT_TRUE(page.contains(QStringLiteral("console.log('%1')").arg(ErrorPageRetryMessage)));
}

TEST(LoadErrorPage, SaysWhetherItTriesAgainByItself)
{
    const QString retried = noteOf(LoadErrorPageHtml(-102, true));
    EXPECT_FALSE(retried.isEmpty());
    EXPECT_NE(retried, noteOf(LoadErrorPageHtml(-102, false)));
    // The note follows what the caller says, not the kind of error.
    EXPECT_EQ(noteOf(LoadErrorPageHtml(-202, false)), noteOf(LoadErrorPageHtml(-102, false)));
    EXPECT_TRUE(LoadErrorPageHtml(-202, false)
                    .contains(LoadErrorSentence(TLoadErrorKind::InsecureConnection)));
}

TEST(LoadErrorPage, EachKindHasASentenceOfItsOwn)
{
    const TLoadErrorKind kinds[] = {TLoadErrorKind::NoNetwork, TLoadErrorKind::HostNotFound,
                                    TLoadErrorKind::ServiceUnreachable,
                                    TLoadErrorKind::InsecureConnection, TLoadErrorKind::Other};
    QStringList sentences;
    for (const TLoadErrorKind kind : kinds) {
        const QString sentence = LoadErrorSentence(kind);
        EXPECT_FALSE(sentence.isEmpty());
        EXPECT_FALSE(sentences.contains(sentence)) << sentence.toStdString();
        sentences.append(sentence);
    }
}

TEST(RendererGonePage, NamesHowTheRendererEndedAndWhetherItReloadsByItself)
{
    const struct
    {
        TCefTerminationStatus status;
        const char *name;
    } cases[] = {
        {TS_PROCESS_CRASHED, "PROCESS_CRASHED"},
        {TS_PROCESS_WAS_KILLED, "PROCESS_WAS_KILLED"},
        {TS_PROCESS_OOM, "PROCESS_OOM"},
        {TS_ABNORMAL_TERMINATION, "ABNORMAL_TERMINATION"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TerminationStatusName(c.status).toStdString(), c.name);
        const QString page = RendererGonePageHtml(c.status, true);
        EXPECT_TRUE(page.contains(QStringLiteral("data-page='renderer-gone'")));
        EXPECT_TRUE(page.contains(
            QStringLiteral("<code id='error-name'>%1</code>").arg(QLatin1String(c.name))));
    }
    EXPECT_NE(noteOf(RendererGonePageHtml(TS_PROCESS_CRASHED, true)),
              noteOf(RendererGonePageHtml(TS_PROCESS_CRASHED, false)));
    EXPECT_FALSE(noteOf(RendererGonePageHtml(TS_PROCESS_CRASHED, false)).isEmpty());
}

} // namespace
