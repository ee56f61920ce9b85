#include "runtime/RenderingPath.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

std::optional<RenderingPath> chosenPath;

std::optional<RenderingPath> pathNamedBy(const QString &setting)
{
    const QString name = setting.trimmed().toLower();
    if (name == QLatin1String("gl"))
        return RenderingPath::OpenGL;
    if (name == QLatin1String("software"))
        return RenderingPath::Software;
    return std::nullopt;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

RenderingChoice chooseByMachine(const GraphicsFacts &facts)
{
    if (!facts.openGL)
        return {RenderingPath::Software, QStringLiteral("no OpenGL context could be made"), {}};
    if (IsRemoteDisplay(facts.x11Display))
        return {RenderingPath::Software,
                QStringLiteral("the display %1 is remote").arg(quoted(facts.x11Display)),
                {}};
    if (IsSoftwareRenderer(facts.renderer))
        return {
            RenderingPath::Software,
            QStringLiteral("the OpenGL renderer %1 draws on the CPU").arg(quoted(facts.renderer)),
            {}};
    return {RenderingPath::OpenGL,
            QStringLiteral("the OpenGL renderer %1 is hardware").arg(quoted(facts.renderer)),
            {}};
}

void printChoice(const RenderingChoice &choice)
{
    if (!choice.settingProblem.isEmpty())
        std::fprintf(stderr, "quillmere: %s\n", qPrintable(choice.settingProblem));
    std::fprintf(stderr, "quillmere: rendering path %s: %s\n",
                 qPrintable(RenderingPathName(choice.path)), qPrintable(choice.reason));
    if (choice.path == RenderingPath::Software) {
        std::fprintf(stderr,
                     "quillmere: pages get no WebGL on this path; %s=gl brings it back "
                     "where the machine's OpenGL allows it\n",
                     RenderingSettingName);
    }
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

RenderingChoice ChooseRenderingPath(const QString &setting,
                                    const std::function<GraphicsFacts()> &probe)
{
    const QString settingName = QLatin1String(RenderingSettingName);
    if (const std::optional<RenderingPath> named = pathNamedBy(setting)) {
        return {*named,
                QStringLiteral("set by %1=%2").arg(settingName, setting.trimmed().toLower()),
                {}};
    }
    RenderingChoice choice = chooseByMachine(probe());
    if (!setting.trimmed().isEmpty()) {
        choice.settingProblem =
            QStringLiteral("%1=%2 names no rendering path; use \"gl\" or \"software\". "
                           "Choosing by this machine's graphics instead.")
                .arg(settingName, quoted(setting));
    }
    return choice;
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
    const RenderingChoice choice =
        ChooseRenderingPath(qEnvironmentVariable(RenderingSettingName), ProbeGraphics);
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
