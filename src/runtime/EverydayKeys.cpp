#include "runtime/EverydayKeys.h"

#include "platform/KeyMessages.h"
#include "platform/ZoomSettings.h"
#include "runtime/Chromium.h"
#include "runtime/FindBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <iterator>

namespace {

constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_F3 = VK_F1 + 2;
constexpr int VK_F5 = VK_F1 + 4;

constexpr uint32_t HeldModifiers =
    EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN | EVENTFLAG_COMMAND_DOWN;

EverydayCommand withControl(int key, bool shift)
{
    switch (key) {
    case VK_OEM_PLUS: // = and, with Shift, +
    case VK_ADD:
        return EverydayCommand::ZoomIn;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
        return EverydayCommand::ZoomOut;
    case '0':
    case VK_NUMPAD0:
        return shift ? EverydayCommand::None : EverydayCommand::ZoomReset;
    case 'F':
        return shift ? EverydayCommand::None : EverydayCommand::Find;
    case 'R':
        return shift ? EverydayCommand::None : EverydayCommand::Reload;
    default:
        return EverydayCommand::None;
    }
}

} // namespace

EverydayCommand EverydayCommandOf(const TCefKeyEvent &event)
{
    const uint32_t held = event.modifiers & HeldModifiers;
    const int key = event.windows_key_code;
    if (held & EVENTFLAG_COMMAND_DOWN)
        return EverydayCommand::None;
    if (held == EVENTFLAG_CONTROL_DOWN || held == (EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN))
        return withControl(key, held & EVENTFLAG_SHIFT_DOWN);
    if (held == EVENTFLAG_ALT_DOWN && key == VK_LEFT)
        return EverydayCommand::Back;
    if (held == EVENTFLAG_ALT_DOWN && key == VK_RIGHT)
        return EverydayCommand::Forward;
    if (held == 0) {
        switch (key) {
        case VK_F3:
            return EverydayCommand::FindNext;
        case VK_F5:
            return EverydayCommand::Reload;
        case VK_ESCAPE:
            return EverydayCommand::Stop;
        default:
            return EverydayCommand::None;
        }
    }
    if (held == EVENTFLAG_SHIFT_DOWN && key == VK_F3)
        return EverydayCommand::FindPrevious;
    return EverydayCommand::None;
}

TCefKeyEvent KeyPressOf(const QKeyEvent &key)
{
    TCefKeyEvent event;
    event.kind = KEYEVENT_RAWKEYDOWN;
    event.windows_key_code = VirtualKeyOf(key.key(), key.modifiers(), key.nativeScanCode());
    event.native_key_code = int32_t(key.nativeScanCode());
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    if (modifiers & Qt::ShiftModifier)
        event.modifiers |= EVENTFLAG_SHIFT_DOWN;
    if (modifiers & Qt::ControlModifier)
        event.modifiers |= EVENTFLAG_CONTROL_DOWN;
    if (modifiers & Qt::AltModifier)
        event.modifiers |= EVENTFLAG_ALT_DOWN;
    if (modifiers & Qt::MetaModifier)
        event.modifiers |= EVENTFLAG_COMMAND_DOWN;
    if (modifiers & Qt::KeypadModifier)
        event.modifiers |= EVENTFLAG_IS_KEY_PAD;
    event.is_system_key =
        (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) ? 1 : 0;
    if (!key.text().isEmpty())
        event.character = key.text().at(0).unicode();
    return event;
}

int NextZoomStep(int percent, int direction)
{
    if (direction > 0) {
        const auto *next = std::upper_bound(std::begin(ZoomSteps), std::end(ZoomSteps), percent);
        return next == std::end(ZoomSteps) ? ZoomSteps[std::size(ZoomSteps) - 1] : *next;
    }
    const auto *first = std::lower_bound(std::begin(ZoomSteps), std::end(ZoomSteps), percent);
    return first == std::begin(ZoomSteps) ? ZoomSteps[0] : *(first - 1);
}

QString PersianPercent(int percent)
{
    return PersianNumber(percent) + QChar(0x066A);
}

EverydayKeys::EverydayKeys(QWidget *window, QWidget *pageArea, TChromium *component,
                           QString zoomName)
    : QObject(window), m_window(window), m_pageArea(pageArea), m_component(component),
      m_zoomName(std::move(zoomName)),
      m_findBar(new FindBar(window, component, [this] { focusPage(); })),
      m_zoomIndicator(new QLabel(window)), m_hideZoom(new QTimer(this))
{
    m_zoomIndicator->setObjectName(QStringLiteral("ZoomIndicator"));
    m_zoomIndicator->setLayoutDirection(Qt::RightToLeft);
    m_zoomIndicator->setStyleSheet(
        QStringLiteral("background: rgba(33, 33, 33, 220); color: white; border-radius: 8px;"
                       " padding: 10px 22px; font-size: 18px;"));
    m_zoomIndicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_zoomIndicator->hide();
    m_hideZoom->setSingleShot(true);
    m_hideZoom->setInterval(ZoomShownMs);
    connect(m_hideZoom, &QTimer::timeout, m_zoomIndicator, &QWidget::hide);

    m_zoom = ZoomSettings::Instance().ZoomOf(m_zoomName);
    m_component->SetZoomPct(m_zoom);
    m_component->OnKeyEvent = [this](QObject *, const ICefBrowser &, const TCefKeyEvent &event,
                                     QKeyEvent *, bool &taken) { keyLeftByPage(event, taken); };
    m_component->OnFindResult = [this](QObject *, const ICefBrowser &, int, int count,
                                       const TCefRect &, int activeMatch,
                                       bool) { m_findBar->showResult(count, activeMatch); };
    qApp->installEventFilter(this);
}

