// Reply bodies and their Content-Type: the first line is the header's value, the rest the body.

#include "FuzzInput.h"

#include "platform/ReplyDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = FuzzLines(FuzzBytes(data, size), 2);
    const QByteArray contentType = parts.first();
    const QByteArray body = parts.size() > 1 ? parts.at(1) : QByteArray();

    const QString text = DecodeReplyBody(body, contentType);
    const QByteArray charset = ReplyCharset(body, contentType);
    // One character per byte when no character set applies.
    if (charset.isEmpty())
        FUZZ_CHECK(text == QString::fromLatin1(body));
    return 0;
}
