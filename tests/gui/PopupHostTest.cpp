// Popup hosts on real Chromium: new-window requests routed from the main browser, popups
// rendered off-screen and drawn by their host windows.

#include "PopupHostFixture.h"

namespace {

TEST_F(PopupHosts, ScriptWithWindowFeaturesOpensAHostOfTheRequestedSizeThatDrawsThePage)
{
    startSignedIn();
    clickLink(MainForm->Chromium1, QStringLiteral("popup"));
    TChildForm *host = waitForShownHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->size(), QSize(420, 300));
    EXPECT_EQ(host->PopupFeatures().width, 420);
    // The band at the top of the popup's page, drawn from the panel's own buffer.
    ASSERT_TRUE(waitFor([&] {
        return panelColourAt(host, {40, 110}) == QColor(0x15, 0x65, 0xc0);
    })) << panelColourAt(host, {40, 110}).name().toStdString();
    EXPECT_TRUE(waitFor([&] { return host->windowTitle() == QStringLiteral("پنجره بازشو"); }));

    // Nothing of the engine's reaches the screen for it.
    const QList<runtime_detail::OffscreenBrowser *> browsers = runtime_detail::OffscreenBrowsers();
    ASSERT_EQ(browsers.size(), 1);
    EXPECT_EQ(mapStateOf(browsers.first()->viewWindow()->winId()), QStringLiteral("IsUnMapped"));
    EXPECT_EQ(mapStateOf(host->winId()), QStringLiteral("IsViewable"));

    // The same address also reaches the document window, with the credentials on this host.
    EXPECT_TRUE(documentWindowShows(withSuffix(https(QStringLiteral("/demo/popup.php")))))
        << documentUrl().toStdString();
}

// Notes the order in which the pages' requests leave and windows are shown.
class EventOrder : public QObject
{
public:
    QStringList seen;

    void watchShow(QWidget *window, const QString &name)
    {
        m_names.insert(window, name);
        window->installEventFilter(this);
    }
    void watchRequests(TChromium *component, const QString &name)
    {
        auto before = component->OnBeforeResourceLoad;
        component->OnBeforeResourceLoad =
            [this, name, before](QObject *sender, const ICefBrowser &browser,
                                 const ICefFrame &frame, const ICefRequest &request) {
                if (frame.IsMain())
                    seen.append(name + QStringLiteral(" asked for"));
                if (before)
                    before(sender, browser, frame, request);
            };
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_names.contains(watched))
            seen.append(m_names.value(watched) + QStringLiteral(" shown"));
        return false;
    }

private:
    QHash<QObject *, QString> m_names;
};

TEST_F(PopupHosts, ThePopupsPageIsAskedForBeforeTheDocumentWindowLoadsOrShows)
{
    startSignedIn();
    TChildForm *prepared = MainForm->PreparedPopupHost();
    ASSERT_NE(prepared, nullptr);
    EventOrder order;
    order.watchRequests(prepared->Chromium1, QStringLiteral("popup"));
    order.watchRequests(Form1->Chromium1, QStringLiteral("document"));
    order.watchShow(Form1, QStringLiteral("document"));
    clickLink(MainForm->Chromium1, QStringLiteral("popup"));
    ASSERT_TRUE(runUntil([&] { return order.seen.size() >= 3; }));
    ASSERT_TRUE(documentWindowShows(withSuffix(https(QStringLiteral("/demo/popup.php")))));
    ASSERT_GE(order.seen.size(), 3) << order.seen.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(order.seen.first().toStdString(), "popup asked for")
        << order.seen.join(QStringLiteral(", ")).toStdString();
}

TEST_F(PopupHosts, BlankTargetLinksReachTheDocumentWindowWithTheSuffixOnlyOnTheServiceHost)
{
    startSignedIn();
    clickLink(MainForm->Chromium1, QStringLiteral("blank"));
    EXPECT_TRUE(
        documentWindowShows(withSuffix(https(QStringLiteral("/demo/document.php?from=blank")))))
        << documentUrl().toStdString();

    clickLink(MainForm->Chromium1, QStringLiteral("other"));
    const QString other =
        QStringLiteral("https://localhost:%1/demo/document.php?from=other").arg(service.port());
    EXPECT_TRUE(documentWindowShows(other)) << documentUrl().toStdString();
    // No popup host and no window of the engine's own took either of them.
    EXPECT_TRUE(hostsWithPopups().isEmpty());
    EXPECT_EQ(foreignWindowsOnScreen(), 0);
    EXPECT_TRUE(shell.opened.isEmpty());
}

