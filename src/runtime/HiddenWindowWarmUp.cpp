#include "runtime/HiddenWindowWarmUp.h"

#include <QPixmap>
#include <QPointer>
#include <QQuickWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

constexpr int LookIntervalMs = 50;

// A hidden window is not laid out: a browser view made inside it keeps its first small size
// until the window is shown, and the show then pays for the layout, the view's resize and
// the setting up of its scene graph. Drawing the window into a picture lays it out at its
// own size; grabbing a frame from the view's Qt Quick widget (its focus proxy) then sets up
// that widget's scene graph and render target at the final size and draws the page once.
// Nothing of this reaches the screen.
void drawOnceOffScreen(QWidget *window, QWebEngineView *view)
{
    if (window->isVisible())
        return;
    window->grab();
    if (auto *sceneWidget = qobject_cast<QQuickWidget *>(view->focusProxy()))
        sceneWidget->grabFramebuffer();
}

void drawWhenLoaded(QWidget *window, QWebEngineView *view)
{
    QWebEnginePage *page = view->page();
    if (!page->isLoading() && !page->url().isEmpty()) {
        drawOnceOffScreen(window, view);
        return;
    }
    const QPointer<QWebEngineView> guardedView(view);
    QObject::connect(
        page, &QWebEnginePage::loadFinished, window,
        [window, guardedView] {
            if (guardedView)
                drawOnceOffScreen(window, guardedView);
        },
        Qt::SingleShotConnection);
}

} // namespace

void PrepareHiddenWindowForShowing(QWidget *window)
{
    // The window's browser is made by its show handler or, while the engine is still
    // starting, by that handler's retry a little later: look for it until it is there.
    auto *look = new QTimer(window);
    look->setInterval(LookIntervalMs);
    QObject::connect(look, &QTimer::timeout, window, [window, look] {
        if (window->isVisible()) {
            look->deleteLater();
            return;
        }
        auto *view = window->findChild<QWebEngineView *>();
        if (!view || !view->page())
            return;
        look->deleteLater();
        drawWhenLoaded(window, view);
    });
    look->start();
}
