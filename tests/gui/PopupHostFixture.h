#pragma once

// Popup hosts on real Chromium: the state after a sign-in, with the links page of the local
// service in the main browser, and helpers to open, find and look at popup hosts.

#include "ProgramFixture.h"

#include "browser/Unit1.h"
#include "browser/uMainForm.h"
#include "platform/WindowMessages.h"
#include "popup/uChildForm.h"
#include "runtime/BufferPanel.h"
#include "runtime/CefApplication.h"
#include "runtime/Chromium.h"
#include "runtime/OffscreenBrowser.h"
#include "service/ServiceEndpoints.h"
#include "service/Unit2.h"
#include "startup/Forms.h"
#include "startup/Unit3.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

// The three kinds of window that show a page, for tests that run once in each.
enum class WindowKind
{
    Main,
    Document,
    PopupHost,
};

inline void PrintTo(WindowKind kind, std::ostream *out)
{
    switch (kind) {
    case WindowKind::Main:
        *out << "the main window";
        return;
    case WindowKind::Document:
        *out << "the document window";
        return;
    case WindowKind::PopupHost:
        break;
    }
    *out << "a popup host";
}

inline const auto EachWindowKind =
    testing::Values(WindowKind::Main, WindowKind::Document, WindowKind::PopupHost);

inline std::string WindowKindName(const testing::TestParamInfo<WindowKind> &param)
{
    switch (param.param) {
    case WindowKind::Main:
        return "MainWindow";
    case WindowKind::Document:
        return "DocumentWindow";
    case WindowKind::PopupHost:
        break;
    }
    return "PopupHost";
}

inline const QString Mobile = QStringLiteral("09120000000");
inline const QString Password = QStringLiteral("quillmere");

// Holds back one kind of posted message to a window until released, then posts them again.
class HeldBackMessages : public QObject
{
public:
    HeldBackMessages(QObject *target, WindowMessage message) : m_target(target), m_message(message)
    {
        target->installEventFilter(this);
    }
    ~HeldBackMessages() override { release(); }
    void release()
    {
        if (!m_target)
            return;
        m_target->removeEventFilter(this);
        for (int i = 0; i < m_held; ++i)
            PostMessage(m_target, m_message);
        m_target = nullptr;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!IsWindowMessage(event, m_message))
            return false;
        ++m_held;
        return true;
    }

private:
    QObject *m_target;
    WindowMessage m_message;
    int m_held = 0;
};

class EventCounter : public QObject
{
public:
    EventCounter(QObject *target, WindowMessage message) : m_message(message)
    {
        target->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (IsWindowMessage(event, m_message))
            ++count;
        return false;
    }

private:
    WindowMessage m_message;
};

class PopupHosts : public ProgramFixture
{
protected:
    // The state after a sign-in: the main browser on the links page, the login window's
    // fields filled, the first popup host prepared.
    void startSignedIn(const QString &page = QStringLiteral("/demo/links.php"))
    {
        createWindows();
        splash->Timer1->stop();
        login->ui.mobile->setText(Mobile);
        login->ui.pass->setText(Password);
        // As the splash window does: the document window's browser starts in the background.
        Form1->show();
        Form1->hide();
        MainForm->show();
        ASSERT_TRUE(waitFor([] {
            return MainForm->PreparedPopupHost() != nullptr && Form1->Chromium1->Initialized();
        }));
        MainForm->Chromium1->LoadURL(https(page));
        ASSERT_TRUE(waitForPage(MainForm->Chromium1, https(page)));
        service.clearLog();
    }

    QList<TChildForm *> hostsWithPopups() const
    {
        QList<TChildForm *> hosts;
        for (TChildForm *host :
             MainForm->findChildren<TChildForm *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (host->ClientInitialized())
                hosts.append(host);
        }
        return hosts;
    }

    // Waits for the `count`th popup host to be shown with its page drawn.
    TChildForm *waitForShownHost(int count = 1)
    {
        TChildForm *shown = nullptr;
        waitFor([&] {
            const QList<TChildForm *> hosts = hostsWithPopups();
            if (hosts.size() < count || !hosts.at(count - 1)->isVisible())
                return false;
            shown = hosts.at(count - 1);
            return shown->Panel1->BufferWidth() > 0;
        });
        return shown;
    }

    void clickLink(TChromium *component, const QString &id)
    {
        evaluate(component, QStringLiteral("document.getElementById('%1').click(); true").arg(id));
    }

    // The colour at a point of what the host's panel shows on the screen.
    QColor panelColourAt(TChildForm *host, QPoint point)
    {
        const QImage image = host->Panel1->grab().toImage();
        return image.pixelColor(point * image.devicePixelRatio());
    }

    QString documentUrl() const { return currentUrl(Form1->Chromium1); }

