#pragma once

// The keys every browser has, in a window that shows one page (the main and the document
// window, a popup host):
//
//   Ctrl+Plus, Ctrl+=, Ctrl+Minus, Ctrl+0, Ctrl+wheel   zoom in, out, back to 100 %
//   Ctrl+F, F3, Shift+F3                               the find bar, next and previous match
//   F5, Ctrl+R                                         reload
//   Alt+Left, Alt+Right                                back, forward
//   Esc                                                stop a load under way
//
// A key acts only once the page has had it and left it: a page whose handler cancels the key
// keeps it, as browsers let pages keep these keys. Esc is the exception: the engine never hands
// it back while a page loads, so it stops the load as it goes to the page. Keys are known by their
// place on the keyboard, so that they work the same with a Persian layout. The window's zoom is
// remembered under its name (platform/ZoomSettings), applies to every page it shows, and is shown
// briefly in Persian when it changes. Thread: main.

#include "runtime/CefTypes.h"

#include <QObject>
#include <QString>

#include <functional>

class FindBar;
class QKeyEvent;
class QLabel;
class QTimer;
class QWidget;
class TChromium;

enum class EverydayCommand
{
    None,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    Find,
    FindNext,
    FindPrevious,
    Reload,
    Back,
    Forward,
    Stop,
};

// A Qt key press as the runtime's key event: the key by its place (platform/KeyMessages).
TCefKeyEvent KeyPressOf(const QKeyEvent &key);

// What a key press stands for.
EverydayCommand EverydayCommandOf(const TCefKeyEvent &event);

// The zoom steps, in per cent, as Chromium has them.
inline constexpr int ZoomSteps[] = {25,  33,  50,  67,  75,  80,  90,  100, 110,
                                    125, 150, 175, 200, 250, 300, 400, 500};
// The step after `percent` one way (+1 in, -1 out); the last step stays.
int NextZoomStep(int percent, int direction);
// "۱۲۵٪".
QString PersianPercent(int percent);

class EverydayKeys : public QObject
{
    Q_OBJECT
public:
    // For `component`, whose page `window` shows in `pageArea`; the zoom is remembered as
    // `zoomName`'s.
    EverydayKeys(QWidget *window, QWidget *pageArea, TChromium *component, QString zoomName);

    // Does what the command stands for; false when there is nothing to do (Esc with nothing
    // loading).
    bool Run(EverydayCommand command);

    int ZoomPct() const { return m_zoom; }
    FindBar *Bar() const { return m_findBar; }
    // The label that shows the zoom when it changes.
    QLabel *ZoomIndicator() const { return m_zoomIndicator; }

    // How long the zoom stays shown after a change.
    static constexpr int ZoomShownMs = 1500;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keyLeftByPage(const TCefKeyEvent &event, bool &taken);
    bool wheelZooms(QObject *watched, QEvent *event);
    void stopsLoad(QObject *watched, const QKeyEvent *key);
    void setZoom(int percent);
    void takeRememberedZoom();
    void showZoom();
    void focusPage();
    // The widget is the page area or lies in it.
    bool showsPage(const QWidget *widget) const;

    QWidget *m_window;
    QWidget *m_pageArea;
    TChromium *m_component;
    QString m_zoomName;
    int m_zoom = 100;
    FindBar *m_findBar;
    QLabel *m_zoomIndicator;
    QTimer *m_hideZoom;
    // Parts of a wheel notch turned with Ctrl held, not yet a step.
    int m_wheelTurn = 0;
};
