#pragma once

#include <QByteArray>
#include <QString>

// Turns a reply body into text by the first character set that applies:
//  1. HTML media types: a charset declared in the body's meta elements;
//  2. XML media types outside text/: the byte-order mark or the XML declaration, else UTF-8;
//  3. the charset parameter of the Content-Type header;
//  4. other text/ types: ISO-8859-1 (us-ascii for text/xml and text/xml-external-parsed-entity);
//  5. otherwise, or when the named character set is unknown: one character per byte.
QString DecodeReplyBody(const QByteArray &body, const QByteArray &contentType);

// The character set that DecodeReplyBody uses; empty for one character per byte.
QByteArray ReplyCharset(const QByteArray &body, const QByteArray &contentType);