    // Waits until the document window shows `url` (its browser has finished loading it).
    bool documentWindowShows(const QString &url, int timeoutMs = 20000)
    {
        return waitFor(
            [&] {
                const ICefBrowser browser = Form1->Chromium1->Browser();
                return Form1->isVisible() && browser.IsValid() && !browser.IsLoading() &&
                       browser.MainFrame().Url() == url;
            },
            timeoutMs);
    }

    QString withSuffix(const QString &url) const
    {
        return url + QStringLiteral("&duser=") + Mobile + QStringLiteral("&dpass=") + Password +
               QStringLiteral("&dsec=delphi");
    }

    // Opens `url` from the main browser's page as a link with a blank target.
    void openBlankTarget(const QString &url)
    {
        evaluate(MainForm->Chromium1,
                 QStringLiteral("(() => { const a = document.createElement('a'); a.href = %1;"
                                " a.target = '_blank'; document.body.appendChild(a); a.click();"
                                " return true; })()")
                     .arg(QLatin1Char('\'') + url + QLatin1Char('\'')));
    }

    // Windows on the screen besides the program's own.
    static int foreignWindowsOnScreen()
    {
        int count = 0;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !window->testAttribute(Qt::WA_DontShowOnScreen) &&
                window != splash && window != MainForm && window != Form1 && window != login &&
                !qobject_cast<TChildForm *>(window))
                ++count;
        }
        return count;
    }

    // The page's bounding rectangle of an element, in the view's logical units.
    QJsonObject boundsOf(TChromium *component, const QString &id)
    {
        const QString json =
            evaluate(component, QStringLiteral("JSON.stringify(document.getElementById('%1')"
                                               ".getBoundingClientRect())")
                                    .arg(id))
                .toString();
        return QJsonDocument::fromJson(json.toUtf8()).object();
    }

    // Where a test leaves a picture for people to look at (artifacts/ in the build folder).
    static QString artifactPath(const QString &name)
    {
        const QDir folder(QStringLiteral(QUILLMERE_TEST_ARTIFACTS));
        folder.mkpath(QStringLiteral("."));
        return folder.absoluteFilePath(name);
    }

    // The host in front with the keyboard focus on its panel, as after a user's click on it.
    bool focusHost(TChildForm *host)
    {
        host->raise();
        host->activateWindow();
        return waitFor(
            [&] { return QApplication::activeWindow() == host && host->Panel1->hasFocus(); });
    }

    // The screen position of the middle of a page element of a popup host, scrolled into view.
    QPoint screenPointOf(TChildForm *host, const QString &id)
    {
        evaluate(host->Chromium1,
                 QStringLiteral("document.getElementById('%1').scrollIntoView({block: 'center'});"
                                " true")
                     .arg(id));
        const QJsonObject bounds = boundsOf(host->Chromium1, id);
        return viewToScreen(host,
                            QPointF(bounds["x"].toDouble() + bounds["width"].toDouble() / 2,
                                    bounds["y"].toDouble() + bounds["height"].toDouble() / 2));
    }

    // A point of the host's view (logical units) on the screen, where its panel shows it.
    static QPoint viewToScreen(TChildForm *host, QPointF view)
    {
        const double scale = GlobalCEFApp->DeviceScaleFactor();
        const qreal ratio = host->Panel1->devicePixelRatioF();
        return host->Panel1->mapToGlobal((view * scale / ratio).toPoint());
    }

    // Real input through the window system (xdotool), waited for.
    static bool xdotool(const QStringList &arguments)
    {
        QProcess input;
        input.start(QStringLiteral("xdotool"), arguments);
        if (!input.waitForFinished(15000))
            return false;
        QTest::qWait(150); // for the events to arrive
        return input.exitCode() == 0;
    }

    static bool clickAt(QPoint screen, int repeat = 1)
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(screen.x()),
                        QString::number(screen.y()), QStringLiteral("click"),
                        QStringLiteral("--repeat"), QString::number(repeat),
                        QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
    }

    QString valueOf(TChildForm *host, const QString &id)
    {
        return evaluate(host->Chromium1,
                        QStringLiteral("document.getElementById('%1').value").arg(id))
            .toString();
    }

    // A host showing the popup page, loaded, in front and focused.
    TChildForm *openFocusedPopup(const QString &link = QStringLiteral("popup"))
    {
        clickLink(MainForm->Chromium1, link);
        TChildForm *host = waitForShownHost();
        if (!host || !waitFor([&] { return !host->Chromium1->Browser().IsLoading(); }) ||
            !focusHost(host))
            return nullptr;
        return host;
    }

    // X11 map state of a native window ("IsViewable", "IsUnMapped", ...).
    static QString mapStateOf(WId window)
    {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"),
                       {QStringLiteral("-id"), QString::number(window)});
        xwininfo.waitForFinished(10000);
        for (const QByteArray &line : xwininfo.readAllStandardOutput().split('\n')) {
            if (line.contains("Map State:"))
                return QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
        }
        return QStringLiteral("unknown");
    }
};