TEST_F(PopupHosts, InstallableAddressesGoToTheSystemHandlerAndNotToTheDocumentWindow)
{
    QDesktopServices::setUrlHandler(QStringLiteral("ftp"), &shell, "open");
    startSignedIn();
    clickLink(MainForm->Chromium1, QStringLiteral("exe"));
    clickLink(MainForm->Chromium1, QStringLiteral("apk"));
    clickLink(MainForm->Chromium1, QStringLiteral("report"));
    openBlankTarget(QStringLiteral("ftp://127.0.0.1/tool.exe"));
    ASSERT_TRUE(waitFor([&] { return shell.opened.size() >= 3; }));
    QTest::qWait(1500);
    QDesktopServices::unsetUrlHandler(QStringLiteral("ftp"));
    EXPECT_EQ(shell.opened,
              QStringList({https(QStringLiteral("/demo/setup.exe")),
                           https(QStringLiteral("/demo/app.apk")),
                           https(QStringLiteral("/demo/report.php?type=executive"))}));
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(documentUrl(), PreloaderPageAddress());
    EXPECT_TRUE(service.requestsFor(QStringLiteral("/demo/setup.exe")).isEmpty());
    EXPECT_TRUE(service.requestsFor(QStringLiteral("/demo/report.php")).isEmpty());
}

TEST_F(PopupHosts, ScriptAndFileAddressesNeverReachTheDocumentWindow)
{
    startSignedIn();
    // Put something in the document window first: a script address would run inside it.
    clickLink(MainForm->Chromium1, QStringLiteral("blank"));
    const QString document = withSuffix(https(QStringLiteral("/demo/document.php?from=blank")));
    ASSERT_TRUE(documentWindowShows(document));
    evaluate(MainForm->Chromium1,
             QStringLiteral("window.open(\"javascript:document.title='taken'\", '_blank'); "
                            "window.open(\" JavaScript:document.title='taken'\", '_blank'); "
                            "window.open(\"java\\tscript:document.title='taken'\", '_blank'); "
                            "window.open('', '_blank'); window.open(); "
                            "const link = document.createElement('a');"
                            " link.href = \"javascript:document.title='taken'\";"
                            " link.target = '_blank'; document.body.append(link); link.click(); "
                            "window.open('data:text/html,<title>data</title>', '_blank'); "
                            "window.open('file:///etc/hostname', '_blank'); true"));
    QTest::qWait(2000);
    EXPECT_EQ(documentUrl(), document);
    EXPECT_NE(Form1->Chromium1->Browser().Title(), QStringLiteral("taken"));
    EXPECT_EQ(foreignWindowsOnScreen(), 0);
}

TEST_F(PopupHosts, APopupOnTheBlankPageIsHostedAndBlanksTheDocumentWindow)
{
    startSignedIn();
    evaluate(MainForm->Chromium1,
             QStringLiteral("window.open('about:blank', 'empty', 'width=300,height=200'); true"));
    TChildForm *host = waitForShownHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->size(), QSize(300, 200));
    EXPECT_TRUE(documentWindowShows(QStringLiteral("about:blank")));
}

TEST_F(PopupHosts, TwoPopupsBeforeTheNextHostIsReadyHostTheFirstAndRouteBoth)
{
    startSignedIn();
    // Hold back the preparation of the next host until both requests have been answered.
    int requests = 0;
    auto beforePopup = MainForm->Chromium1->OnBeforePopup;
    MainForm->Chromium1->OnBeforePopup = [&](auto &&...args) {
        ++requests;
        beforePopup(args...);
    };
    HeldBackMessages heldBack(MainForm, WM_APP_PREPARE_NEXT_POPUP);
    evaluate(MainForm->Chromium1,
             QStringLiteral("window.open('/demo/popup.php?n=1', 'first', 'width=300,height=200');"
                            " window.open('/demo/popup.php?n=2', 'second', 'width=320,height=220');"
                            " true"));
    ASSERT_TRUE(waitFor([&] { return requests == 2; }));
    heldBack.release();

    TChildForm *host = waitForShownHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->size(), QSize(300, 200));
    QTest::qWait(1000);
    EXPECT_EQ(hostsWithPopups().size(), 1);
    EXPECT_TRUE(documentWindowShows(withSuffix(https(QStringLiteral("/demo/popup.php?n=2")))))
        << documentUrl().toStdString();
    EXPECT_EQ(foreignWindowsOnScreen(), 0);
}

