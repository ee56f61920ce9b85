#include "runtime/RuntimeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include <dlfcn.h>
#include <elf.h>

namespace {

const char *const SupportedBuildsLine =
    "The supported engine builds are listed in the program's README, under \"Browser runtime\".";

QString folderFromEnvironment(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : QDir::cleanPath(value);
}

QStringList resourceFileNames()
{
    QStringList names{QStringLiteral("qtwebengine_resources.pak"),
                      QStringLiteral("qtwebengine_resources_100p.pak"),
                      QStringLiteral("qtwebengine_resources_200p.pak"),
                      QStringLiteral("qtwebengine_devtools_resources.pak")};
#ifdef QUILLMERE_ENGINE_NEEDS_ICUDTL
    // Engines built with their own ICU copy read its data from this file.
    names.append(QStringLiteral("icudtl.dat"));
#endif
    return names;
}

int expectedElfClass()
{
    return sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
}

int expectedElfMachine()
{
#if defined(__x86_64__)
    return EM_X86_64;
#elif defined(__i386__)
    return EM_386;
#elif defined(__aarch64__)
    return EM_AARCH64;
#elif defined(__arm__)
    return EM_ARM;
#elif defined(__riscv)
    return EM_RISCV;
#else
    return -1;
#endif
}

bool sameFamily(int machineA, int machineB)
{
    const auto family = [](int machine) {
        switch (machine) {
        case EM_386:
        case EM_X86_64:
            return 1;
        case EM_ARM:
        case EM_AARCH64:
            return 2;
        default:
            return machine + 100;
        }
    };
    return family(machineA) == family(machineB);
}

} // namespace

EngineFileLocations CurrentEngineFileLocations()
{
    return {folderFromEnvironment("QTWEBENGINE_RESOURCES_PATH",
                                  QLibraryInfo::path(QLibraryInfo::DataPath) +
                                      QStringLiteral("/resources")),
            folderFromEnvironment("QTWEBENGINE_LOCALES_PATH",
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                                      QStringLiteral("/qtwebengine_locales"))};
}

const QStringList &EngineLocales()
{
    static const QStringList locales =
        QStringLiteral("am,ar,bg,bn,ca,cs,da,de,el,en-GB,en-US,es,es-419,et,fa,fi,fil,fr,gu,he,hi,"
                       "hr,hu,id,it,ja,"
                       "kn,ko,lt,lv,ml,mr,ms,nb,nl,pl,pt-BR,pt-PT,ro,ru,sk,sl,sr,sv,sw,ta,te,th,tr,"
                       "uk,vi,zh-CN,"
                       "zh-TW")
            .split(QLatin1Char(','));
    return locales;
}

QStringList RequiredEngineFiles(const EngineFileLocations &locations)
{
    QStringList files;
    for (const QString &name : resourceFileNames())
        files.append(locations.resourcesFolder + QLatin1Char('/') + name);
    for (const QString &locale : EngineLocales())
        files.append(locations.localesFolder + QLatin1Char('/') + locale + QStringLiteral(".pak"));
    return files;
}

QStringList MissingEngineFiles(const EngineFileLocations &locations)
{
    QStringList missing;
    for (const QString &file : RequiredEngineFiles(locations)) {
        if (!QFileInfo(file).isFile())
            missing.append(file);
    }
    return missing;
}

QString MissingFilesMessage(const QStringList &missingFiles)
{
    return QStringLiteral("CEF binaries missing !\n\nThe missing files are :\n") +
           missingFiles.join(QLatin1Char('\n'));
}

std::optional<QString> EngineVersionProblem(const QString &libraryName, const QString &expected,
                                            const QString &found)
{
    if (found == expected)
        return std::nullopt;
    QString message =
        QStringLiteral("Unsupported CEF version !\n\n") + QLatin1String(SupportedBuildsLine);
    if (!found.isEmpty()) {
        message += QStringLiteral("\n\nExpected ") + libraryName + QStringLiteral(" version : ") +
                   expected + QStringLiteral("\nFound ") + libraryName +
                   QStringLiteral(" version : ") + found;
    }
    return message;
}

LibraryMachine CheckLibraryMachine(const QString &libraryPath)
{
    QFile file(libraryPath);
    if (!file.open(QIODevice::ReadOnly))
        return LibraryMachine::Unreadable;
    const QByteArray header = file.read(20);
    if (header.size() < 20 || !header.startsWith(ELFMAG))
        return LibraryMachine::Unreadable;
    const int elfClass = static_cast<unsigned char>(header.at(EI_CLASS));
    const bool littleEndian = static_cast<unsigned char>(header.at(EI_DATA)) == ELFDATA2LSB;
    const auto lo = static_cast<unsigned char>(header.at(18));
    const auto hi = static_cast<unsigned char>(header.at(19));
    const int machine = littleEndian ? (lo | hi << 8) : (hi | lo << 8);

    if (machine == expectedElfMachine() && elfClass == expectedElfClass())
        return LibraryMachine::Matches;
    if (sameFamily(machine, expectedElfMachine()) && elfClass != expectedElfClass())
        return LibraryMachine::OtherWordSize;
    return LibraryMachine::OtherMachine;
}

std::optional<QString> LibraryMachineProblem(LibraryMachine machine)
{
    const int bits = sizeof(void *) * 8;
    switch (machine) {
    case LibraryMachine::Matches:
        return std::nullopt;
    case LibraryMachine::OtherWordSize:
        return QStringLiteral("Wrong CEF binaries !\n\nUse the %1 bit CEF binaries with %1 bits "
                              "applications only.")
            .arg(bits);
    case LibraryMachine::OtherMachine:
    case LibraryMachine::Unreadable:
        break;
    }
    return QStringLiteral("Unknown CEF binaries !\n\n") + QLatin1String(SupportedBuildsLine);
}

QString LoadedEngineLibraryPath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&qWebEngineVersion), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
}

QString LoadedEngineVersion()
{
    return QString::fromLatin1(qWebEngineVersion());
}

QString BuiltEngineVersion()
{
    return QStringLiteral(QTWEBENGINECORE_VERSION_STR);
}

std::optional<QString> CheckEngineRuntime(const EngineFileLocations &locations)
{
    const QStringList missing = MissingEngineFiles(locations);
    if (!missing.isEmpty())
        return MissingFilesMessage(missing);
    const QString library = LoadedEngineLibraryPath();
    if (auto problem = EngineVersionProblem(QFileInfo(library).fileName(), BuiltEngineVersion(),
                                            LoadedEngineVersion()))
        return problem;
    return LibraryMachineProblem(CheckLibraryMachine(library));
}
