#include "runtime/OffscreenPageAccessible.h"

#include "runtime/BrowserPage.h"
#include "runtime/BufferPanel.h"
#include "runtime/OffscreenBrowser.h"

#include <QWebEngineView>
#include <QWindow>

#include <cmath>

namespace runtime_detail {

namespace {

// An engine object of an off-screen page as the host shows it. It holds the engine object by
// its accessibility id, not by pointer: the engine frees its objects as the page changes,
// and a stand-in whose object is gone is simply no longer valid. Everything but places and
// relatives is the engine object's own answer.
class OffscreenPageNode : public QAccessibleInterface,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface,
                          public QAccessibleValueInterface,
                          public QAccessibleActionInterface
{
public:
    OffscreenPageNode(OffscreenPageTree *tree, QAccessible::Id pageObject)
        : m_tree(tree), m_pageObject(pageObject)
    {}

    QAccessibleInterface *pageObject() const
    {
        return m_tree ? QAccessible::accessibleInterface(m_pageObject) : nullptr;
    }

    bool isValid() const override
    {
        QAccessibleInterface *object = pageObject();
        return object && object->isValid();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        QWidget *panel = m_tree ? m_tree->panel() : nullptr;
        return panel ? panel->window()->windowHandle() : nullptr;
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface *, QAccessible::Relation>> shown;
        if (QAccessibleInterface *object = pageObject()) {
            for (const auto &relation : object->relations(match)) {
                if (QAccessibleInterface *other = standIn(relation.first))
                    shown.append({other, relation.second});
            }
        }
        return shown;
    }
    QAccessibleInterface *focusChild() const override
    {
        QAccessibleInterface *object = pageObject();
        return object ? standIn(object->focusChild()) : nullptr;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *object = pageObject();
        if (!object || !m_tree)
            return nullptr;
        const QPoint onPage = m_tree->toPage(QPoint(x, y));
        return standIn(object->childAt(onPage.x(), onPage.y()));
    }
    QAccessibleInterface *parent() const override
    {
        QAccessibleInterface *object = pageObject();
        if (!object || !m_tree)
            return nullptr;
        QAccessibleInterface *parentObject = object->parent();
        // The page's root hangs under the hidden view; shown, it hangs under the panel.
        if (!parentObject || (parentObject->object() && parentObject->object()->isWidgetType()))
            return m_tree->panelInterface();
        return standIn(parentObject);
    }
    QAccessibleInterface *child(int index) const override
    {
        QAccessibleInterface *object = pageObject();
        return object ? standIn(object->child(index)) : nullptr;
    }
    int childCount() const override
    {
        QAccessibleInterface *object = pageObject();
        return object ? object->childCount() : 0;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        QAccessibleInterface *object = pageObject();
        const auto *node = dynamic_cast<const OffscreenPageNode *>(child);
        QAccessibleInterface *childObject = node ? node->pageObject() : nullptr;
        return object && childObject ? object->indexOfChild(childObject) : -1;
    }

    QString text(QAccessible::Text t) const override
    {
        QAccessibleInterface *object = pageObject();
        return object ? object->text(t) : QString();
    }
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (QAccessibleInterface *object = pageObject())
            object->setText(t, text);
    }
    QRect rect() const override
    {
        QAccessibleInterface *object = pageObject();
        return object && m_tree ? m_tree->toShown(object->rect()) : QRect();
    }
    QAccessible::Role role() const override
    {
        QAccessibleInterface *object = pageObject();
        return object ? object->role() : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessibleInterface *object = pageObject();
        QAccessible::State state;
        if (object)
            state = object->state();
        else
            state.invalid = true;
        return state;
    }
    QColor foregroundColor() const override
    {
        QAccessibleInterface *object = pageObject();
        return object ? object->foregroundColor() : QColor();
    }
    QColor backgroundColor() const override
    {
        QAccessibleInterface *object = pageObject();
        return object ? object->backgroundColor() : QColor();
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        QAccessibleInterface *object = pageObject();
        if (!object || !object->interface_cast(type))
            return nullptr;
        switch (type) {
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface *>(this);
        case QAccessible::EditableTextInterface:
            return static_cast<QAccessibleEditableTextInterface *>(this);
        case QAccessible::ValueInterface:
            return static_cast<QAccessibleValueInterface *>(this);
        case QAccessible::ActionInterface:
            return static_cast<QAccessibleActionInterface *>(this);
        default:
            // Tables and the rest name other objects in ways not shown here; their rows and
            // cells are still reached as children.
            return nullptr;
        }
    }