TEST_F(PopupHosts, APopupOfAPopupGoesToTheNextPreparedHostAndBlankTargetsInsideOpenNothing)
{
    startSignedIn();
    clickLink(MainForm->Chromium1, QStringLiteral("popup"));
    TChildForm *first = waitForShownHost();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitFor([&] { return !first->Chromium1->Browser().IsLoading(); }));
    // The first popup, requested by the main browser, was routed to the document window too.
    const QString routed = withSuffix(https(QStringLiteral("/demo/popup.php")));
    ASSERT_TRUE(documentWindowShows(routed));
    service.clearLog();

    clickLink(first->Chromium1, QStringLiteral("blank"));
    clickLink(first->Chromium1, QStringLiteral("nested"));
    TChildForm *second = waitForShownHost(2);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->size(), QSize(360, 260));
    QTest::qWait(1000);
    // Neither request of the popup went to the document window.
    EXPECT_EQ(documentUrl(), routed);
    EXPECT_TRUE(service.requestsFor(QStringLiteral("/demo/document.php")).isEmpty());
    EXPECT_EQ(foreignWindowsOnScreen(), 0);
}

TEST_F(PopupHosts, ClosingAHostFreesItAndTellsItsOwner)
{
    startSignedIn();
    clickLink(MainForm->Chromium1, QStringLiteral("popup"));
    QPointer<TChildForm> host = waitForShownHost();
    ASSERT_TRUE(host);
    const QPointer<TChildForm> prepared = MainForm->PreparedPopupHost();
    EventCounter destroyedMessages(MainForm, WM_APP_POPUP_DESTROYED);

    host->close();
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(host->Closing());
    ASSERT_TRUE(waitFor([&] { return host.isNull(); }));
    EXPECT_TRUE(waitFor([&] { return destroyedMessages.count == 1; }));
    EXPECT_TRUE(runtime_detail::OffscreenBrowsers().isEmpty());
    // The prepared host is untouched and takes the next popup.
    EXPECT_TRUE(prepared);
    clickLink(MainForm->Chromium1, QStringLiteral("popup"));
    EXPECT_EQ(waitForShownHost(), prepared.data());
}

TEST_F(PopupHosts, AnOpenSelectListIsDrawnOverTheViewAndAClickChoosesAnOption)
{
    startSignedIn();
    clickLink(MainForm->Chromium1, QStringLiteral("popup"));
    TChildForm *host = waitForShownHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(waitFor([&] { return !host->Chromium1->Browser().IsLoading(); }));
    const QJsonObject select = boundsOf(host->Chromium1, QStringLiteral("choice"));
    const TCefMouseEvent onSelect{int(select["x"].toDouble() + select["width"].toDouble() / 2),
                                  int(select["y"].toDouble() + select["height"].toDouble() / 2), 0};
    host->Chromium1->SendMouseClickEvent(onSelect, MBT_LEFT, false, 1);
    host->Chromium1->SendMouseClickEvent(onSelect, MBT_LEFT, true, 1);

    ASSERT_TRUE(waitFor(
        [&] { return host->PaintState().ShowsPopUp() && host->PaintState().PopUpBitmap(); }));
    const TRect list = host->PaintState().PopUpRect();
    EXPECT_GT(list.Right - list.Left, 20);
    EXPECT_GT(list.Bottom - list.Top, 40);
    // The select sits near the bottom of the view: as on a screen the size of the view, the
    // list opens above it, inside the view, and the panel shows the list's own pixels there.
    const double scale = GlobalCEFApp->DeviceScaleFactor();
    const int fieldTop = int(select["y"].toDouble() * scale);
    EXPECT_GE(list.Top, 0);
    EXPECT_LT(list.Bottom, int((select["y"].toDouble() + select["height"].toDouble() / 2) * scale));
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    EXPECT_LE(list.Bottom, fieldTop + 1);
#else
    // Qt WebEngine 6.8 lays a list that begins inside a device pixel out again a few times after
    // it opens, a pixel taller each time (92, 93, 94 and under load up to 96 at a scale of 1.5):
    // its lower edge may reach a little over the field's top edge.
    EXPECT_LE(list.Bottom, fieldTop + (scale == std::floor(scale) ? 1 : int(6 * scale)));
#endif
    ASSERT_TRUE(waitFor([&] {
        const QImage panel = host->Panel1->grab().toImage();
        const TBitmap *bitmap = host->PaintState().PopUpBitmap();
        for (int y = 0; y < bitmap->Height(); y += 7) {
            for (int x = 0; x < bitmap->Width(); x += 5) {
                uint32_t pixel;
                std::memcpy(&pixel, bitmap->Scanline(y) + x * 4, 4);
                if (panel.pixel(list.Left + x, list.Top + y) != (pixel | 0xFF000000))
                    return false;
            }
        }
        return true;
    }));
    host->grab().save(artifactPath(QStringLiteral("popup-host-select.png")));
    // Nothing of the list reaches the screen either.
    QWidget *listWidget = runtime_detail::OffscreenBrowsers().first()->openPopupWidget();
    ASSERT_NE(listWidget, nullptr);
    EXPECT_EQ(mapStateOf(listWidget->winId()), QStringLiteral("IsUnMapped"));

    // The third of four options.
    const int itemHeight = (list.Bottom - list.Top + 1) / 4;
    const TCefMouseEvent onThird{int((list.Left + list.Right) / 2 / scale),
                                 int((list.Top + itemHeight * 5 / 2) / scale), 0};
    host->Chromium1->SendMouseClickEvent(onThird, MBT_LEFT, false, 1);
    host->Chromium1->SendMouseClickEvent(onThird, MBT_LEFT, true, 1);
    EXPECT_TRUE(waitFor([&] {
        return evaluate(host->Chromium1, QStringLiteral("document.getElementById('choice').value"))
                   .toString() == QStringLiteral("3");
    }));
    // Closing the list takes it off the view.
    EXPECT_TRUE(waitFor([&] {
        return !host->PaintState().ShowsPopUp() && host->PaintState().PopUpRect() == TRect();
    }));
}

