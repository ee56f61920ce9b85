// The windows' zoom file: what it reads, how a file that cannot be used is named once and
// leaves every window at 100 %, and the file written whole.

#include "support/TemporaryFolder.h"

#include "platform/ZoomSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <unistd.h>

namespace {

// What the program writes on standard error while `work` runs.
template <typename Work> QString standardErrorOf(Work work)
{
    std::fflush(stderr);
    std::FILE *capture = std::tmpfile();
    const int saved = ::dup(2);
    ::dup2(::fileno(capture), 2);
    work();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::rewind(capture);
    QByteArray text;
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, capture))
        text.append(buffer, qsizetype(n));
    std::fclose(capture);
    return QString::fromLocal8Bit(text);
}

class ZoomFile : public testing::Test
{
protected:
    ZoomFile() : configHome("XDG_CONFIG_HOME", folder.path()) { ZoomSettings::Forget(); }
    ~ZoomFile() override { ZoomSettings::Forget(); }

    void write(const QByteArray &bytes)
    {
        QDir().mkpath(folder.file(QStringLiteral("quillmere")));
        QFile file(ZoomSettings::FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    TemporaryFolder folder;
    ScopedEnvironment configHome;
};

struct FileCase
{
    const char *name;
    QByteArray text;
    int main;
    int document;
    // What standard error says of the file; empty when the file is used.
    QString note;
    friend void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }
};

class ZoomFileCases : public ZoomFile, public testing::WithParamInterface<FileCase>
{};

TEST_P(ZoomFileCases, IsReadOrNamedOnceAndTakenAsAbsent)
{
    const FileCase &c = GetParam();
    write(c.text);
    int main = 0;
    int document = 0;
    const QString said = standardErrorOf([&] {
        main = ZoomSettings::Instance().ZoomOf(QStringLiteral("main"));
        document = ZoomSettings::Instance().ZoomOf(QStringLiteral("document"));
    });
    EXPECT_EQ(main, c.main);
    EXPECT_EQ(document, c.document);
    if (c.note.isEmpty())
        EXPECT_TRUE(said.isEmpty()) << said.toStdString();
    else
        EXPECT_EQ(said, QStringLiteral("quillmere: the zoom file %1 cannot be used (%2); every "
                                       "window starts at 100 % until a zoom is chosen again.\n")
                            .arg(ZoomSettings::FilePath(), c.note));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ZoomFileCases,
    testing::Values(
        FileCase{"BothWindows", "document=90\nmain=125\n", 125, 90, {}},
        FileCase{"OneWindowCommentsAndBlankLines", "# zoom\n\n main = 250 \n", 250, 100, {}},
        FileCase{"Empty", "", 100, 100, {}},
        FileCase{"NotANumber", "main=big\ndocument=90\n", 100, 100,
                 QStringLiteral("line 1 is not \"<window>=<per cent from 25 to 500>\"")},
        FileCase{"BeyondTheSteps", "document=90\nmain=900\n", 100, 100,
                 QStringLiteral("line 2 is not \"<window>=<per cent from 25 to 500>\"")},
        FileCase{"NoEqualsSign", "main 125\n", 100, 100,
                 QStringLiteral("line 1 is not \"<window>=<per cent from 25 to 500>\"")},
        FileCase{"Binary", QByteArray("\x00\xff\xfe=1", 5), 100, 100,
                 QStringLiteral("line 1 is not \"<window>=<per cent from 25 to 500>\"")}),
    [](const testing::TestParamInfo<FileCase> &fileCase) {
        return std::string(fileCase.param.name);
    });

TEST_F(ZoomFile, ADamagedFileIsNamedOnlyOnceAndReplacedByTheNextZoomChosen)
{
    write("main=abc\n");
    const QString said = standardErrorOf([] {
        ZoomSettings::Instance().ZoomOf(QStringLiteral("main"));
        ZoomSettings::Instance().ZoomOf(QStringLiteral("document"));
        ZoomSettings::Instance().ZoomOf(QStringLiteral("main"));
    });
    EXPECT_EQ(said.count(QStringLiteral("quillmere: ")), 1) << said.toStdString();

    ZoomSettings::Instance().SetZoom(QStringLiteral("document"), 150);
    QFile file(ZoomSettings::FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("document=150\n"));
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
}

TEST_F(ZoomFile, AFolderInThePlaceOfTheFileIsNamedAndNothingElseIsLost)
{
    QDir().mkpath(ZoomSettings::FilePath());
    const QString said = standardErrorOf([] {
        EXPECT_EQ(ZoomSettings::Instance().ZoomOf(QStringLiteral("main")), 100);
        // Chosen all the same for this run; the folder stays.
        ZoomSettings::Instance().SetZoom(QStringLiteral("main"), 110);
        EXPECT_EQ(ZoomSettings::Instance().ZoomOf(QStringLiteral("main")), 110);
    });
    EXPECT_TRUE(said.contains(QStringLiteral("it is not a regular file"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("the zoom cannot be remembered: File access denied")))
        << said.toStdString();
    EXPECT_TRUE(QFileInfo(ZoomSettings::FilePath()).isDir());
}

TEST_F(ZoomFile, NoFileYetMakesItsFolderPrivate)
{
    ZoomSettings::Instance().SetZoom(QStringLiteral("main"), 67);
    EXPECT_EQ(QFileInfo(folder.file(QStringLiteral("quillmere"))).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    ZoomSettings::Forget();
    EXPECT_EQ(ZoomSettings::Instance().ZoomOf(QStringLiteral("main")), 67);
    // Back at 100 %, nothing is kept for the window.
    ZoomSettings::Instance().SetZoom(QStringLiteral("main"), 100);
    QFile file(ZoomSettings::FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray());
}

} // namespace