    // ---- text
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (QAccessibleTextInterface *text = textOf())
            text->selection(selectionIndex, startOffset, endOffset);
    }
    int selectionCount() const override
    {
        QAccessibleTextInterface *text = textOf();
        return text ? text->selectionCount() : 0;
    }
    void addSelection(int startOffset, int endOffset) override
    {
        if (QAccessibleTextInterface *text = textOf())
            text->addSelection(startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (QAccessibleTextInterface *text = textOf())
            text->removeSelection(selectionIndex);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (QAccessibleTextInterface *text = textOf())
            text->setSelection(selectionIndex, startOffset, endOffset);
    }
    int cursorPosition() const override
    {
        QAccessibleTextInterface *text = textOf();
        return text ? text->cursorPosition() : 0;
    }
    void setCursorPosition(int position) override
    {
        if (QAccessibleTextInterface *text = textOf())
            text->setCursorPosition(position);
    }
    QString text(int startOffset, int endOffset) const override
    {
        QAccessibleTextInterface *text = textOf();
        return text ? text->text(startOffset, endOffset) : QString();
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = -1;
        QAccessibleTextInterface *text = textOf();
        return text ? text->textBeforeOffset(offset, boundaryType, startOffset, endOffset)
                    : QString();
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = -1;
        QAccessibleTextInterface *text = textOf();
        return text ? text->textAfterOffset(offset, boundaryType, startOffset, endOffset)
                    : QString();
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override
    {
        *startOffset = *endOffset = -1;
        QAccessibleTextInterface *text = textOf();
        return text ? text->textAtOffset(offset, boundaryType, startOffset, endOffset) : QString();
    }
    int characterCount() const override
    {
        QAccessibleTextInterface *text = textOf();
        return text ? text->characterCount() : 0;
    }
    QRect characterRect(int offset) const override
    {
        QAccessibleTextInterface *text = textOf();
        return text && m_tree ? m_tree->toShown(text->characterRect(offset)) : QRect();
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        QAccessibleTextInterface *text = textOf();
        return text && m_tree ? text->offsetAtPoint(m_tree->toPage(point)) : -1;
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        if (QAccessibleTextInterface *text = textOf())
            text->scrollToSubstring(startIndex, endIndex);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        QAccessibleTextInterface *text = textOf();
        return text ? text->attributes(offset, startOffset, endOffset) : QString();
    }

    // ---- editable text
    void deleteText(int startOffset, int endOffset) override
    {
        if (QAccessibleEditableTextInterface *text = editableTextOf())
            text->deleteText(startOffset, endOffset);
    }
    void insertText(int offset, const QString &text) override
    {
        if (QAccessibleEditableTextInterface *editable = editableTextOf())
            editable->insertText(offset, text);
    }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (QAccessibleEditableTextInterface *editable = editableTextOf())
            editable->replaceText(startOffset, endOffset, text);
    }

    // ---- value
    QVariant currentValue() const override
    {
        QAccessibleValueInterface *value = valueOf();
        return value ? value->currentValue() : QVariant();
    }
    void setCurrentValue(const QVariant &newValue) override
    {
        if (QAccessibleValueInterface *value = valueOf())
            value->setCurrentValue(newValue);
    }
    QVariant maximumValue() const override
    {
        QAccessibleValueInterface *value = valueOf();
        return value ? value->maximumValue() : QVariant();
    }
    QVariant minimumValue() const override
    {
        QAccessibleValueInterface *value = valueOf();
        return value ? value->minimumValue() : QVariant();
    }
    QVariant minimumStepSize() const override
    {
        QAccessibleValueInterface *value = valueOf();
        return value ? value->minimumStepSize() : QVariant();
    }

    // ---- actions
    QStringList actionNames() const override
    {
        QAccessibleActionInterface *actions = actionsOf();
        return actions ? actions->actionNames() : QStringList();
    }
    QString localizedActionName(const QString &name) const override
    {
        QAccessibleActionInterface *actions = actionsOf();
        return actions ? actions->localizedActionName(name) : QString();
    }
    QString localizedActionDescription(const QString &name) const override
    {
        QAccessibleActionInterface *actions = actionsOf();
        return actions ? actions->localizedActionDescription(name) : QString();
    }
    void doAction(const QString &actionName) override
    {
        if (QAccessibleActionInterface *actions = actionsOf())
            actions->doAction(actionName);
    }
    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        QAccessibleActionInterface *actions = actionsOf();
        return actions ? actions->keyBindingsForAction(actionName) : QStringList();
    }

private:
    QAccessibleInterface *standIn(QAccessibleInterface *object) const
    {
        return m_tree ? m_tree->standInFor(object) : nullptr;
    }
    QAccessibleTextInterface *textOf() const
    {
        QAccessibleInterface *object = pageObject();
        return object ? object->textInterface() : nullptr;
    }
    QAccessibleEditableTextInterface *editableTextOf() const
    {
        QAccessibleInterface *object = pageObject();
        return object ? object->editableTextInterface() : nullptr;
    }
    QAccessibleValueInterface *valueOf() const
    {
        QAccessibleInterface *object = pageObject();
        return object ? object->valueInterface() : nullptr;
    }
    QAccessibleActionInterface *actionsOf() const
    {
        QAccessibleInterface *object = pageObject();
        return object ? object->actionInterface() : nullptr;
    }