TEST_F(PopupHosts, AResizeBurstSendsOneResizeAtATimeAndEndsInAMatchingBuffer)
{
    startSignedIn();
    clickLink(MainForm->Chromium1, QStringLiteral("popup"));
    TChildForm *host = waitForShownHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return !host->PaintState().Resizing() && host->Panel1->BufferIsResized(); }));
    QTest::qWait(300);

    QList<QSize> asked;
    auto answer = host->Chromium1->OnGetViewRect;
    host->Chromium1->OnGetViewRect = [&](QObject *sender, const ICefBrowser &browser,
                                         TCefRect &rect) {
        answer(sender, browser, rect);
        asked.append(QSize(rect.width, rect.height));
    };
    for (const QSize size :
         {QSize(500, 360), QSize(540, 380), QSize(580, 400), QSize(620, 420), QSize(640, 430)})
        host->setFixedSize(size);
    // Only the first size reached the browser; the rest wait for its paint.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(host->PaintState().Resizing());
    EXPECT_TRUE(host->PaintState().PendingResize());

    const QSize panel(host->Panel1->Geometry().DeviceWidth(),
                      host->Panel1->Geometry().DeviceHeight());
    ASSERT_TRUE(waitFor([&] {
        return !host->PaintState().Resizing() && !host->PaintState().PendingResize() &&
               host->Panel1->BufferIsResized();
    }));
    QTest::qWait(500);
    EXPECT_LE(asked.size(), 3);
    const double scale = GlobalCEFApp->DeviceScaleFactor();
    EXPECT_EQ(asked.last(), QSize(int(std::floor(panel.width() / scale)),
                                  int(std::floor(panel.height() / scale))));
    // The page fills the new size: its band reaches the wider view.
    EXPECT_TRUE(waitFor([&] {
        return panelColourAt(host, {580, 110}) == QColor(0x15, 0x65, 0xc0);
    }));
}

TEST_F(PopupHosts, HostsHonourTheScreensScale)
{
    startSignedIn();
    const double scale = GlobalCEFApp->DeviceScaleFactor();
    if (MainForm->devicePixelRatioF() == 1.0)
        GTEST_SKIP() << "runs with a screen scale (QT_SCALE_FACTOR=1.5 or 1.25)";
    EXPECT_DOUBLE_EQ(scale, MainForm->devicePixelRatioF());
    clickLink(MainForm->Chromium1, QStringLiteral("popup"));
    TChildForm *host = waitForShownHost();
    ASSERT_NE(host, nullptr);
    // The page asked for 420 × 300 of its own pixels.
    EXPECT_EQ(host->size(), QSize(420, 300));
    ASSERT_TRUE(
        waitFor([&] { return !host->PaintState().Resizing() && host->Panel1->BufferIsResized(); }));
    TCefRect view;
    host->Chromium1GetViewRect(host->Chromium1, host->Chromium1->Browser(), view);
    EXPECT_EQ(view.width, int(std::floor(host->Panel1->Geometry().DeviceWidth() / scale)));
    EXPECT_EQ(view.height, int(std::floor(host->Panel1->Geometry().DeviceHeight() / scale)));
    EXPECT_EQ(host->Panel1->BufferWidth(), FrameSizeForView(view.width, scale));
    EXPECT_EQ(host->Panel1->BufferHeight(), FrameSizeForView(view.height, scale));
    EXPECT_EQ(evaluate(host->Chromium1, QStringLiteral("window.innerWidth")).toInt(), view.width);
    EXPECT_DOUBLE_EQ(
        evaluate(host->Chromium1, QStringLiteral("window.devicePixelRatio")).toDouble(), scale);
    EXPECT_TRUE(waitFor([&] {
        return panelColourAt(host, {40, 110}) == QColor(0x15, 0x65, 0xc0);
    }));
    host->grab().save(artifactPath(QStringLiteral("popup-host-scale-%1.png").arg(scale)));
}

