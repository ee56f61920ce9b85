#include "runtime/CefApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineProfile>
#include <QWindow>

#include <cfenv>

TCefApplication *GlobalCEFApp = nullptr;

TCefApplication::TCefApplication(int &argc, char **argv) : m_argc(argc), m_argv(argv)
{
    // All floating-point exceptions stay masked on the main thread: the engine's code
    // relies on non-stop arithmetic.
    std::fenv_t environment;
    std::feholdexcept(&environment);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    UpdateDeviceScaleFactor();
}

TCefApplication::~TCefApplication()
{
    // Pages freed late go before the profile they belong to.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete m_profile;
    m_profile = nullptr;
    m_ownApplication.reset();
}

void TCefApplication::UpdateDeviceScaleFactor()
{
    if (!qGuiApp) {
        m_deviceScaleFactor = 1.0f;
        return;
    }
    QScreen *screen = nullptr;
    if (QWindow *active = QGuiApplication::focusWindow())
        screen = active->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const qreal dpi = screen->logicalDotsPerInchX() * screen->devicePixelRatio();
    m_deviceScaleFactor = dpi > 0 ? float(dpi / 96.0) : 1.0f;
}

void CreateBrowserRuntime(int &argc, char **argv)
{
    GlobalCEFApp = new TCefApplication(argc, argv);
    GlobalCEFApp->WindowlessRenderingEnabled = true;
    GlobalCEFApp->EnableHighDPISupport = true;
}

void DestroyBrowserRuntime()
{
    delete GlobalCEFApp;
    GlobalCEFApp = nullptr;
}
