// How a process of the program starts: as one of the engine's sub-processes, which runs the
// engine and makes no window, or as the main process, whose settings and engine files are
// checked and whose engine is set up before anything else happens. Thread: main.

#include "runtime/CefApplication.h"

#include "platform/MessageBoxes.h"
#include "platform/Settings.h"
#include "platform/StandardError.h"
#include "runtime/AccessibleWindows.h"
#include "runtime/AssistiveTechnology.h"
#include "runtime/BrowserPage.h"
#include "runtime/CertificateTrust.h"
#include "runtime/DesktopNotifications.h"
#include "runtime/EngineLanguage.h"
#include "runtime/EngineProxy.h"
#include "runtime/RenderingPath.h"
#include "runtime/RuntimeFiles.h"

#include <QApplication>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// The engine's entry for its sub-processes, exported by libQt6WebEngineCore. It ties this
// program to the engine version it was built with, which the version check guards.
namespace QtWebEngineCore {
int processMain(int argc, const char **argv);
}

namespace {

QString ownExecutablePath()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return QString::fromLocal8Bit(path, length);
}

} // namespace

bool TCefApplication::IsSubProcessCommandLine(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--type=", 7) == 0)
            return true;
    }
    return false;
}

bool TCefApplication::isSubProcess() const
{
    return IsSubProcessCommandLine(m_argc, m_argv);
}

int TCefApplication::runSubProcess()
{
    // The engine rewrites argv to set process titles; the application object gets a copy so
    // that its view of the command line stays intact.
    std::vector<std::string> copies(m_argv, m_argv + m_argc);
    std::vector<char *> copyPointers;
    for (std::string &copy : copies)
        copyPointers.push_back(copy.data());
    copyPointers.push_back(nullptr);
    int copyCount = m_argc;
    QCoreApplication application(copyCount, copyPointers.data());
    return QtWebEngineCore::processMain(m_argc, const_cast<const char **>(m_argv));
}

bool TCefApplication::StartMainProcess()
{
    if (isSubProcess()) {
        m_exitCode = runSubProcess();
        return false;
    }

    if (!QCoreApplication::instance())
        m_ownApplication = std::make_unique<QApplication>(m_argc, m_argv);
    // Before any window exists, so that assistive technology never meets one without it.
    InstallAccessibleWindows();
    EnableMessageBoxAutomationFromEnvironment();

    if (!checkSettings() || (CheckCEFFiles && !checkEngineFiles())) {
        m_exitCode = 1;
        return false;
    }
    prepareEngineEnvironment();
    UpdateDeviceScaleFactor();
    LoadExtraTrustedCertificates();
    QTimer::singleShot(0, [this] { initializeGlobalContext(); });
    return true;
}

bool TCefApplication::checkSettings()
{
    // Each value that cannot be used is named once; one that stops the program, in a box too,
    // before any window is made or any request is sent.
    bool usable = true;
    for (const SettingProblem &problem : CheckSettings()) {
        PrintNote(problem.message);
        if (problem.stopsProgram) {
            usable = false;
            ShowMessageBox(QStringLiteral("Error"), problem.message, QMessageBox::Critical, true);
        }
    }
    return usable;
}

bool TCefApplication::checkEngineFiles()
{
    const std::optional<QString> problem = CheckEngineRuntime(CurrentEngineFileLocations());
    if (!problem)
        return true;
    if (ShowMessageDlg)
        ShowMessageBox(QStringLiteral("Error"), *problem, QMessageBox::Critical, true);
    return false;
}

void TCefApplication::prepareEngineEnvironment()
{
    const QString subprocess =
        BrowserSubprocessPath.isEmpty() ? ownExecutablePath() : BrowserSubprocessPath;
    qputenv("QTWEBENGINEPROCESS_PATH", subprocess.toLocal8Bit());
    // The engine's sandbox cannot run as root; everyone else keeps it.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    SelectRenderingPath();
    SelectPageAccessibility();
    SelectEngineLanguage();
    SelectProxy();
}

void TCefApplication::initializeGlobalContext()
{
    if (m_contextReady)
        return;
    // Without a storage name the profile is off the record: nothing reaches the disk.
    m_profile = new QWebEngineProfile();
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    ApplyEngineLanguage(m_profile);
    QObject::connect(m_profile, &QWebEngineProfile::downloadRequested,
                     [](QWebEngineDownloadRequest *download) { HandleDownloadRequest(download); });
    runtime_detail::InstallDesktopNotifications(m_profile);
    m_contextReady = true;
}
