#pragma once

// The find bar of a window that shows a page: a row of our own at the window's top edge, right
// to left with Persian labels. It finds as the person types, says "n از m" (the match selected
// and how many there are) or that there is none, steps through the matches with Enter and
// Shift+Enter (and F3 and Shift+F3, also while the page has the focus), and Esc closes it and
// gives the page its focus back. Thread: main.

#include <QFrame>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;
class TChromium;

class FindBar : public QFrame
{
    Q_OBJECT
public:
    // A bar over the top edge of `window`, finding in `component`'s page; `focusPage` gives the
    // page the keyboard focus.
    FindBar(QWidget *window, TChromium *component, std::function<void()> focusPage);

    // Shows the bar with the keyboard focus in its field, the text there selected.
    void openBar();
    // Hides the bar, ends finding and gives the page the focus.
    void closeBar();
    // The next (or previous) match of the text in the field; opens the bar when it is closed.
    void step(bool forward);

    // What the bar says now ("۲ از ۵", "یافت نشد" or nothing).
    QString countText() const;
    QLineEdit *field() const { return m_field; }

    // The engine's answer to a find of this bar.
    void showResult(int count, int activeMatch);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void findAsTyped(const QString &text);
    void place();

    TChromium *m_component;
    std::function<void()> m_focusPage;
    QLineEdit *m_field;
    QLabel *m_count;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_close;
};

// A whole number in Persian digits ("۱۲۵").
QString PersianNumber(int number);
