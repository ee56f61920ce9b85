#include "platform/MessageBoxes.h"
#include "runtime/RuntimeFiles.h"
#include "support/TemporaryFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <elf.h>

namespace {

// An ELF header that is enough for the machine check: class, byte order, machine.
QByteArray elfHeader(int elfClass, int machine)
{
    QByteArray header(64, '\0');
    header.replace(0, 4, ELFMAG);
    header[EI_CLASS] = char(elfClass);
    header[EI_DATA] = char(ELFDATA2LSB);
    header[EI_VERSION] = char(EV_CURRENT);
    header[18] = char(machine & 0xFF);
    header[19] = char(machine >> 8);
    return header;
}

QString writeFixture(const TemporaryFolder &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(folder.file(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

TEST(EngineLibraryMachine, TellsThisProcessorFromOtherWordSizesAndOtherProcessors)
{
    TemporaryFolder folder;
    EXPECT_EQ(CheckLibraryMachine(
                  writeFixture(folder, QStringLiteral("x64"), elfHeader(ELFCLASS64, EM_X86_64))),
              LibraryMachine::Matches);
    EXPECT_EQ(CheckLibraryMachine(
                  writeFixture(folder, QStringLiteral("x86"), elfHeader(ELFCLASS32, EM_386))),
              LibraryMachine::OtherWordSize);
    EXPECT_EQ(CheckLibraryMachine(
                  writeFixture(folder, QStringLiteral("arm64"), elfHeader(ELFCLASS64, EM_AARCH64))),
              LibraryMachine::OtherMachine);
    EXPECT_EQ(CheckLibraryMachine(writeFixture(folder, QStringLiteral("text"), "not a library")),
              LibraryMachine::Unreadable);
    EXPECT_EQ(CheckLibraryMachine(folder.file(QStringLiteral("missing"))),
              LibraryMachine::Unreadable);
    // The library this process runs with passes.
    EXPECT_EQ(CheckLibraryMachine(LoadedEngineLibraryPath()), LibraryMachine::Matches);
}

TEST(EngineLibraryMachine, ProblemsAreReportedWithTheirTexts)
{
    EXPECT_FALSE(LibraryMachineProblem(LibraryMachine::Matches));
    EXPECT_EQ(
        *LibraryMachineProblem(LibraryMachine::OtherWordSize),
        QStringLiteral(
            "Wrong CEF binaries !\n\nUse the 64 bit CEF binaries with 64 bits applications only."));
    EXPECT_TRUE(LibraryMachineProblem(LibraryMachine::OtherMachine)
                    ->startsWith(QStringLiteral("Unknown CEF binaries !\n\n")));
}

TEST(EngineVersion, MismatchNamesTheExpectedAndTheFoundVersion)
{
    EXPECT_FALSE(EngineVersionProblem(QStringLiteral("libQt6WebEngineCore.so.6"),
                                      QStringLiteral("6.4.2"), QStringLiteral("6.4.2")));
    const QString message = *EngineVersionProblem(QStringLiteral("libQt6WebEngineCore.so.6"),
                                                  QStringLiteral("6.4.2"), QStringLiteral("6.5.0"));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Unsupported CEF version !\n\n")));
    EXPECT_TRUE(
        message.endsWith(QStringLiteral("\n\nExpected libQt6WebEngineCore.so.6 version : 6.4.2\n"
                                        "Found libQt6WebEngineCore.so.6 version : 6.5.0")));
    EXPECT_EQ(LoadedEngineVersion(), BuiltEngineVersion());
}

TEST(EngineFilesCheck, ListsEveryMissingFileOneALine)
{
    TemporaryFolder folder;
    const EngineFileLocations locations{folder.file(QStringLiteral("resources")),
                                        folder.file(QStringLiteral("locales"))};
    QDir().mkpath(locations.resourcesFolder);
    QDir().mkpath(locations.localesFolder);
    for (const QString &file : RequiredEngineFiles(locations)) {
        if (!file.endsWith(QStringLiteral("/fa.pak")) &&
            !file.endsWith(QStringLiteral("/qtwebengine_resources.pak")))
            writeFixture(folder, QDir(folder.path()).relativeFilePath(file), "pak");
    }
    const QStringList missing = MissingEngineFiles(locations);
    EXPECT_EQ(missing,
              (QStringList{locations.resourcesFolder + QStringLiteral("/qtwebengine_resources.pak"),
                           locations.localesFolder + QStringLiteral("/fa.pak")}));
    EXPECT_EQ(MissingFilesMessage(missing),
              QStringLiteral("CEF binaries missing !\n\nThe missing files are :\n") +
                  missing.join(QLatin1Char('\n')));
    EXPECT_EQ(EngineLocales().size(), 53);
    // The engine installed on this machine passes.
    EXPECT_TRUE(MissingEngineFiles(CurrentEngineFileLocations()).isEmpty());
}

TEST(ErrorReport, AddsAFullStopAfterAnyCharacterBeyondIt)
{
    const struct
    {
        QString message;
        QString reported;
    } cases[] = {
        {QStringLiteral("HTTP/1.1 404 Not Found"), QStringLiteral("HTTP/1.1 404 Not Found.")},
        {QStringLiteral("Host not found."), QStringLiteral("Host not found.")},
        {QStringLiteral("error 5"), QStringLiteral("error 5.")},
        {QStringLiteral("ends in a space "), QStringLiteral("ends in a space ")},
        {QStringLiteral("ends with a comma,"), QStringLiteral("ends with a comma,")},
        {QStringLiteral("ends with a slash/"), QStringLiteral("ends with a slash/.")},
        {QStringLiteral("پیام"), QStringLiteral("پیام.")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WithReportFullStop(c.message), c.reported) << c.message.toStdString();
}

} // namespace