    QPointer<OffscreenPageTree> m_tree;
    QAccessible::Id m_pageObject;
};

QWebEngineView *hiddenViewOf(const QObject *object)
{
    for (const QObject *at = object; at; at = at->parent()) {
        if (const auto *view = qobject_cast<const QWebEngineView *>(at)) {
            for (OffscreenBrowser *browser : OffscreenBrowsers()) {
                if (browser->viewWindow() == view)
                    return const_cast<QWebEngineView *>(view);
            }
            return nullptr;
        }
    }
    return nullptr;
}

OffscreenBrowser *browserOfView(const QWidget *view)
{
    for (OffscreenBrowser *browser : OffscreenBrowsers()) {
        if (browser->viewWindow() == view)
            return browser;
    }
    return nullptr;
}

std::unique_ptr<QAccessibleEvent> sameEventFor(QAccessibleEvent *event,
                                               QAccessibleInterface *standIn)
{
    switch (event->type()) {
    case QAccessible::TextInserted:
        if (auto *inserted = dynamic_cast<QAccessibleTextInsertEvent *>(event)) {
            auto copy = std::make_unique<QAccessibleTextInsertEvent>(
                standIn, inserted->changePosition(), inserted->textInserted());
            copy->setCursorPosition(inserted->cursorPosition());
            return copy;
        }
        break;
    case QAccessible::TextRemoved:
        if (auto *removed = dynamic_cast<QAccessibleTextRemoveEvent *>(event)) {
            auto copy = std::make_unique<QAccessibleTextRemoveEvent>(
                standIn, removed->changePosition(), removed->textRemoved());
            copy->setCursorPosition(removed->cursorPosition());
            return copy;
        }
        break;
    case QAccessible::TextUpdated:
        if (auto *updated = dynamic_cast<QAccessibleTextUpdateEvent *>(event)) {
            auto copy = std::make_unique<QAccessibleTextUpdateEvent>(
                standIn, updated->changePosition(), updated->textRemoved(),
                updated->textInserted());
            copy->setCursorPosition(updated->cursorPosition());
            return copy;
        }
        break;
    case QAccessible::TextSelectionChanged:
        if (auto *selection = dynamic_cast<QAccessibleTextSelectionEvent *>(event)) {
            auto copy = std::make_unique<QAccessibleTextSelectionEvent>(
                standIn, selection->selectionStart(), selection->selectionEnd());
            copy->setCursorPosition(selection->cursorPosition());
            return copy;
        }
        break;
    case QAccessible::TextCaretMoved:
        if (auto *cursor = dynamic_cast<QAccessibleTextCursorEvent *>(event))
            return std::make_unique<QAccessibleTextCursorEvent>(standIn, cursor->cursorPosition());
        break;
    case QAccessible::ValueChanged:
        if (auto *value = dynamic_cast<QAccessibleValueChangeEvent *>(event))
            return std::make_unique<QAccessibleValueChangeEvent>(standIn, value->value());
        break;
    case QAccessible::StateChanged:
        if (auto *state = dynamic_cast<QAccessibleStateChangeEvent *>(event))
            return std::make_unique<QAccessibleStateChangeEvent>(standIn, state->changedStates());
        break;
    default:
        break;
    }
    return std::make_unique<QAccessibleEvent>(standIn, event->type());
}

} // namespace

OffscreenPageTree::OffscreenPageTree(OffscreenBrowser *browser)
    : QObject(browser), m_browser(browser)
{}

