#include "runtime/RenderingPath.h"

#include "platform/StandardError.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QStringList>

#include <optional>

namespace {

std::optional<RenderingPath> chosenPath;

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

RenderingChoice chooseByMachine(const GraphicsFacts &facts)
{
    if (!facts.openGL)
        return {RenderingPath::Software, QStringLiteral("no OpenGL context could be made")};
    if (IsRemoteDisplay(facts.x11Display))
        return {RenderingPath::Software,
                QStringLiteral("the display %1 is remote").arg(quoted(facts.x11Display))};
    if (IsSoftwareRenderer(facts.renderer))
        return {
            RenderingPath::Software,
            QStringLiteral("the OpenGL renderer %1 draws on the CPU").arg(quoted(facts.renderer))};
    return {RenderingPath::OpenGL,
            QStringLiteral("the OpenGL renderer %1 is hardware").arg(quoted(facts.renderer))};
}

void printChoice(const RenderingChoice &choice)
{
    PrintNote(
        QStringLiteral("rendering path %1: %2").arg(RenderingPathName(choice.path), choice.reason));
    if (choice.path == RenderingPath::Software)
        PrintNote(QStringLiteral("pages get no WebGL on this path; QUILLMERE_RENDERING=gl brings "
                                 "it back where the machine's OpenGL allows it"));
}

} // namespace

bool IsSoftwareRenderer(const QString &renderer)
{
    static const QStringList softwareRenderers = {
        QStringLiteral("llvmpipe"),
        QStringLiteral("softpipe"),
        QStringLiteral("swrast"),
        QStringLiteral("software rasterizer"),
        QStringLiteral("swiftshader"),
        QStringLiteral("basic render driver"), // Windows' software adapter
        QStringLiteral("gdi generic"),         // Windows' OpenGL 1.1 fallback
        QStringLiteral("apple software renderer"),
    };
    for (const QString &name : softwareRenderers) {
        if (renderer.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool IsRemoteDisplay(const QString &x11Display)
{
    // "[host]:display[.screen]": no host, or "unix", is a local socket; anything else is
    // reached over the network, as with ssh's X11 forwarding ("localhost:10.0").
    const qsizetype colon = x11Display.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QString host = x11Display.left(colon);
    return host != QLatin1String("unix") && !host.startsWith(QLatin1Char('/'));
}

RenderingChoice ChooseRenderingPath(RenderingSetting setting,
                                    const std::function<GraphicsFacts()> &probe)
{
    switch (setting) {
    case RenderingSetting::OpenGL:
        return {RenderingPath::OpenGL, QStringLiteral("set by QUILLMERE_RENDERING=gl")};
    case RenderingSetting::Software:
        return {RenderingPath::Software, QStringLiteral("set by QUILLMERE_RENDERING=software")};
    case RenderingSetting::ByMachine:
        break;
    }
    return chooseByMachine(probe());
}

GraphicsFacts ProbeGraphics()
{
    GraphicsFacts facts;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        facts.x11Display = qEnvironmentVariable("DISPLAY");

    // The engine has Qt make one context that all others share; asking it costs no new
    // context. Without it, a context of our own answers.
    QOpenGLContext ownContext;
    QOpenGLContext *context = QOpenGLContext::globalShareContext();
    if (!context || !context->isValid()) {
        if (!ownContext.create())
            return facts;
        context = &ownContext;
    }
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!context->makeCurrent(&surface))
        return facts;
    const auto *renderer =
        reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
    facts.openGL = renderer != nullptr;
    facts.renderer = QString::fromUtf8(renderer);
    context->doneCurrent();
    return facts;
}

void SelectRenderingPath()
{
    if (chosenPath)
        return;
    const RenderingChoice choice = ChooseRenderingPath(RenderingPathSetting(), ProbeGraphics);
    printChoice(choice);
    chosenPath = choice.path;
    // The engine reads the scene graph's API when its context starts and turns its GPU
    // process off for the software one.
    QQuickWindow::setGraphicsApi(choice.path == RenderingPath::Software
                                     ? QSGRendererInterface::Software
                                     : QSGRendererInterface::OpenGL);
}

RenderingPath CurrentRenderingPath()
{
    return chosenPath.value_or(RenderingPath::OpenGL);
}

QString RenderingPathName(RenderingPath path)
{
    return path == RenderingPath::Software ? QStringLiteral("software") : QStringLiteral("gl");
}
