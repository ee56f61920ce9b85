#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The fuzzer's bytes, and ways to cut them into the several inputs a target needs.
inline QByteArray FuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The bytes cut at each line feed, at most `parts` pieces (the last keeps the rest).
inline QList<QByteArray> FuzzLines(const QByteArray &bytes, int parts)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (lines.size() < parts - 1) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            break;
        lines.append(bytes.mid(start, end - start));
        start = end + 1;
    }
    lines.append(bytes.mid(start));
    return lines;
}

// A broken expectation is a finding, like a crash.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            std::abort();                                                                          \
    } while (false)
