#pragma once

#include <QString>

#include <memory>

class QApplication;
class QWebEngineProfile;

// The process-wide browser runtime. The same executable is the engine's main process and
// each of its sub-processes; StartMainProcess tells which one this process is.
class TCefApplication
{
public:
    TCefApplication(int &argc, char **argv);
    ~TCefApplication();
    TCefApplication(const TCefApplication &) = delete;
    TCefApplication &operator=(const TCefApplication &) = delete;

    // True only in the main process, once the program's settings and the engine's files have
    // passed their checks and the engine has been set up. In a sub-process it runs that
    // sub-process to its end and returns false; ExitCode() then gives its result.
    bool StartMainProcess();
    // Whether a command line is that of one of the engine's sub-processes (a --type switch).
    static bool IsSubProcessCommandLine(int argc, char **argv);
    int ExitCode() const { return m_exitCode; }

    // Browsers can be created once the global context is ready. It becomes ready after the
    // main loop has started, not during StartMainProcess.
    bool GlobalContextInitialized() const { return m_contextReady; }

    // The ratio of the display's DPI to 96, unless a forced factor is set.
    float DeviceScaleFactor() const
    {
        return ForcedDeviceScaleFactor != 0 ? ForcedDeviceScaleFactor : m_deviceScaleFactor;
    }
    void UpdateDeviceScaleFactor();

    // Settings, read by StartMainProcess.
    bool CheckCEFFiles = true;
    bool ShowMessageDlg = true;
    // A device scale factor that overrides the screen's; 0: none.
    float ForcedDeviceScaleFactor = 0.0f;
    // The executable the engine starts for its sub-processes; empty: this executable.
    QString BrowserSubprocessPath;

    // Settings the program sets as designed that nothing reads: Qt WebEngine renders any view
    // off-screen without a switch, follows the screen's DPI by itself, and runs its
    // user-interface thread on the main thread whatever this says.
    bool WindowlessRenderingEnabled = false;
    bool EnableHighDPISupport = false;
    bool MultiThreadedMessageLoop = true;

    // Every browser shares one off-the-record profile: cookies, storage and cache in memory.
    QWebEngineProfile *Profile() const { return m_profile; }

private:
    bool isSubProcess() const;
    int runSubProcess();
    bool checkSettings();
    bool checkEngineFiles();
    void prepareEngineEnvironment();
    void initializeGlobalContext();

    int &m_argc;
    char **m_argv;
    int m_exitCode = 0;
    bool m_contextReady = false;
    float m_deviceScaleFactor = 1.0f;
    std::unique_ptr<QApplication> m_ownApplication;
    QWebEngineProfile *m_profile = nullptr;
};

extern TCefApplication *GlobalCEFApp;

// Creates the runtime object, makes it GlobalCEFApp and sets the settings the program needs.
void CreateBrowserRuntime(int &argc, char **argv);

// Shuts the runtime down and frees it. Every window with a browser must be gone first.
void DestroyBrowserRuntime();
