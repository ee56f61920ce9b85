#pragma once

// Types of the browser component layer that the windows see. They carry the browser
// runtime's own names, so that window code reads the same whichever engine is underneath.

#include <QImage>
#include <QPoint>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class TChromium;

namespace runtime_detail {
struct BrowserState;
struct ClientState;
} // namespace runtime_detail

// Where a page asked a new window to open.
enum TCefWindowOpenDisposition : int
{
    WOD_UNKNOWN = 0,
    WOD_CURRENT_TAB = 1,
    WOD_SINGLETON_TAB = 2,
    WOD_NEW_FOREGROUND_TAB = 3,
    WOD_NEW_BACKGROUND_TAB = 4,
    WOD_NEW_POPUP = 5,
    WOD_NEW_WINDOW = 6,
    WOD_SAVE_TO_DISK = 7,
    WOD_OFF_THE_RECORD = 8,
    WOD_IGNORE_ACTION = 9,
    WOD_SWITCH_TO_TAB = 10,
    WOD_NEW_PICTURE_IN_PICTURE = 11,
};

// The window features a popup request carries; a flag other than 0 means the page set the
// value before it.
struct TCefPopupFeatures
{
    int32_t x = 0;
    int32_t xSet = 0;
    int32_t y = 0;
    int32_t ySet = 0;
    int32_t width = 0;
    int32_t widthSet = 0;
    int32_t height = 0;
    int32_t heightSet = 0;
    int32_t menuBarVisible = 1;
    int32_t statusBarVisible = 1;
    int32_t toolBarVisible = 1;
    int32_t scrollbarsVisible = 1;
};

struct TCefRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// How a new browser is to be made: a window of its own, or rendered off-screen. The popup
// host fills it in as designed, but nothing reads it here: a popup renders off-screen exactly
// when the client it is handed to was made for off-screen browsers.
struct TCefWindowInfo
{
    uint32_t ex_style = 0;
    QString window_name;
    uint32_t style = 0;
    TCefRect bounds;
    quintptr parent_window = 0;
    quintptr menu = 0;
    int32_t windowless_rendering_enabled = 0;
    int32_t shared_texture_enabled = 0;
    int32_t external_begin_frame_enabled = 0;
    quintptr window = 0;
};

// Where the runtime may place a new browser's screen and how it scales.
struct TCefScreenInfo
{
    float device_scale_factor = 1.0f;
    int32_t depth = 0;
    int32_t depth_per_component = 0;
    int32_t is_monochrome = 0;
    TCefRect rect;
    TCefRect available_rect;
};

// Which picture of an off-screen browser a paint carries: its view, or the drop-down widget
// (an open <select> list, a date picker) drawn over it.
enum TCefPaintElementType : int
{
    PET_VIEW = 0,
    PET_POPUP = 1,
};

// The cursor a page asks for, in the runtime's terms.
enum TCefCursorType : int
{
    CT_POINTER = 0,
    CT_CROSS,
    CT_HAND,
    CT_IBEAM,
    CT_WAIT,
    CT_HELP,
    CT_EASTRESIZE,
    CT_NORTHRESIZE,
    CT_NORTHEASTRESIZE,
    CT_NORTHWESTRESIZE,
    CT_SOUTHRESIZE,
    CT_SOUTHEASTRESIZE,
    CT_SOUTHWESTRESIZE,
    CT_WESTRESIZE,
    CT_NORTHSOUTHRESIZE,
    CT_EASTWESTRESIZE,
    CT_NORTHEASTSOUTHWESTRESIZE,
    CT_NORTHWESTSOUTHEASTRESIZE,
    CT_COLUMNRESIZE,
    CT_ROWRESIZE,
    CT_MIDDLEPANNING,
    CT_EASTPANNING,
    CT_NORTHPANNING,
    CT_NORTHEASTPANNING,
    CT_NORTHWESTPANNING,
    CT_SOUTHPANNING,
    CT_SOUTHEASTPANNING,
    CT_SOUTHWESTPANNING,
    CT_WESTPANNING,
    CT_MOVE,
    CT_VERTICALTEXT,
    CT_CELL,
    CT_CONTEXTMENU,
    CT_ALIAS,
    CT_PROGRESS,
    CT_NODROP,
    CT_COPY,
    CT_NONE,
    CT_NOTALLOWED,
    CT_ZOOMIN,
    CT_ZOOMOUT,
    CT_GRAB,
    CT_GRABBING,
    CT_MIDDLE_PANNING_VERTICAL,
    CT_MIDDLE_PANNING_HORIZONTAL,
    CT_CUSTOM,
    CT_DND_NONE,
    CT_DND_MOVE,
    CT_DND_COPY,
    CT_DND_LINK,
};

// A page's own cursor picture, for CT_CUSTOM.
struct TCefCursorInfo
{
    QPoint hotspot;
    float image_scale_factor = 1.0f;
    QImage image;
};

// The engine keeps no native cursor handle here; the type and the custom information say it
// all.
using TCefCursorHandle = quintptr;

// Keyboard and mouse input for an off-screen browser.
enum TCefKeyEventType : int
{
    KEYEVENT_RAWKEYDOWN = 0,
    KEYEVENT_KEYDOWN = 1,
    KEYEVENT_KEYUP = 2,
    KEYEVENT_CHAR = 3,
};

