// The names downloads are saved under: the server's, made safe, never over another file.

#include "runtime/Downloads.h"
#include "support/TemporaryFolder.h"

#include <QFile>

#include <gtest/gtest.h>

using runtime_detail::PartialDownloadName;
using runtime_detail::SafeDownloadName;
using runtime_detail::UnusedDownloadName;

namespace {

TEST(DownloadNames, TheServersNameIsKeptSafeInsideTheFolder)
{
    const QString longPersian = QString(200, QChar(0x0645)) + QStringLiteral(".pdf");
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("قرارداد اجاره.pdf"), QStringLiteral("قرارداد اجاره.pdf")},
        {QStringLiteral("../../.bashrc"), QStringLiteral("bashrc")},
        {QStringLiteral("..\\..\\Windows\\evil.exe"), QStringLiteral("evil.exe")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral(".."), QStringLiteral("download")},
        {QString(), QStringLiteral("download")},
        {QStringLiteral("report\u202Evsc.exe"), QStringLiteral("reportvsc.exe")},
        {QStringLiteral("a\nb\tc.csv"), QStringLiteral("abc.csv")},
        {QStringLiteral("  trailing. . "), QStringLiteral("trailing")},
    };
    for (const auto &[suggested, safe] : cases)
        EXPECT_EQ(SafeDownloadName(suggested), safe) << suggested.toStdString();

    const QString fitted = SafeDownloadName(longPersian);
    EXPECT_LE(fitted.toUtf8().size(), 255);
    EXPECT_TRUE(fitted.endsWith(QStringLiteral(".pdf")));
    EXPECT_TRUE(fitted.startsWith(QChar(0x0645)));
}

TEST(DownloadNames, ANameInUseOrBeingDownloadedGetsTheNextNumber)
{
    TemporaryFolder folder;
    const auto touch = [&folder](const QString &name) {
        QFile file(folder.file(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(UnusedDownloadName(folder.path(), QStringLiteral("گزارش.csv")),
              QStringLiteral("گزارش.csv"));
    touch(QStringLiteral("گزارش.csv"));
    EXPECT_EQ(UnusedDownloadName(folder.path(), QStringLiteral("گزارش.csv")),
              QStringLiteral("گزارش (1).csv"));
    touch(PartialDownloadName(QStringLiteral("گزارش (1).csv")));
    EXPECT_EQ(UnusedDownloadName(folder.path(), QStringLiteral("گزارش.csv")),
              QStringLiteral("گزارش (2).csv"));
    EXPECT_EQ(UnusedDownloadName(folder.path(), QStringLiteral("README")),
              QStringLiteral("README"));
    touch(QStringLiteral("README"));
    EXPECT_EQ(UnusedDownloadName(folder.path(), QStringLiteral("README")),
              QStringLiteral("README (1)"));
}

} // namespace
