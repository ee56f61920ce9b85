#include "service/Credentials.h"
#include "platform/DataProtection.h"
#include "platform/InOutError.h"
#include "platform/KeyStore.h"
#include "support/NonRegularFiles.h"
#include "support/SmallDisk.h"
#include "support/TemporaryFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class CredentialFiles : public testing::Test
{
protected:
    TemporaryFolder folder;
    ScopedWorkingDirectory inFolder{folder.path()};
    ScopedEnvironment config{"XDG_CONFIG_HOME", folder.file(QStringLiteral("config"))};
};

struct LineCase
{
    const char *name;
    QByteArray content;
    QString lastLine;
    friend void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }
};

class LastLine : public CredentialFiles, public testing::WithParamInterface<LineCase>
{};

TEST_P(LastLine, ReadsTheFileToItsEndAndReturnsTheLastLine)
{
    writeBytes(folder.file(QStringLiteral("lines.txt")), GetParam().content);
    EXPECT_EQ(LoadLastTextLine(QStringLiteral("lines.txt")), GetParam().lastLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastLine,
    testing::Values(LineCase{"EmptyFile", "", QString()},
                    LineCase{"OnlyLineEnd", "\r\n", QString()},
                    LineCase{"OneLine", "09120000000\r\n", QStringLiteral("09120000000")},
                    LineCase{"ThreeLines", "one\r\ntwo\r\nthree\r\n", QStringLiteral("three")},
                    LineCase{"LineFeedOnly", "one\ntwo\n", QStringLiteral("two")},
                    LineCase{"LastLineWithoutEnd", "one\r\ntwo", QStringLiteral("two")},
                    LineCase{"EndsWithEmptyLine", "one\r\n\r\n", QString()},
                    LineCase{"LoneCarriageReturnDropped", "ab\rcd\r\n", QStringLiteral("abcd")},
                    LineCase{"CarriageReturnAtEnd", "one\r\ntwo\r", QStringLiteral("two")},
                    LineCase{"Utf8Text", "\xD8\xB1\xD9\x85\xD8\xB2\r\n", QStringLiteral("رمز")},
                    LineCase{"LongLine", QByteArray(100000, 'x') + "\r\n",
                             QString(100000, QLatin1Char('x'))}),
    [](const testing::TestParamInfo<LineCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST_F(CredentialFiles, SavedLineIsTheTextFollowedByCarriageReturnAndLineFeed)
{
    SaveTextLine(QLatin1String(MobileNumberFileName), QStringLiteral("09123456789"));
    EXPECT_EQ(readBytes(folder.file(QStringLiteral("ceflibu.dll"))), QByteArray("09123456789\r\n"));
    EXPECT_EQ(LoadLastTextLine(QLatin1String(MobileNumberFileName)), QStringLiteral("09123456789"));
}

TEST_F(CredentialFiles, SavingReplacesTheWholeFile)
{
    writeBytes(folder.file(QStringLiteral("ceflibu.dll")), "old one\r\nold two\r\nold three\r\n");
    SaveTextLine(QStringLiteral("ceflibu.dll"), QString());
    EXPECT_EQ(readBytes(folder.file(QStringLiteral("ceflibu.dll"))), QByteArray("\r\n"));
    EXPECT_EQ(LoadLastTextLine(QStringLiteral("ceflibu.dll")), QString());
}

TEST_F(CredentialFiles, MissingFileIsAnErrorWithTheFileNotFoundMessage)
{
    try {
        LoadLastTextLine(QStringLiteral("ceflibu.dll"));
        FAIL() << "no error";
    } catch (const InOutError &error) {
        EXPECT_EQ(error.errorCode(), ENOENT);
        EXPECT_EQ(error.message(), QStringLiteral("The specified file was not found"));
    }
}

TEST_F(CredentialFiles, PathThroughAPlainFileIsAnInvalidFileName)
{
    writeBytes(folder.file(QStringLiteral("plain")), "x");
    try {
        SaveTextLine(QStringLiteral("plain/ceflibu.dll"), QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const InOutError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid file name - %s"));
    }
}

struct NotAFileCase
{
    NonRegularFile kind;
    bool writing;
    friend void PrintTo(const NotAFileCase &c, std::ostream *os)
    {
        *os << NonRegularFileName(c.kind) << (c.writing ? " save" : " load");
    }
};

class NotAFile : public CredentialFiles, public testing::WithParamInterface<NotAFileCase>
{};

TEST_P(NotAFile, InPlaceOfACredentialFileIsRefusedAtOnceNamingTheFile)
{
    const QString path = folder.file(QStringLiteral("ceflibp.dll"));
    ASSERT_TRUE(MakeNonRegularFile(GetParam().kind, path));
    FifoWatchdog watchdog(path);
    QElapsedTimer took;
    took.start();
    try {
        if (GetParam().writing)
            SaveTextLine(QStringLiteral("ceflibp.dll"), QStringLiteral("x"));
        else
            LoadLastTextLine(QStringLiteral("ceflibp.dll"));
        FAIL() << "no error";
    } catch (const InOutError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("File access denied - ceflibp.dll"));
    }
    EXPECT_LT(took.elapsed(), 3000) << "waited on the file";
    EXPECT_FALSE(QFileInfo(path).isFile());
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFile,
                         testing::Values(NotAFileCase{NonRegularFile::Folder, true},
                                         NotAFileCase{NonRegularFile::Folder, false},
                                         NotAFileCase{NonRegularFile::Fifo, true},
                                         NotAFileCase{NonRegularFile::Fifo, false},
                                         NotAFileCase{NonRegularFile::Socket, true},
                                         NotAFileCase{NonRegularFile::Socket, false},
                                         NotAFileCase{NonRegularFile::Device, true},
                                         NotAFileCase{NonRegularFile::Device, false}),
                         [](const testing::TestParamInfo<NotAFileCase> &caseInfo) {
                             return std::string(NonRegularFileName(caseInfo.param.kind)) +
                                    (caseInfo.param.writing ? "Save" : "Load");
                         });

TEST_F(CredentialFiles, LinkToARegularFileIsFollowed)
{
    writeBytes(folder.file(QStringLiteral("elsewhere")), "09120000000\r\n");
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("elsewhere")),
                            folder.file(QStringLiteral("ceflibu.dll"))));
    EXPECT_EQ(LoadLastTextLine(QStringLiteral("ceflibu.dll")), QStringLiteral("09120000000"));
}