enum TCefMouseButtonType : int
{
    MBT_LEFT = 0,
    MBT_MIDDLE = 1,
    MBT_RIGHT = 2,
};

enum TCefEventFlags : uint32_t
{
    EVENTFLAG_NONE = 0,
    EVENTFLAG_CAPS_LOCK_ON = 0x1,
    EVENTFLAG_SHIFT_DOWN = 0x2,
    EVENTFLAG_CONTROL_DOWN = 0x4,
    EVENTFLAG_ALT_DOWN = 0x8,
    EVENTFLAG_LEFT_MOUSE_BUTTON = 0x10,
    EVENTFLAG_MIDDLE_MOUSE_BUTTON = 0x20,
    EVENTFLAG_RIGHT_MOUSE_BUTTON = 0x40,
    EVENTFLAG_COMMAND_DOWN = 0x80,
    EVENTFLAG_NUM_LOCK_ON = 0x100,
    EVENTFLAG_IS_KEY_PAD = 0x200,
    EVENTFLAG_IS_LEFT = 0x400,
    EVENTFLAG_IS_RIGHT = 0x800,
    EVENTFLAG_ALTGR_DOWN = 0x1000,
};

struct TCefKeyEvent
{
    TCefKeyEventType kind = KEYEVENT_RAWKEYDOWN;
    uint32_t modifiers = 0;
    int32_t windows_key_code = 0;
    int32_t native_key_code = 0;
    int32_t is_system_key = 0;
    char16_t character = 0;
    char16_t unmodified_character = 0;
    int32_t focus_on_editable_field = 0;
};

// A position in the browser's view, in its logical units.
struct TCefMouseEvent
{
    int32_t x = 0;
    int32_t y = 0;
    uint32_t modifiers = 0;
};

struct TCefBrowserSettings
{};

// Extra information handed to a new browser; not used by this program.
struct ICefDictionaryValue
{};

// What the close handler asks of the runtime.
enum TCefCloseBrowserAction : int
{
    cbaClose = 0, // the runtime asks the browser's top-level window to close
    cbaDelay = 1, // the application finishes the close itself
    cbaCancel = 2,
};

// How a renderer process ended, when it did not end normally.
enum TCefTerminationStatus : int
{
    TS_ABNORMAL_TERMINATION = 0,
    TS_PROCESS_WAS_KILLED = 1,
    TS_PROCESS_CRASHED = 2,
    TS_PROCESS_OOM = 3,
};

// The client of a browser: which component its events report to. A popup request that is
// allowed goes to the browser client it carries when the before-popup handler returns.
class ICefClient
{
public:
    ICefClient() = default;
    bool IsValid() const { return bool(m_state); }
    bool operator==(const ICefClient &other) const { return m_state == other.m_state; }

    // Made by the browser component layer only.
    explicit ICefClient(std::shared_ptr<runtime_detail::ClientState> state)
        : m_state(std::move(state))
    {}

private:
    friend class TChromium;
    std::shared_ptr<runtime_detail::ClientState> m_state;
};

class ICefFrame
{
public:
    ICefFrame() = default;
    ICefFrame(bool isMain, QString url) : m_isMain(isMain), m_url(std::move(url)) {}
    bool IsMain() const { return m_isMain; }
    QString Url() const { return m_url; }

private:
    bool m_isMain = true;
    QString m_url;
};

// One browser: the one a component created, or one the runtime opened for it. A handle that
// reads the browser's page (BrowserPage.cpp); it answers nothing once the page has gone.
class ICefBrowser
{
public:
    ICefBrowser() = default;
    bool IsValid() const;
    int Identifier() const;
    // Opened by the runtime for a new-window request of another browser.
    bool IsPopup() const;
    // The main frame's current address.
    ICefFrame MainFrame() const;
    bool IsLoading() const;
    QString Title() const;
    // Runs a script in the main frame; `done`, when given, receives its result.
    void ExecuteJavaScript(const QString &script,
                           std::function<void(const QVariant &)> done = nullptr) const;
    bool operator==(const ICefBrowser &other) const { return m_state == other.m_state; }

    // Made by the browser component layer only.
    explicit ICefBrowser(std::shared_ptr<runtime_detail::BrowserState> state)
        : m_state(std::move(state))
    {}

private:
    friend class TChromium;
    std::shared_ptr<runtime_detail::BrowserState> m_state;
};

struct ICefRequest
{
    QString Url;
    bool IsRedirect = false;
};

struct ICefContextMenuParams
{
    QPoint Position;
    QString LinkUrl;
    QString SelectionText;
};

// The items of a context menu about to be shown. With no items left, no menu is shown.
class ICefMenuModel
{
public:
    explicit ICefMenuModel(QMenu *menu) : m_menu(menu) {}
    bool Clear();
    int GetCount() const;

private:
    QMenu *m_menu;
};

struct ICefDownloadItem
{
    QString Url;
    QString SuggestedFileName;
    QString MimeType;
    qint64 TotalBytes = -1;
};

// Continuing a download is opt-in: unless Cont is called, nothing is saved. Continued, it is
// saved under the server's name (made safe and unused) in the folder `downloadPath` names, or
// in the desktop's download folder when it is empty.
class ICefBeforeDownloadCallback
{
public:
    void Cont(const QString &downloadPath, bool showDialog);
    bool Continued() const { return m_continued; }
    QString DownloadPath() const { return m_path; }

private:
    bool m_continued = false;
    QString m_path;
};
