#include "platform/ReplyDecoding.h"

#include <gtest/gtest.h>

namespace {

struct CharsetCase
{
    const char *name;
    QByteArray contentType;
    QByteArray body;
    QByteArray charset; // empty: one character per byte
    friend void PrintTo(const CharsetCase &c, std::ostream *os) { *os << c.name; }
};

class CharsetChoice : public testing::TestWithParam<CharsetCase>
{};

TEST_P(CharsetChoice, FirstApplicableRuleDecides)
{
    EXPECT_EQ(ReplyCharset(GetParam().body, GetParam().contentType), GetParam().charset);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetChoice,
    testing::Values(
        CharsetCase{"HtmlMetaCharsetBeatsHeader", "text/html; charset=utf-8",
                    "<html><head><meta charset=\"windows-1256\"></head>", "windows-1256"},
        CharsetCase{"HtmlMetaHttpEquiv", "text/html",
                    "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=koi8-r'>",
                    "koi8-r"},
        CharsetCase{"HtmlUnquotedMeta", "text/html", "<meta charset=iso-8859-6>", "iso-8859-6"},
        CharsetCase{"XhtmlMeta", "application/xhtml+xml", "<meta charset='utf-8'/>", "utf-8"},
        CharsetCase{"HtmlWithoutMetaUsesHeader", "text/html; charset=windows-1256", "<p>x</p>",
                    "windows-1256"},
        CharsetCase{"HtmlWithoutAnyCharset", "text/html", "<p>x</p>", "ISO-8859-1"},
        CharsetCase{"XmlDeclaration", "application/xml; charset=utf-8",
                    "<?xml version=\"1.0\" encoding=\"windows-1256\"?><a/>", "windows-1256"},
        CharsetCase{"XmlByteOrderMark", "application/atom+xml", "\xFF\xFE<\0a\0", "UTF-16LE"},
        CharsetCase{"XmlDefaultsToUtf8", "application/xml; charset=koi8-r", "<a/>", "UTF-8"},
        CharsetCase{"HeaderCharsetForOtherTypes", "application/json; charset=\"koi8-r\"", "{}",
                    "koi8-r"},
        CharsetCase{"PlainTextDefault", "text/plain", "x", "ISO-8859-1"},
        CharsetCase{"TextXmlDefault", "text/xml", "<a/>", "us-ascii"},
        CharsetCase{"TextXmlIgnoresXmlDeclaration", "text/xml",
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", "us-ascii"},
        CharsetCase{"NonTextWithoutCharset", "application/octet-stream", "x", ""},
        CharsetCase{"NoContentType", "", "x", ""}),
    [](const testing::TestParamInfo<CharsetCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(ReplyDecoding, DecodesWithTheChosenCharset)
{
    // "سلام" in windows-1256 and in UTF-8.
    EXPECT_EQ(DecodeReplyBody("\xD3\xE1\xC7\xE3", "text/plain; charset=windows-1256"),
              QStringLiteral("سلام"));
    EXPECT_EQ(DecodeReplyBody("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", "text/plain; charset=utf-8"),
              QStringLiteral("سلام"));
}

TEST(ReplyDecoding, UnknownCharsetGivesOneCharacterPerByte)
{
    EXPECT_EQ(DecodeReplyBody("\xD8\xB3ok", "text/plain; charset=no-such-charset"),
              QString::fromLatin1("\xD8\xB3ok"));
}

} // namespace