TEST_F(CredentialFiles, SavedFileIsForItsOwnerAloneEvenWhenItWasWiderBefore)
{
    for (const mode_t before : {mode_t(0644), mode_t(0666), mode_t(0600), mode_t(0400)}) {
        const QString path = folder.file(QStringLiteral("ceflibp.dll"));
        QFile::remove(path);
        writeBytes(path, "old\r\n");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), before), 0);
        SaveTextLine(QStringLiteral("ceflibp.dll"), QStringLiteral("new"));
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << std::oct << before;
        EXPECT_EQ(readBytes(path), QByteArray("new\r\n"));
    }
}

TEST_F(CredentialFiles, SavingThroughALinkReplacesTheFileAtItsEndAndKeepsTheLinks)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("real")));
    const struct
    {
        const char *name;
        // Links made in the folder, each "<link>=<what it names>", the first one at the file.
        QStringList links;
        QString end;
    } cases[] = {
        {"a relative link",
         {QStringLiteral("ceflibu.dll=real/mobile")},
         QStringLiteral("real/mobile")},
        {"a link to a link",
         {QStringLiteral("ceflibu.dll=second"), QStringLiteral("second=real/mobile")},
         QStringLiteral("real/mobile")},
        {"a link to a file yet to be made",
         {QStringLiteral("ceflibu.dll=real/new")},
         QStringLiteral("real/new")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &name : {QStringLiteral("ceflibu.dll"), QStringLiteral("second"),
                                    QStringLiteral("real/mobile"), QStringLiteral("real/new")})
            QFile::remove(folder.file(name));
        writeBytes(folder.file(QStringLiteral("real/mobile")), "old\r\n");
        for (const QString &link : c.links) {
            const QStringList parts = link.split(QLatin1Char('='));
            ASSERT_EQ(::symlink(QFile::encodeName(parts.at(1)).constData(),
                                QFile::encodeName(folder.file(parts.at(0))).constData()),
                      0);
        }

        SaveTextLine(QStringLiteral("ceflibu.dll"), QStringLiteral("09120000000"));

        for (const QString &link : c.links)
            EXPECT_TRUE(QFileInfo(folder.file(link.section(QLatin1Char('='), 0, 0))).isSymLink());
        EXPECT_EQ(readBytes(folder.file(c.end)), QByteArray("09120000000\r\n"));
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(folder.file(c.end)).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        const QStringList left =
            QDir(folder.file(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left.size(), c.end.endsWith(QLatin1String("new")) ? 2 : 1)
            << left.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(CredentialFiles, FailedReadChangesNothingOnDisk)
{
    EXPECT_THROW(LoadLastTextLine(QStringLiteral("ceflibp.dll")), InOutError);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("ceflibp.dll"))));
}

