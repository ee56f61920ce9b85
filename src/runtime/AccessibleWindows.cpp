#include "runtime/AccessibleWindows.h"

#include "runtime/BufferPanel.h"
#include "runtime/OffscreenBrowser.h"
#include "runtime/OffscreenPageAccessible.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QWindow>

using namespace runtime_detail;

namespace {

// Windows on the screen only. Qt lists every top-level window it has made, shown or not:
// the hidden splash and document windows, the never-mapped views of popup hosts and the Qt
// Quick windows the engine's views draw in off the screen all read as windows of the
// program.
class ShownWindowsApplication : public QAccessibleApplication
{
public:
    int childCount() const override { return int(shownWindows().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> windows = shownWindows();
        return index >= 0 && index < windows.size() ? windows.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(shownWindows().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    static QList<QAccessibleInterface *> shownWindows()
    {
        QList<QAccessibleInterface *> windows;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            // A window kept off the screen (Qt::WA_DontShowOnScreen) is never visible as a
            // QWindow, even while its widget counts as shown.
            if (!window->isVisible() || window->type() == Qt::Popup ||
                window->type() == Qt::Desktop)
                continue;
            QAccessibleInterface *root = window->accessibleRoot();
            if (root && root->object())
                windows.append(root);
        }
        return windows;
    }
};

// The panel of a popup host: its one child is the page the host's browser renders.
class OffscreenPagePanel : public QAccessibleWidget
{
public:
    explicit OffscreenPagePanel(QWidget *panel) : QAccessibleWidget(panel, QAccessible::Grouping) {}

    QString text(QAccessible::Text t) const override
    {
        // Named by the host's caption, which is the page's title.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->window()->windowTitle();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return pageStandIn() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? pageStandIn() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child == pageStandIn() ? 0 : -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        OffscreenPageTree *tree = pageTree();
        QAccessibleInterface *root = tree ? tree->pageRoot() : nullptr;
        QAccessibleInterface *focused = root ? root->focusChild() : nullptr;
        return focused ? tree->standInFor(focused) : nullptr;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *page = pageStandIn();
        return page && page->rect().contains(x, y) ? page : nullptr;
    }

private:
    OffscreenPageTree *pageTree() const
    {
        for (OffscreenBrowser *browser : OffscreenBrowsers()) {
            if (browser->hostWindow() == widget()->window())
                return OffscreenPageTree::of(browser);
        }
        return nullptr;
    }
    QAccessibleInterface *pageStandIn() const
    {
        OffscreenPageTree *tree = pageTree();
        QAccessibleInterface *root = tree ? tree->pageRoot() : nullptr;
        return root ? tree->standInFor(root) : nullptr;
    }
};

// Windows the program makes from QWidget itself: Qt calls a plain widget a "client" area
// (a filler to AT-SPI); as a top-level it is a window with its caption as its name.
bool isPlainWindow(QObject *object)
{
    if (!object->isWidgetType())
        return false;
    const auto *widget = static_cast<QWidget *>(object);
    const QMetaObject *type = widget->metaObject();
    return widget->isWindow() && type->superClass() == &QWidget::staticMetaObject;
}

QAccessibleInterface *programInterfaces(const QString &className, QObject *object)
{
    if (object == qApp && className == QLatin1String(QApplication::staticMetaObject.className()))
        return new ShownWindowsApplication;
    if (className == QLatin1String(TBufferPanel::staticMetaObject.className()))
        return new OffscreenPagePanel(static_cast<QWidget *>(object));
    // Only widgets are asked their type: the engine's own objects reach this factory too,
    // some while they are being made or destroyed, when no virtual call may be made on them.
    if (object->isWidgetType() && className == QLatin1String(object->metaObject()->className()) &&
        isPlainWindow(object))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

// ---------------------------------------------------------------- events

void routeUpdate(QAccessibleEvent *event);

void deliverToPlatform(QAccessibleEvent *event)
{
    // Qt hands an event to its platform bridge only while no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&routeUpdate);
}

// A widget of a popup host's hidden view: it is not on the screen, and nothing is said of
// it as such. The page's focus is the focus the host shows, so a focus event stands for the
// page's focused object; a change of the view's children is one of the panel's.
void routeHiddenViewEvent(QAccessibleEvent *event, OffscreenPageTree *tree)
{
    switch (event->type()) {
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
    case QAccessible::ObjectReorder:
        // The view's page came or went (a new page replaces the first empty one): the panel's
        // child changed.
        if (QAccessibleInterface *panel = tree->panelInterface()) {
            QAccessibleEvent reordered(panel, QAccessible::ObjectReorder);
            deliverToPlatform(&reordered);
        }
        return;
    case QAccessible::Focus:
        break;
    default:
        return;
    }
    QAccessibleInterface *root = tree->pageRoot();
    QAccessibleInterface *focused = root ? root->focusChild() : nullptr;
    if (!focused)
        return;
    QAccessibleEvent focus(tree->standInFor(focused), QAccessible::Focus);
    deliverToPlatform(&focus);
}

// A popup host's panel is named by the host's caption: it follows the caption.
void renamePagePanels(QWidget *window)
{
    if (!window->isWindow())
        return;
    for (TBufferPanel *panel : window->findChildren<TBufferPanel *>()) {
        QAccessibleEvent renamed(panel, QAccessible::NameChanged);
        deliverToPlatform(&renamed);
    }
}

void routeUpdate(QAccessibleEvent *event)
{
    QAccessibleInterface *subject = event->accessibleInterface();
    if (subject) {
        if (OffscreenPageTree *tree = OffscreenPageTree::ofPageObject(subject)) {
            if (std::unique_ptr<QAccessibleEvent> shown = tree->translate(event, subject))
                deliverToPlatform(shown.get());
            return;
        }
    }
    QObject *owner = subject ? subject->object() : event->object();
    if (owner && owner->isWidgetType()) {
        if (OffscreenPageTree *tree = OffscreenPageTree::ofViewWidget(owner)) {
            routeHiddenViewEvent(event, tree);
            return;
        }
    }
    deliverToPlatform(event);
    if (event->type() == QAccessible::NameChanged && owner && owner->isWidgetType())
        renamePagePanels(static_cast<QWidget *>(owner));
}

} // namespace

void InstallAccessibleWindows()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(programInterfaces);
    QAccessible::installUpdateHandler(&routeUpdate);
}
