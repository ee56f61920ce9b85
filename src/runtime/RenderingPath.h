#pragma once

#include "platform/Settings.h"

#include <QString>

#include <functional>

// How the engine's pages reach the screen. The choice is process-wide and is made once,
// before the engine starts: Qt Quick's scene graph, which draws every browser view, cannot
// change its backend afterwards.
//
// OpenGL: the scene graph draws with OpenGL and Chromium composites on the GPU. Fast with a
// hardware driver; with a software OpenGL renderer (llvmpipe on a virtual display) setting
// up a window's OpenGL surface and shaders runs on the CPU, which is what made sign-in slow.
// Software: Qt Quick's software scene graph; Chromium composites in software, and pages get
// no WebGL.
enum class RenderingPath
{
    OpenGL,
    Software,
};

// What the machine's graphics offer, found before the engine starts.
struct GraphicsFacts
{
    // An OpenGL context could be made and made current.
    bool openGL = false;
    // That context's GL_RENDERER text.
    QString renderer;
    // The X11 display the program draws on (DISPLAY); empty on other window systems.
    QString x11Display;
};

struct RenderingChoice
{
    RenderingPath path = RenderingPath::Software;
    // Why, in a few words, for the line on standard error.
    QString reason;
};

// Decides the path from the setting QUILLMERE_RENDERING and, only when the setting leaves it
// to the machine, from the facts `probe` finds (so a broken OpenGL driver is never touched
// when the user has asked for the software path). Pure apart from calling `probe`.
RenderingChoice ChooseRenderingPath(RenderingSetting setting,
                                    const std::function<GraphicsFacts()> &probe);

// True for renderers that draw on the CPU (llvmpipe, softpipe, SwiftShader, ...).
bool IsSoftwareRenderer(const QString &renderer);
// True when the X11 display is reached over the network ("host:0", X11 forwarding).
bool IsRemoteDisplay(const QString &x11Display);

// This machine's facts: a short-lived OpenGL context on an offscreen surface. Needs the GUI
// application object.
GraphicsFacts ProbeGraphics();

// Chooses the path for this process from the setting and this machine, prints the choice
// and its reason once on standard error, and sets Qt Quick's scene graph to it. Runs once,
// before the first browser is created; later calls keep the first choice.
void SelectRenderingPath();

// The path this process uses (OpenGL until SelectRenderingPath has chosen).
RenderingPath CurrentRenderingPath();
QString RenderingPathName(RenderingPath path);
