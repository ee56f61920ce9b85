// Popup hosts on real Chromium: new-window requests routed from the main browser, popups
// rendered off-screen and drawn by their host windows.

#include "ProgramFixture.h"

#include "browser/Unit1.h"
#include "browser/uMainForm.h"
#include "platform/Application.h"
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
#include <QProcess>
#include <QTest>

namespace {

const QString Mobile = QStringLiteral("09120000000");
const QString Password = QStringLiteral("quillmere");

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
        MainForm->show();
        ASSERT_TRUE(waitFor([] { return MainForm->PreparedPopupHost() != nullptr; }));
        MainForm->Chromium1->LoadURL(https(page));
        ASSERT_TRUE(waitForPage(MainForm->Chromium1, https(page)));
        service.clearLog();
    }

    QList<TChildForm *> hostsWithPopups() const
    {
        QList<TChildForm *> hosts;
        for (TChildForm *host : MainForm->findChildren<TChildForm *>(QString(),
                                                                    Qt::FindDirectChildrenOnly)) {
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
        evaluate(component,
                 QStringLiteral("document.getElementById('%1').click(); true").arg(id));
    }

    // The colour at a point of what the host's panel shows on the screen.
    QColor panelColourAt(TChildForm *host, QPoint point)
    {
        const QImage image = host->Panel1->grab().toImage();
        return image.pixelColor(point * image.devicePixelRatio());
    }

    // X11 map state of a native window ("IsViewable", "IsUnMapped", ...).
    static QString mapStateOf(WId window)
    {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
        xwininfo.waitForFinished(10000);
        for (const QByteArray &line : xwininfo.readAllStandardOutput().split('\n')) {
            if (line.contains("Map State:"))
                return QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
        }
        return QStringLiteral("unknown");
    }
};

TEST_F(PopupHosts, ScriptWithWindowFeaturesOpensAHostOfTheRequestedSizeThatDrawsThePage)
{
    startSignedIn();
    clickLink(MainForm->Chromium1, QStringLiteral("popup"));
    TChildForm *host = waitForShownHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->size(), QSize(420, 300));
    EXPECT_EQ(host->PopupFeatures().width, 420);
    // The band at the top of the popup's page, drawn from the panel's own buffer.
    ASSERT_TRUE(waitFor([&] { return panelColourAt(host, {40, 110}) == QColor(0x15, 0x65, 0xc0); }))
        << panelColourAt(host, {40, 110}).name().toStdString();
    EXPECT_TRUE(waitFor([&] { return host->windowTitle() == QStringLiteral("پنجره بازشو"); }));

    // Nothing of the engine's reaches the screen for it.
    const QList<runtime_detail::OffscreenBrowser *> browsers = runtime_detail::OffscreenBrowsers();
    ASSERT_EQ(browsers.size(), 1);
    EXPECT_EQ(mapStateOf(browsers.first()->viewWindow()->winId()), QStringLiteral("IsUnMapped"));
    EXPECT_EQ(mapStateOf(host->winId()), QStringLiteral("IsViewable"));
}

} // namespace
