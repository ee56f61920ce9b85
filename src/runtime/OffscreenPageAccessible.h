#pragma once

// Internal to the browser component layer. Thread: main (Qt's accessibility and the engine's
// accessibility objects live there).

#include <QAccessible>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class QWidget;

namespace runtime_detail {

class OffscreenBrowser;

// The accessibility tree of a page rendered off-screen, as the popup host that paints it
// shows it. The engine builds the page's objects for its hidden view: they report that
// view's window as their place on the screen and hang under it. Here each of them has a
// stand-in (OffscreenPageNode) that answers the same but lies where the host's panel shows
// the page and hangs under the panel, and the page's events reach assistive technology as
// events of these stand-ins. One tree per off-screen browser, made when first asked for and
// freed with the browser.
class OffscreenPageTree : public QObject
{
    Q_OBJECT
public:
    // The tree of `browser`, made on the first call.
    static OffscreenPageTree *of(OffscreenBrowser *browser);
    // The tree whose hidden view holds the widget; none for other widgets.
    static OffscreenPageTree *ofViewWidget(const QObject *widget);
    // The tree an engine accessibility object belongs to; none for objects of windowed views.
    static OffscreenPageTree *ofPageObject(QAccessibleInterface *object);
    ~OffscreenPageTree() override;

    // The page's root object; none while the engine exposes no tree.
    QAccessibleInterface *pageRoot() const;
    // The stand-in for an engine object of this page (made and registered with Qt's
    // accessibility on first use); none for none.
    QAccessibleInterface *standInFor(QAccessibleInterface *pageObject);
    // The interface of the panel that shows the page: the parent of the page's root.
    QAccessibleInterface *panelInterface() const;
    QWidget *panel() const;

    // From the hidden view's screen to where the panel shows it, and back.
    QRect toShown(const QRect &pageRect) const;
    QPoint toPage(const QPoint &shownPoint) const;

    // The same event for the stand-in of its engine object; none when it has none.
    std::unique_ptr<QAccessibleEvent> translate(QAccessibleEvent *event,
                                                QAccessibleInterface *pageObject);

private:
    explicit OffscreenPageTree(OffscreenBrowser *browser);
    void forgetGoneObjects();

    OffscreenBrowser *m_browser;
    // Stand-ins by the Qt accessibility id of the engine object they stand for.
    QHash<QAccessible::Id, QAccessible::Id> m_standIns;
    int m_sweepAt = 256;
};

} // namespace runtime_detail