void EverydayKeys::keyLeftByPage(const TCefKeyEvent &event, bool &taken)
{
    taken = Run(EverydayCommandOf(event));
}

bool EverydayKeys::Run(EverydayCommand command)
{
    switch (command) {
    case EverydayCommand::None:
        return false;
    case EverydayCommand::ZoomIn:
        setZoom(NextZoomStep(m_zoom, 1));
        return true;
    case EverydayCommand::ZoomOut:
        setZoom(NextZoomStep(m_zoom, -1));
        return true;
    case EverydayCommand::ZoomReset:
        setZoom(100);
        return true;
    case EverydayCommand::Find:
        m_findBar->openBar();
        return true;
    case EverydayCommand::FindNext:
        m_findBar->step(true);
        return true;
    case EverydayCommand::FindPrevious:
        m_findBar->step(false);
        return true;
    case EverydayCommand::Reload:
        m_component->Reload();
        return true;
    case EverydayCommand::Back:
        m_component->GoBack();
        return true;
    case EverydayCommand::Forward:
        m_component->GoForward();
        return true;
    case EverydayCommand::Stop:
        if (!m_component->Browser().IsLoading())
            return false;
        m_component->StopLoad();
        return true;
    }
    return false;
}

// Windows that share a name (the popup hosts) take the zoom another of them chose meanwhile.
void EverydayKeys::takeRememberedZoom()
{
    const int remembered = ZoomSettings::Instance().ZoomOf(m_zoomName);
    if (remembered == m_zoom)
        return;
    m_zoom = remembered;
    m_component->SetZoomPct(remembered);
}

void EverydayKeys::setZoom(int percent)
{
    if (percent != m_zoom) {
        m_zoom = percent;
        m_component->SetZoomPct(percent);
        ZoomSettings::Instance().SetZoom(m_zoomName, percent);
    }
    showZoom();
}

void EverydayKeys::showZoom()
{
    m_zoomIndicator->setText(
        QStringLiteral("بزرگ‌نمایی %1").arg(PersianPercent(m_zoom)));
    m_zoomIndicator->adjustSize();
    m_zoomIndicator->move((m_window->width() - m_zoomIndicator->width()) / 2,
                          m_window->height() / 8);
    m_zoomIndicator->show();
    m_zoomIndicator->raise();
    m_hideZoom->start();
}

void EverydayKeys::focusPage()
{
    // A popup host's panel takes the keyboard for its page; a windowed browser takes it itself.
    if (m_pageArea && m_pageArea->focusPolicy() != Qt::NoFocus)
        m_pageArea->setFocus(Qt::OtherFocusReason);
    m_component->SetFocus(true);
}

bool EverydayKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && wheelZooms(watched, event))
        return true;
    if (event->type() == QEvent::KeyPress)
        stopsLoad(watched, static_cast<QKeyEvent *>(event));
    if (event->type() == QEvent::Show && watched == m_window)
        takeRememberedZoom();
    if (event->type() == QEvent::KeyPress &&
        watched == static_cast<QObject *>(m_findBar->field())) {
        // The bar's field types text; the keys that are not text still work there.
        const EverydayCommand command =
            EverydayCommandOf(KeyPressOf(*static_cast<QKeyEvent *>(event)));
        if (command == EverydayCommand::Find) {
            m_findBar->field()->selectAll();
            return true;
        }
        if (command != EverydayCommand::Stop && command != EverydayCommand::FindNext &&
            command != EverydayCommand::FindPrevious && Run(command))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// The engine keeps Esc from the window while a page loads, so it stops the load on its way to
// the page, which still gets it.
void EverydayKeys::stopsLoad(QObject *watched, const QKeyEvent *key)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != 0 || !widget ||
        !showsPage(widget) || widget != QApplication::focusWidget() ||
        !m_component->Browser().IsLoading())
        return;
    m_component->StopLoad();
}

bool EverydayKeys::showsPage(const QWidget *widget) const
{
    return m_pageArea && (widget == m_pageArea || m_pageArea->isAncestorOf(widget));
}

// Ctrl with the wheel over the page zooms it, a step for each notch.
bool EverydayKeys::wheelZooms(QObject *watched, QEvent *event)
{
    auto *wheel = static_cast<QWheelEvent *>(event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !(wheel->modifiers() & Qt::ControlModifier) || !showsPage(widget))
        return false;
    // Taken by the widget under the pointer, which sees it first: it goes no further up.
    m_wheelTurn += wheel->angleDelta().y();
    while (m_wheelTurn >= 120) {
        m_wheelTurn -= 120;
        Run(EverydayCommand::ZoomIn);
    }
    while (m_wheelTurn <= -120) {
        m_wheelTurn += 120;
        Run(EverydayCommand::ZoomOut);
    }
    return true;
}
