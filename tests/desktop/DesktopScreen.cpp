#include "DesktopScreen.h"

#include "support/WindowClose.h"

#include <QProcess>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

struct DesktopScreen::Connection
{
    xcb_connection_t *x = nullptr;
    xcb_window_t root = 0;
    int width = 0;
    int height = 0;
};

DesktopScreen::DesktopScreen() : m_connection(new Connection)
{
    m_connection->x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection->x)) {
        xcb_disconnect(m_connection->x);
        delete m_connection;
        throw std::runtime_error("the desktop's display cannot be reached");
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection->x)).data;
    m_connection->root = screen->root;
    m_connection->width = screen->width_in_pixels;
    m_connection->height = screen->height_in_pixels;
}

DesktopScreen::~DesktopScreen()
{
    xcb_disconnect(m_connection->x);
    delete m_connection;
}

QImage DesktopScreen::shot() const
{
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(m_connection->x, XCB_IMAGE_FORMAT_Z_PIXMAP, m_connection->root, 0, 0,
                      uint16_t(m_connection->width), uint16_t(m_connection->height), ~0u);
    xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection->x, cookie, nullptr);
    if (!reply)
        return {};
    const int bytesPerLine = m_connection->width * 4;
    QImage image;
    if (xcb_get_image_data_length(reply) >= bytesPerLine * m_connection->height) {
        // A 24-bit screen's pixels come as 32-bit words, blue in the lowest byte.
        image = QImage(xcb_get_image_data(reply), m_connection->width, m_connection->height,
                       bytesPerLine, QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    return image;
}

void DesktopScreen::xdotool(const QStringList &arguments) const
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(30000);
}

QStringList DesktopScreen::pointerTo(QPoint at) const
{
    // By way of the screen's far corner: a compositor that draws its output into a window of
    // the display (Weston's X11 back-end) takes the pointer's place when it enters the window
    // and follows only its movements after that, so the pointer enters afresh each time.
    return {QStringLiteral("mousemove"),
            QString::number(m_connection->width - 1),
            QString::number(m_connection->height - 1),
            QStringLiteral("sleep"),
            QStringLiteral("0.05"),
            QStringLiteral("mousemove"),
            QString::number(at.x()),
            QString::number(at.y()),
            QStringLiteral("sleep"),
            QStringLiteral("0.15")};
}

void DesktopScreen::click(QPoint at) const
{
    // Over the place a moment before the press, as a hand moves the mouse.
    xdotool(pointerTo(at) << QStringLiteral("click") << QStringLiteral("1"));
}

QStringList DesktopScreen::dragArguments(QPoint from, QPoint to) const
{
    QStringList arguments = pointerTo(from) << QStringLiteral("mousedown") << QStringLiteral("1");
    constexpr int Steps = 8;
    for (int step = 1; step <= Steps; ++step) {
        const QPoint at = from + (to - from) * step / Steps;
        arguments << QStringLiteral("sleep") << QStringLiteral("0.05")
                  << QStringLiteral("mousemove") << QString::number(at.x())
                  << QString::number(at.y());
    }
    arguments << QStringLiteral("sleep") << QStringLiteral("0.15") << QStringLiteral("mouseup")
              << QStringLiteral("1");
    return arguments;
}

void DesktopScreen::drag(QPoint from, QPoint to) const
{
    xdotool(dragArguments(from, to));
}

void DesktopScreen::dragHolding(const QString &key, QPoint from, QPoint to) const
{
    xdotool(
        QStringList{QStringLiteral("keydown"), key, QStringLiteral("sleep"), QStringLiteral("0.1")}
        << dragArguments(from, to)
        << QStringList{QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("keyup"),
                       key});
}

bool DesktopScreen::closeWindowAt(QPoint at) const
{
    const std::vector<MappedTopLevel> windows = MappedTopLevels(m_connection->x);
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if (window->drawn && window->rect.contains(at))
            return SendDeleteWindow(window->id);
    }
    return false;
}

void DesktopScreen::moveWindow(const QString &title, QPoint by) const
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--name"), title});
    search.waitForFinished(10000);
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).section(u'\n', 0, 0);
    QProcess geometry;
    geometry.start(QStringLiteral("xdotool"),
                   {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    geometry.waitForFinished(10000);
    QPoint at;
    for (const QString &line : QString::fromLatin1(geometry.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QLatin1String("X=")))
            at.setX(line.mid(2).toInt());
        if (line.startsWith(QLatin1String("Y=")))
            at.setY(line.mid(2).toInt());
    }
    const QPoint to = at + by;
    xdotool(
        {QStringLiteral("windowmove"), window, QString::number(to.x()), QString::number(to.y())});
}

void DesktopScreen::type(const QString &text, const QString &layout) const
{
    const auto setLayout = [](const QString &name) {
        QProcess::execute(QStringLiteral("setxkbmap"), {name});
    };
    setLayout(layout);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("120"), text});
    setLayout(QStringLiteral("us"));
}