TEST_F(PopupHosts, TooltipAndCursorOfThePageReachThePanel)
{
    startSignedIn();
    clickLink(MainForm->Chromium1, QStringLiteral("popup"));
    TChildForm *host = waitForShownHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(waitFor([&] { return !host->Chromium1->Browser().IsLoading(); }));
    const auto moveOver = [&](const QString &id) {
        evaluate(host->Chromium1,
                 QStringLiteral("document.getElementById('%1').scrollIntoView({block: 'center'});"
                                " true")
                     .arg(id));
        const QJsonObject bounds = boundsOf(host->Chromium1, id);
        const TCefMouseEvent over{int(bounds["x"].toDouble() + bounds["width"].toDouble() / 2),
                                  int(bounds["y"].toDouble() + bounds["height"].toDouble() / 2), 0};
        // As a hand moves a mouse: more than one move, the page's scroll having settled (a move
        // right after a script's scroll is taken for the place before it).
        host->Chromium1->SendMouseMoveEvent(over, false);
        QTest::qWait(150);
        host->Chromium1->SendMouseMoveEvent(over, false);
    };
    moveOver(QStringLiteral("tip"));
    // The engine wraps right-to-left text in direction marks.
    EXPECT_TRUE(waitFor([&] {
        return host->Panel1->toolTip().contains(QStringLiteral("راهنمای این بخش"));
    })) << host->Panel1->toolTip().toStdString();
    moveOver(QStringLiteral("nested"));
    EXPECT_TRUE(waitFor([&] {
        return host->Panel1->testAttribute(Qt::WA_SetCursor) &&
               host->Panel1->cursor().shape() == Qt::PointingHandCursor;
    }));
    EXPECT_TRUE(waitFor([&] { return host->Panel1->toolTip().isEmpty(); }));
    moveOver(QStringLiteral("field"));
    EXPECT_TRUE(waitFor([&] { return host->Panel1->cursor().shape() == Qt::IBeamCursor; }));
}

TEST_F(PopupHosts, AnIdlePageCostsNoFramesAndAHiddenHostsPageIsToldItIsHidden)
{
    startSignedIn();
    clickLink(MainForm->Chromium1, QStringLiteral("popup"));
    TChildForm *host = waitForShownHost();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(waitFor(
        [&] { return !host->Chromium1->Browser().IsLoading() && !host->PaintState().Resizing(); }));
    QTest::qWait(1500);
    int paints = 0;
    auto paint = host->Chromium1->OnPaint;
    host->Chromium1->OnPaint = [&](auto &&...args) {
        ++paints;
        paint(args...);
    };
    QTest::qWait(1500);
    EXPECT_EQ(paints, 0);

    const auto visibility = [&] {
        return evaluate(host->Chromium1, QStringLiteral("document.visibilityState")).toString();
    };
    EXPECT_EQ(visibility(), QStringLiteral("visible"));
    host->Chromium1->WasHidden(true);
    EXPECT_TRUE(waitFor([&] { return visibility() == QStringLiteral("hidden"); }));
    host->Chromium1->WasHidden(false);
    EXPECT_TRUE(waitFor([&] { return visibility() == QStringLiteral("visible"); }));
}

TEST_F(PopupHosts, ThePageClosingItsWindowClosesTheHost)
{
    startSignedIn();
    clickLink(MainForm->Chromium1, QStringLiteral("popup"));
    QPointer<TChildForm> host = waitForShownHost();
    ASSERT_TRUE(host);
    evaluate(host->Chromium1, QStringLiteral("window.close(); true"));
    EXPECT_TRUE(waitFor([&] { return host.isNull(); }));
}

} // namespace