// A full disk: the file being saved is replaced by a whole new one or left as it was.

// The names in a folder, but that of another writer's file.
std::string entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("taker"));
    return names.join(QLatin1Char(' ')).toStdString();
}

QByteArray passwordLine(const QString &password)
{
    return ProtectPassword(password).toLatin1() + "\r\n";
}

struct FullDiskCase
{
    const char *name;
    const char *file;
    // The file's content before the save; no file when it gives nothing.
    std::function<QByteArray()> before;
    std::function<QString()> saved;
    // What the disk has free for the new line: less than it needs.
    qint64 room;
    // Another program fills whatever space comes free while the line is saved.
    bool anotherWriter;
    friend void PrintTo(const FullDiskCase &c, std::ostream *os) { *os << c.name; }
};

class FullDisk : public testing::TestWithParam<FullDiskCase>
{
protected:
    // The key lies on an ordinary disk; the credential files on the small one.
    TemporaryFolder elsewhere;
    ScopedEnvironment config{"XDG_CONFIG_HOME", elsewhere.file(QStringLiteral("config"))};
    SmallDisk disk;
    ScopedWorkingDirectory onDisk{disk.path()};
};

TEST_P(FullDisk, LeavesTheOldFileByteForByteAndNamesTheFileAndTheCause)
{
    const FullDiskCase &c = GetParam();
    if (c.anotherWriter && !disk.mounted())
        GTEST_SKIP() << "another writer needs a disk of its own, and this test may not mount one";
    const QString fileName = QLatin1String(c.file);
    const QString line = c.saved();
    const QByteArray before = c.before();
    if (!before.isEmpty())
        writeBytes(disk.file(fileName), before);
    if (disk.mounted())
        disk.fill(c.room);
    std::optional<SpaceTaker> taker;
    if (c.anotherWriter)
        taker.emplace(disk);
    const std::string entriesBefore = entriesOf(disk.path());

    std::optional<InOutError> failure;
    {
        std::optional<FileSizeLimit> limit;
        if (!disk.mounted())
            limit.emplace(rlim_t(c.room));
        try {
            SaveTextLine(fileName, line);
        } catch (const InOutError &error) {
            failure = error;
        }
    }
    taker.reset();

    ASSERT_TRUE(failure) << "the line was saved on a full disk";
    const QString cause = disk.mounted() ? QStringLiteral("The disk is full")
                                         : QStringLiteral("The file is too large");
    EXPECT_EQ(failure->message().toStdString(),
              (cause + QStringLiteral(" - ") + fileName).toStdString());
    EXPECT_EQ(readBytes(disk.file(fileName)).toStdString(),
              before.isEmpty() ? std::string("<missing>") : before.toStdString());
    EXPECT_EQ(entriesOf(disk.path()), entriesBefore) << "a new file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Saves, FullDisk,
    testing::Values(
        FullDiskCase{"FirstSave", "ceflibu.dll", [] { return QByteArray(); },
                     [] { return QStringLiteral("09120000000"); }, 0, false},
        FullDiskCase{"Rewrite", "ceflibu.dll", [] { return QByteArray("09121111111\r\n"); },
                     [] { return QStringLiteral("09122222222"); }, 0, false},
        // A 3,500-character password makes a line of more than one page: written in place,
        // the old line's page would take the new line's beginning.
        FullDiskCase{"LongerRewrite", "ceflibp.dll",
                     [] { return passwordLine(QStringLiteral("old password")); },
                     [] { return ProtectPassword(QString(3500, QLatin1Char('p'))); }, 0, false},
        // The new line runs out of room halfway.
        FullDiskCase{"LongerRewriteWithSomeRoom", "ceflibp.dll",
                     [] { return passwordLine(QStringLiteral("old password")); },
                     [] { return ProtectPassword(QString(3500, QLatin1Char('p'))); }, 4096, false},
        FullDiskCase{"AnotherWriterTakesTheSpace", "ceflibp.dll",
                     [] { return passwordLine(QString(3000, QLatin1Char('o'))); },
                     [] { return ProtectPassword(QStringLiteral("new")); }, 0, true}),
    [](const testing::TestParamInfo<FullDiskCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST_F(FullDisk, RoomEnoughSavesTheWholeLine)
{
    // The counterpart of the cases above: the same disk with room saves, and leaves only the
    // file.
    const QString line = ProtectPassword(QString(3500, QLatin1Char('p')));
    writeBytes(disk.file(QStringLiteral("ceflibp.dll")), passwordLine(QStringLiteral("old")));
    if (disk.mounted())
        disk.fill(3 * 4096);
    const std::string entriesBefore = entriesOf(disk.path());
    {
        std::optional<FileSizeLimit> limit;
        if (!disk.mounted())
            limit.emplace(rlim_t(3 * 4096));
        SaveTextLine(QStringLiteral("ceflibp.dll"), line);
    }
    EXPECT_EQ(readBytes(disk.file(QStringLiteral("ceflibp.dll"))), line.toLatin1() + "\r\n");
    EXPECT_EQ(entriesOf(disk.path()), entriesBefore);
}

// Protection.

TEST_F(CredentialFiles, ProtectedPasswordIsOneBase64LineThatReadsBack)
{
    const QString passwords[] = {QStringLiteral("secret"), QStringLiteral("p&ss word=1"),
                                 QStringLiteral("رمز عبور"), QString(500, QLatin1Char('x'))};
    for (const QString &password : passwords) {
        const QString line = ProtectPassword(password);
        EXPECT_FALSE(line.contains(password));
        EXPECT_FALSE(line.contains(QLatin1Char('\n')));
        EXPECT_EQ(line.size() % 4, 0);
        EXPECT_TRUE(QByteArray::fromBase64Encoding(line.toLatin1(),
                                                   QByteArray::AbortOnBase64DecodingErrors));
        SaveTextLine(QLatin1String(PasswordFileName), line);
        EXPECT_EQ(UnprotectPassword(LoadLastTextLine(QLatin1String(PasswordFileName))), password);
    }
}

TEST_F(CredentialFiles, SamePasswordProtectsToDifferentLines)
{
    EXPECT_NE(ProtectPassword(QStringLiteral("secret")), ProtectPassword(QStringLiteral("secret")));
}

TEST_F(CredentialFiles, EmptyPasswordIsAnEmptyLineAndNeverTouchesTheProtection)
{
    EXPECT_EQ(ProtectPassword(QString()), QString());
    EXPECT_EQ(UnprotectPassword(QString()), QString());
    EXPECT_FALSE(QFileInfo::exists(UserProtectionKeyPath()));
}

TEST_F(CredentialFiles, KeyIsCreatedOnFirstUseForTheOwnerAlone)
{
    ProtectPassword(QStringLiteral("secret"));
    struct stat key;
    ASSERT_EQ(::stat(QFile::encodeName(UserProtectionKeyPath()).constData(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_EQ(key.st_size, 32);
    struct stat keyFolder;
    ASSERT_EQ(
        ::stat(QFile::encodeName(QFileInfo(UserProtectionKeyPath()).absolutePath()).constData(),
               &keyFolder),
        0);
    EXPECT_EQ(keyFolder.st_mode & 0777, 0700u);
}

// A sealed line that does not open is no password: neither filled in nor sent as one.
TEST_F(CredentialFiles, LineSealedUnderAnotherKeyGivesNoPassword)
{
    const QString line = ProtectPassword(QStringLiteral("secret"));
    ScopedEnvironment otherUser("XDG_CONFIG_HOME", folder.file(QStringLiteral("other-user")));
    ProtectPassword(QStringLiteral("the other user's own key"));
    EXPECT_EQ(UnprotectPassword(line), QString());
}

TEST_F(CredentialFiles, SealedLineWithoutAnyKeyGivesNoPasswordAndMakesNoKey)
{
    const QString line = ProtectPassword(QStringLiteral("secret"));
    ASSERT_TRUE(QFile::remove(UserProtectionKeyPath()));
    EXPECT_EQ(UnprotectPassword(line), QString());
    EXPECT_FALSE(QFileInfo::exists(UserProtectionKeyPath()));
}

TEST_F(CredentialFiles, PlainLinesStoredEarlierComeBackUnchanged)
{
    ProtectPassword(QStringLiteral("make a key"));
    // Base64 of 40 bytes is too short to be sealed; without padding it is not our form.
    const QString fortyBytes = QString::fromLatin1(QByteArray(40, 'k').toBase64());
    const QString unpadded = QString::fromLatin1(QByteArray(44, 'k').toBase64()).remove('=');
    const QString plainLines[] = {QStringLiteral("secret"),
                                  QStringLiteral("p@ss w0rd!"),
                                  QStringLiteral("QUJDRA=="),
                                  QStringLiteral("رمز"),
                                  QStringLiteral("abcd"),
                                  fortyBytes,
                                  unpadded};
    for (const QString &line : plainLines)
        EXPECT_EQ(UnprotectPassword(line), line) << line.toStdString();
}

TEST_F(CredentialFiles, DamagedSealedLineGivesNoPassword)
{
    QByteArray sealed =
        QByteArray::fromBase64(ProtectPassword(QStringLiteral("secret")).toLatin1());
    sealed[sealed.size() - 1] = char(sealed.at(sealed.size() - 1) ^ 1);
    EXPECT_EQ(UnprotectPassword(QString::fromLatin1(sealed.toBase64())), QString());
}

// The key file.

QByteArray keyBytes()
{
    return readBytes(UserProtectionKeyPath());
}

QStringList keptAside()
{
    const QFileInfo key(UserProtectionKeyPath());
    return QDir(key.absolutePath())
        .entryList({key.fileName() + QStringLiteral(".unusable-*")}, QDir::Files | QDir::System);
}

struct DamagedKeyCase
{
    const char *name;
    QByteArray content;
    friend void PrintTo(const DamagedKeyCase &c, std::ostream *os) { *os << c.name; }
};

class DamagedKey : public CredentialFiles, public testing::WithParamInterface<DamagedKeyCase>
{};

TEST_P(DamagedKey, IsKeptAsideAndReplacedSoThatPasswordsAreRememberedAgain)
{
    const QString sealedEarlier = ProtectPassword(QStringLiteral("earlier"));
    writeBytes(UserProtectionKeyPath(), GetParam().content);

    EXPECT_EQ(UnprotectPassword(sealedEarlier), QString());
    EXPECT_TRUE(keptAside().isEmpty()) << "reading alone changes nothing";

    testing::internal::CaptureStderr();
    const QString line = ProtectPassword(QStringLiteral("typed again"));
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(UnprotectPassword(line), QStringLiteral("typed again"));
    EXPECT_EQ(keyBytes().size(), 32);
    const QStringList aside = keptAside();
    ASSERT_EQ(aside.size(), 1);
    const QString asidePath =
        QFileInfo(UserProtectionKeyPath()).absolutePath() + QLatin1Char('/') + aside.first();
    EXPECT_EQ(readBytes(asidePath), GetParam().content);
    EXPECT_NE(errors.find(UserProtectionKeyPath().toStdString()), std::string::npos) << errors;
    EXPECT_NE(errors.find(asidePath.toStdString()), std::string::npos) << errors;

    // A second damaged key the same second is kept too, not written over the first.
    writeBytes(UserProtectionKeyPath(), "again");
    testing::internal::CaptureStderr();
    ProtectPassword(QStringLiteral("once more"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(keptAside().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Contents, DamagedKey,
                         testing::Values(DamagedKeyCase{"Empty", QByteArray()},
                                         DamagedKeyCase{"TooShort", QByteArray(31, 'k')},
                                         DamagedKeyCase{"TooLong", QByteArray(33, 'k')},
                                         DamagedKeyCase{"Text", "not a key at all\n"}),
                         [](const testing::TestParamInfo<DamagedKeyCase> &caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

class NotAKeyFile : public CredentialFiles, public testing::WithParamInterface<NonRegularFile>
{};

TEST_P(NotAKeyFile, InPlaceOfTheKeyIsRefusedAtOnceNamingTheFile)
{
    const QString line = ProtectPassword(QStringLiteral("secret"));
    const QString keyPath = UserProtectionKeyPath();
    ASSERT_TRUE(QFile::remove(keyPath));
    ASSERT_TRUE(MakeNonRegularFile(GetParam(), keyPath));
    if (QFileInfo(keyPath).isSymLink())
        GTEST_SKIP() << "making a device node needs root; a link in the key's place is no key "
                        "and is replaced like one";
    FifoWatchdog watchdog(keyPath);
    const QString refusal = QStringLiteral("File access denied - ") + keyPath;

    QElapsedTimer took;
    took.start();
    for (const auto &use : {std::function<void()>([&] { UnprotectPassword(line); }),
                            std::function<void()>([] { ProtectPassword(QStringLiteral("x")); })}) {
        try {
            use();
            ADD_FAILURE() << "no error";
        } catch (const ProtectionError &error) {
            EXPECT_EQ(error.message(), refusal);
        }
    }
    EXPECT_LT(took.elapsed(), 3000) << "waited on the key";
    EXPECT_TRUE(keptAside().isEmpty());
    EXPECT_FALSE(QFileInfo(keyPath).isFile());
}

TEST_F(CredentialFiles, KeyFolderOnAPathThroughAFileNamesThatFile)
{
    const QString sealedEarlier = ProtectPassword(QStringLiteral("earlier"));
    const QString file = folder.file(QStringLiteral("a-file"));
    writeBytes(file, "not a folder");
    const struct
    {
        QString configHome;
    } cases[] = {{file}, {file + QStringLiteral("/below")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.configHome.toStdString());
        ScopedEnvironment configHere("XDG_CONFIG_HOME", c.configHome);
        try {
            ProtectPassword(QStringLiteral("secret"));
            ADD_FAILURE() << "no error";
        } catch (const ProtectionError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Cannot create the folder ") + c.configHome +
                                           QStringLiteral("/quillmere for the key file: ") + file +
                                           QStringLiteral(" is a file, not a folder"));
        }
        // There is no key there: a sealed line is no password, and nothing is reported.
        EXPECT_EQ(UnprotectPassword(sealedEarlier), QString());
        EXPECT_EQ(readBytes(file), QByteArray("not a folder"));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAKeyFile,
                         testing::Values(NonRegularFile::Folder, NonRegularFile::Fifo,
                                         NonRegularFile::Socket, NonRegularFile::Device),
                         [](const testing::TestParamInfo<NonRegularFile> &caseInfo) {
                             return std::string(NonRegularFileName(caseInfo.param));
                         });

} // namespace
