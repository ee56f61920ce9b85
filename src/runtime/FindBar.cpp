#include "runtime/FindBar.h"

#include "runtime/Chromium.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

namespace {

const QString NoMatchText = QStringLiteral("یافت نشد");

QToolButton *newButton(QWidget *parent, const QString &text, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

QString PersianNumber(int number)
{
    return QLocale(QLocale::Persian, QLocale::Iran).toString(number);
}

FindBar::FindBar(QWidget *window, TChromium *component, std::function<void()> focusPage)
    : QFrame(window), m_component(component), m_focusPage(std::move(focusPage)),
      m_field(new QLineEdit(this)), m_count(new QLabel(this)),
      m_previous(newButton(this, QStringLiteral("▲"), QStringLiteral("قبلی"))),
      m_next(newButton(this, QStringLiteral("▼"), QStringLiteral("بعدی"))),
      m_close(newButton(this, QStringLiteral("✕"), QStringLiteral("بستن")))
{
    setObjectName(QStringLiteral("FindBar"));
    setLayoutDirection(Qt::RightToLeft);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("جستجو در صفحه"));
    m_field->setPlaceholderText(QStringLiteral("جستجو در صفحه"));
    m_field->setAccessibleName(QStringLiteral("جستجو در صفحه"));
    m_field->setMinimumWidth(220);
    m_field->setClearButtonEnabled(false);
    m_count->setMinimumWidth(70);
    m_count->setAlignment(Qt::AlignCenter);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    row->addWidget(m_field);
    row->addWidget(m_count);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_close);

    connect(m_field, &QLineEdit::textEdited, this, &FindBar::findAsTyped);
    connect(m_previous, &QToolButton::clicked, this, [this] { step(false); });
    connect(m_next, &QToolButton::clicked, this, [this] { step(true); });
    connect(m_close, &QToolButton::clicked, this, &FindBar::closeBar);
    m_field->installEventFilter(this);
    window->installEventFilter(this);
    hide();
}

void FindBar::openBar()
{
    place();
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    if (!m_field->text().isEmpty())
        m_component->Find(m_field->text(), true, false, false);
}

void FindBar::closeBar()
{
    if (isHidden())
        return;
    hide();
    m_component->StopFinding(false);
    if (m_focusPage)
        m_focusPage();
}

void FindBar::step(bool forward)
{
    if (isHidden()) {
        openBar();
        return;
    }
    if (!m_field->text().isEmpty())
        m_component->Find(m_field->text(), forward, false, true);
}

void FindBar::findAsTyped(const QString &text)
{
    if (text.isEmpty()) {
        m_component->StopFinding(true);
        showResult(0, 0);
        return;
    }
    m_component->Find(text, true, false, false);
}

void FindBar::showResult(int count, int activeMatch)
{
    if (isHidden())
        return; // the end of finding, as the bar closed
    if (m_field->text().isEmpty()) {
        m_count->clear();
        m_field->setStyleSheet(QString());
        return;
    }
    if (count == 0) {
        m_count->setText(NoMatchText);
        m_count->setStyleSheet(QStringLiteral("color: #b71c1c;"));
        m_field->setStyleSheet(QStringLiteral("background: #fde7e7;"));
        return;
    }
    m_count->setText(
        QStringLiteral("%1 از %2").arg(PersianNumber(activeMatch), PersianNumber(count)));
    m_count->setStyleSheet(QString());
    m_field->setStyleSheet(QString());
}

QString FindBar::countText() const
{
    return m_count->text();
}

void FindBar::place()
{
    adjustSize();
    const QWidget *window = parentWidget();
    // At the top edge, on the side the window's text begins (the right, right to left).
    const int margin = 16;
    const int x =
        window->layoutDirection() == Qt::RightToLeft ? window->width() - width() - margin : margin;
    move(std::max(0, x), 0);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
    case Qt::Key_Escape:
        closeBar();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        step(!shift);
        return true;
    case Qt::Key_F3:
        step(!shift);
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}
