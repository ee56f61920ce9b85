#include "platform/ReplyDecoding.h"

#include <QList>
#include <QPair>
#include <QStringDecoder>

namespace {

struct MediaType
{
    QByteArray type; // lower case, without parameters
    QByteArray charset;
};

QByteArray unquoted(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.trimmed();
}

// The value of "charset=" inside a parameter list such as "text/html; charset=utf-8".
QByteArray charsetParameter(const QByteArray &parameters)
{
    for (const QByteArray &part : parameters.split(';')) {
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            continue;
        if (part.left(eq).trimmed().toLower() == "charset")
            return unquoted(part.mid(eq + 1));
    }
    return {};
}

MediaType parseContentType(const QByteArray &contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    MediaType media;
    media.type =
        contentType.left(semicolon < 0 ? contentType.size() : semicolon).trimmed().toLower();
    if (semicolon >= 0)
        media.charset = charsetParameter(contentType.mid(semicolon + 1));
    return media;
}

bool isHtmlType(const QByteArray &type)
{
    return type == "text/html" || type == "text/html-sandboxed" || type == "application/xhtml+xml";
}

bool isApplicationXmlType(const QByteArray &type)
{
    if (type.startsWith("text/"))
        return false;
    return type == "application/xml" || type == "application/xml-dtd" ||
           type == "application/xml-external-parsed-entity" || type.endsWith("+xml");
}

bool isTextXmlType(const QByteArray &type)
{
    return type == "text/xml" || type == "text/xml-external-parsed-entity";
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The attributes of one tag's text ("<meta a=b c='d' e>"), names in lower case.
QList<QPair<QByteArray, QByteArray>> tagAttributes(const QByteArray &tag)
{
    QList<QPair<QByteArray, QByteArray>> attributes;
    qsizetype i = tag.indexOf(' ');
    if (i < 0)
        return attributes;
    const qsizetype size = tag.size();
    while (i < size) {
        while (i < size && (isSpace(tag.at(i)) || tag.at(i) == '/'))
            ++i;
        if (i >= size || tag.at(i) == '>' || tag.at(i) == '?')
            break;
        const qsizetype nameStart = i;
        while (i < size && !isSpace(tag.at(i)) && tag.at(i) != '=' && tag.at(i) != '>')
            ++i;
        const QByteArray name = tag.mid(nameStart, i - nameStart).toLower();
        while (i < size && isSpace(tag.at(i)))
            ++i;
        QByteArray value;
        if (i < size && tag.at(i) == '=') {
            ++i;
            while (i < size && isSpace(tag.at(i)))
                ++i;
            if (i < size && (tag.at(i) == '"' || tag.at(i) == '\'')) {
                const char quote = tag.at(i);
                const qsizetype end = tag.indexOf(quote, i + 1);
                value = tag.mid(i + 1, (end < 0 ? size : end) - i - 1);
                i = end < 0 ? size : end + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < size && !isSpace(tag.at(i)) && tag.at(i) != '>')
                    ++i;
                value = tag.mid(valueStart, i - valueStart);
            }
        }
        attributes.append({name, value});
    }
    return attributes;
}

QByteArray attributeValue(const QByteArray &tag, const QByteArray &name)
{
    for (const auto &attribute : tagAttributes(tag)) {
        if (attribute.first == name)
            return attribute.second;
    }
    return {};
}

QByteArray metaCharset(const QByteArray &body)
{
    const QByteArray lower = body.toLower();
    qsizetype from = 0;
    while (true) {
        const qsizetype start = lower.indexOf("<meta", from);
        if (start < 0)
            return {};
        const qsizetype end = lower.indexOf('>', start);
        const QByteArray tag = body.mid(start, end < 0 ? -1 : end - start + 1);
        from = start + 5;

        const QByteArray charset = unquoted(attributeValue(tag, "charset"));
        if (!charset.isEmpty())
            return charset;
        if (unquoted(attributeValue(tag, "http-equiv")).toLower() == "content-type") {
            const QByteArray content = attributeValue(tag, "content");
            const QByteArray declared = charsetParameter(content);
            if (!declared.isEmpty())
                return declared;
        }
    }
}

QByteArray xmlCharset(const QByteArray &body)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        return "UTF-8";
    if (body.startsWith("\xFE\xFF"))
        return "UTF-16BE";
    if (body.startsWith("\xFF\xFE"))
        return "UTF-16LE";
    if (body.startsWith("<?xml")) {
        const qsizetype end = body.indexOf("?>");
        const QByteArray declaration = body.left(end < 0 ? body.size() : end);
        const QByteArray encoding = unquoted(attributeValue(declaration, "encoding"));
        if (!encoding.isEmpty())
            return encoding;
    }
    return "UTF-8";
}

QString bytesAsCharacters(const QByteArray &body)
{
    return QString::fromLatin1(body);
}

} // namespace

QByteArray ReplyCharset(const QByteArray &body, const QByteArray &contentType)
{
    const MediaType media = parseContentType(contentType);
    if (isHtmlType(media.type)) {
        const QByteArray declared = metaCharset(body);
        if (!declared.isEmpty())
            return declared;
    }
    if (isApplicationXmlType(media.type))
        return xmlCharset(body);
    if (!media.charset.isEmpty())
        return media.charset;
    if (media.type.startsWith("text/"))
        return isTextXmlType(media.type) ? "us-ascii" : "ISO-8859-1";
    return {};
}

QString DecodeReplyBody(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = ReplyCharset(body, contentType);
    if (charset.isEmpty())
        return bytesAsCharacters(body);
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return bytesAsCharacters(body);
    return decoder.decode(body);
}