OffscreenPageTree::~OffscreenPageTree()
{
    for (QAccessible::Id standIn : std::as_const(m_standIns))
        QAccessible::deleteAccessibleInterface(standIn);
}

OffscreenPageTree *OffscreenPageTree::of(OffscreenBrowser *browser)
{
    if (!browser)
        return nullptr;
    if (auto *tree = browser->findChild<OffscreenPageTree *>(QString(), Qt::FindDirectChildrenOnly))
        return tree;
    return new OffscreenPageTree(browser);
}

OffscreenPageTree *OffscreenPageTree::ofViewWidget(const QObject *widget)
{
    QWebEngineView *view = hiddenViewOf(widget);
    return view ? of(browserOfView(view)) : nullptr;
}

OffscreenPageTree *OffscreenPageTree::ofPageObject(QAccessibleInterface *object)
{
    // The engine gives each of its objects a plain QObject under its parent's, and the root's
    // under the view; the interfaces of widgets (the view's own) are not page objects. An
    // object made before its parent had one has none: its ancestors tell.
    int depth = 0;
    for (QAccessibleInterface *at = object; at && depth < 512; at = at->parent(), ++depth) {
        QObject *owner = at->object();
        if (!owner)
            continue;
        if (owner->isWidgetType() && at == object)
            return nullptr;
        return ofViewWidget(owner);
    }
    return nullptr;
}

QAccessibleInterface *OffscreenPageTree::pageRoot() const
{
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(m_browser->view());
    return view && view->isValid() ? view->child(0) : nullptr;
}

QWidget *OffscreenPageTree::panel() const
{
    return m_browser->bufferPanel();
}

QAccessibleInterface *OffscreenPageTree::panelInterface() const
{
    QWidget *shownOn = panel();
    return shownOn ? QAccessible::queryAccessibleInterface(shownOn) : nullptr;
}

QAccessibleInterface *OffscreenPageTree::standInFor(QAccessibleInterface *pageObject)
{
    if (!pageObject)
        return nullptr;
    const QAccessible::Id objectId = QAccessible::uniqueId(pageObject);
    if (QAccessible::Id known = m_standIns.value(objectId)) {
        if (QAccessibleInterface *standIn = QAccessible::accessibleInterface(known))
            return standIn;
    }
    if (m_standIns.size() >= m_sweepAt)
        forgetGoneObjects();
    auto *standIn = new OffscreenPageNode(this, objectId);
    m_standIns.insert(objectId, QAccessible::registerAccessibleInterface(standIn));
    return standIn;
}

void OffscreenPageTree::forgetGoneObjects()
{
    for (auto it = m_standIns.begin(); it != m_standIns.end();) {
        if (QAccessible::accessibleInterface(it.key())) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        it = m_standIns.erase(it);
    }
    m_sweepAt = std::max(256, int(m_standIns.size()) * 2);
}

QRect OffscreenPageTree::toShown(const QRect &pageRect) const
{
    TBufferPanel *shownOn = m_browser->bufferPanel();
    if (!shownOn || pageRect.isNull())
        return pageRect;
    const PanelGeometry geometry = shownOn->Geometry();
    const QPointF viewOrigin = m_browser->view()->mapToGlobal(QPointF(0, 0));
    const double scale = geometry.ShownScale();
    const QRectF inView(QPointF(pageRect.topLeft()) - viewOrigin, QSizeF(pageRect.size()));
    const QRectF shown(geometry.ShownOrigin() + inView.topLeft() * scale, inView.size() * scale);
    return shown.toRect();
}

QPoint OffscreenPageTree::toPage(const QPoint &shownPoint) const
{
    TBufferPanel *shownOn = m_browser->bufferPanel();
    if (!shownOn)
        return shownPoint;
    const PanelGeometry geometry = shownOn->Geometry();
    const QPointF viewOrigin = m_browser->view()->mapToGlobal(QPointF(0, 0));
    return (viewOrigin + (QPointF(shownPoint) - geometry.ShownOrigin()) / geometry.ShownScale())
        .toPoint();
}

std::unique_ptr<QAccessibleEvent> OffscreenPageTree::translate(QAccessibleEvent *event,
                                                               QAccessibleInterface *pageObject)
{
    QAccessibleInterface *standIn = standInFor(pageObject);
    if (!standIn || !panel())
        return nullptr;
    return sameEventFor(event, standIn);
}

} // namespace runtime_detail