namespace {

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

ScreenPicture::ScreenPicture(const QImage &picture, const QList<QRect> &covered)
    : m_picture(picture.convertToFormat(QImage::Format_ARGB32))
{
    // Opaque pixels on a sparse grid, away from the covered parts.
    constexpr int Step = 13;
    for (int y = 2; y < m_picture.height() - 2; y += Step) {
        for (int x = 2; x < m_picture.width() - 2; x += Step) {
            const QPoint at(x, y);
            const bool underControl = std::any_of(covered.begin(), covered.end(), [&](QRect r) {
                return r.adjusted(-3, -3, 3, 3).contains(at);
            });
            if (!underControl && qAlpha(m_picture.pixel(at)) == 255)
                m_anchors.append(at);
        }
    }
    // The search starts from the anchor of the rarest colour: fewest places to try.
    std::map<QRgb, int> counts;
    for (const QPoint &anchor : m_anchors)
        ++counts[m_picture.pixel(anchor) & RGB_MASK];
    std::stable_sort(m_anchors.begin(), m_anchors.end(), [&](QPoint a, QPoint b) {
        return counts[m_picture.pixel(a) & RGB_MASK] < counts[m_picture.pixel(b) & RGB_MASK];
    });
}

std::optional<QPoint> ScreenPicture::findIn(const QImage &screen) const
{
    if (m_anchors.isEmpty() || screen.isNull())
        return std::nullopt;
    const QPoint lead = m_anchors.first();
    const QRgb leadColour = m_picture.pixel(lead);
    const QRect onScreen = screen.rect();
    for (int y = 0; y < screen.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if (!near(row[x], leadColour, 2))
                continue;
            const QPoint origin = QPoint(x, y) - lead;
            int mismatches = 0;
            for (const QPoint &anchor : m_anchors) {
                const QPoint at = origin + anchor;
                if (!onScreen.contains(at) || !near(screen.pixel(at), m_picture.pixel(anchor), 6)) {
                    if (++mismatches > m_anchors.size() / 50)
                        break;
                }
            }
            if (mismatches <= m_anchors.size() / 50)
                return origin;
        }
    }
    return std::nullopt;
}

bool ScreenPicture::showsAt(const QImage &screen, QPoint origin, const QRect &over) const
{
    int outside = 0;
    int matching = 0;
    for (const QPoint &anchor : m_anchors) {
        const QPoint at = origin + anchor;
        if (over.contains(at) || !screen.rect().contains(at))
            continue;
        ++outside;
        if (near(screen.pixel(at), m_picture.pixel(anchor), 6))
            ++matching;
    }
    return outside > 0 && matching * 2 >= outside;
}

std::optional<QRect> FindColour(const QImage &screen, QRgb rgb, QRect area, int leastPixels)
{
    if (screen.isNull())
        return std::nullopt;
    area = area.isEmpty() ? screen.rect() : (area & screen.rect());
    int left = area.right() + 1;
    int top = area.bottom() + 1;
    int right = -1;
    int bottom = -1;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((row[x] & RGB_MASK) != (rgb & RGB_MASK))
                continue;
            ++count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (count < leastPixels)
        return std::nullopt;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QList<QRect> FindColourAreas(const QImage &screen, QRgb rgb, int leastPixels)
{
    QList<std::pair<int, QRect>> areas;
    const int width = screen.width();
    std::vector<bool> seen(size_t(width) * size_t(screen.height()), false);
    const auto matches = [&](int x, int y) {
        return (screen.pixel(x, y) & RGB_MASK) == (rgb & RGB_MASK);
    };
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            if (seen[size_t(y) * width + x] || !matches(x, y))
                continue;
            // Flood fill from here, four neighbours a pixel.
            QRect bounds(x, y, 1, 1);
            int count = 0;
            std::vector<QPoint> pending{QPoint(x, y)};
            seen[size_t(y) * width + x] = true;
            while (!pending.empty()) {
                const QPoint at = pending.back();
                pending.pop_back();
                ++count;
                bounds |= QRect(at, QSize(1, 1));
                for (const QPoint step :
                     {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint next = at + step;
                    if (!screen.rect().contains(next))
                        continue;
                    const size_t index = size_t(next.y()) * width + next.x();
                    if (seen[index] || !matches(next.x(), next.y()))
                        continue;
                    seen[index] = true;
                    pending.push_back(next);
                }
            }
            if (count >= leastPixels)
                areas.append({count, bounds});
        }
    }
    std::stable_sort(areas.begin(), areas.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<QRect> rects;
    for (const auto &area : areas)
        rects.append(area.second);
    return rects;
}

bool ShowsBackground(QRgb seen, QRgb background)
{
    // A shadow scales the colour down, every channel alike.
    const double scale = double(qBlue(seen)) / std::max(1, qBlue(background));
    if (scale < 0.25 || scale > 1.02)
        return false;
    return std::abs(qRed(seen) - qRed(background) * scale) <= 8 &&
           std::abs(qGreen(seen) - qGreen(background) * scale) <= 8;
}
