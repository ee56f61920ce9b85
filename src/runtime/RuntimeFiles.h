#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The checks made before the browser engine starts in the main process, with the texts of
// the error box that reports a failure.

struct EngineFileLocations
{
    QString resourcesFolder; // the .pak resource files (and icudtl.dat where the engine needs it)
    QString localesFolder;   // one .pak per locale
};

// Where the engine itself looks: QTWEBENGINE_RESOURCES_PATH and QTWEBENGINE_LOCALES_PATH when
// set, else the folders of the Qt installation.
EngineFileLocations CurrentEngineFileLocations();

// Every file the engine needs, as full paths.
QStringList RequiredEngineFiles(const EngineFileLocations &locations);
QStringList MissingEngineFiles(const EngineFileLocations &locations);

// The locales the engine ships a resource file for.
const QStringList &EngineLocales();

QString MissingFilesMessage(const QStringList &missingFiles);

// Empty when `found` is the version the program was built with.
std::optional<QString> EngineVersionProblem(const QString &libraryName, const QString &expected,
                                            const QString &found);

enum class LibraryMachine
{
    Matches,       // built for this program's processor and word size
    OtherWordSize, // the same processor family with the other word size (32 against 64 bits)
    OtherMachine,  // another processor
    Unreadable,    // not an ELF file that can be read
};

// Reads the ELF header of a library file.
LibraryMachine CheckLibraryMachine(const QString &libraryPath);
std::optional<QString> LibraryMachineProblem(LibraryMachine machine);

// The engine library this process has actually loaded, and its version.
QString LoadedEngineLibraryPath();
QString LoadedEngineVersion();
QString BuiltEngineVersion();

// Runs every check; the text of the first failure's box, or nothing when all pass.
std::optional<QString> CheckEngineRuntime(const EngineFileLocations &locations);
