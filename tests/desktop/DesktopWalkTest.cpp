// A user's walk through the real program on a real desktop session (tests/run-in-desktop
// starts the session): the splash and login windows show the desktop where they are
// see-through, sign-in, a popup that comes up in front with the keyboard, over the document
// window that shows its address too, ten times over, a popup host whose drop-down list picks
// the option under the pointer before and after the host is moved, and also when it is moved
// while the list is open, Persian typed into the host, and the main window closed with the
// program's exit status 0.
// Everything is seen on the screen and done with the real pointer and keyboard; the page in
// the popup host tells the local service what it was given.

#include "service/Credentials.h"
#include "support/LocalService.h"
#include "support/TemporaryFolder.h"

#include "DesktopScreen.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

// What differs between the sessions for a user's hand.
struct Desktop
{
    const char *name;
    // Whether windows have title bars to close and move them by (a window manager or a
    // compositor draws them). Without, a window is asked to close with the message a window
    // manager would send, and windows are not moved.
    bool titleBars;
    // The close button of a window's title bar, from the top-right corner of its content.
    QPoint closeButton;
    // How a window is moved while a drop-down list of the program is open. Where the press on
    // a title bar reaches the program first (which then closes the list as a click outside
    // it), the window manager is asked instead, as a pager or a keyboard move does.
    bool movesByWindowManagerRequest;
    // Whether the compositor moves a window that is dragged anywhere with Super held.
    bool movesWithSuper;
};

const Desktop Desktops[] = {
    {"bare", false, {}, false, false},
    {"openbox", true, {-10, -10}, true, false},
    {"weston-xwayland", true, {-14, -14}, false, true},
    {"weston-wayland", true, {-14, -14}, false, true},
};

// How many times the walk opens a popup and checks that it comes up in front: a host that is
// covered now and then shows up as a failure, not as luck.
constexpr int PopupRounds = 10;

const QString LoginPicture = QStringLiteral(QUILLMERE_PICTURES "/login.png");
const QString SplashPicture = QStringLiteral(QUILLMERE_PICTURES "/splash.png");

// The login window's controls lie over its picture (their places as the form has them).
const QList<QRect> LoginControls{{125, 184, 153, 31},
                                 {125, 234, 153, 31},
                                 {160, 288, 105, 49},
                                 {712, 8, 30, 25},
                                 {293, 461, 54, 23}};
const QPoint LoginButtonCentre(212, 312);
// The title of the popup's page, which the host takes.
const QString HostTitle = QStringLiteral("آزمون میزکار");
// The width the page asks of the popup host.
constexpr int PopupWidth = 560;

// Colours of the service's pages, which the walk finds them by.
constexpr QRgb StartPageHeader = 0xb71c1c;
constexpr QRgb DesktopPopupLink = 0x6a1b9a;
constexpr QRgb PopupBand = 0x1565c0;
// The same page's band in the document window.
constexpr QRgb DocumentBand = 0x4527a0;
constexpr QRgb ChoiceField = 0x00897b;
constexpr QRgb TextField = 0xfff59d;
// The drop-down list's rows, option 1 to 4.
constexpr QRgb OptionRows[] = {0xef6c00, 0x2e7d32, 0x6d4c41, 0x283593};

const Desktop *currentDesktop()
{
    const QByteArray name = qgetenv("QUILLMERE_DESKTOP");
    for (const Desktop &desktop : Desktops) {
        if (name == desktop.name)
            return &desktop;
    }
    return nullptr;
}

class DesktopWalk : public testing::Test
{
protected:
    void SetUp() override
    {
        desktop = currentDesktop();
        if (!desktop)
            GTEST_SKIP() << "runs in a desktop session: tests/run-in-desktop <session> ...";
        background = QColor(QString::fromLatin1(qgetenv("QUILLMERE_DESKTOP_BACKGROUND"))).rgb();
        shots = QStringLiteral(QUILLMERE_TEST_ARTIFACTS "/desktop-walks/") +
                QLatin1String(desktop->name);
        QDir(shots).removeRecursively();
        QDir().mkpath(shots);
        rememberCredentials();
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        if (HasFailure()) {
            keep(QStringLiteral("failed"), screen.shot());
            std::fprintf(stderr, "Screenshots: %s\nThe program's standard error:\n%s\n",
                         qPrintable(shots), program.readAllStandardError().constData());
        }
    }

    void rememberCredentials()
    {
        const ScopedEnvironment configHome("XDG_CONFIG_HOME",
                                           folder.file(QStringLiteral("config")));
        const ScopedWorkingDirectory workingDirectory(folder.path());
        SaveTextLine(QLatin1String(MobileNumberFileName), QStringLiteral("09120000000"));
        SaveTextLine(QLatin1String(PasswordFileName), ProtectPassword(QStringLiteral("quillmere")));
    }

    // The program as the session starts it, against the local service.
    void startProgram()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QStringList session = QString::fromLocal8Bit(qgetenv("QUILLMERE_SESSION_ENVIRONMENT"))
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : session) {
            const QString name = line.section(QLatin1Char('='), 0, 0);
            const QString value = line.section(QLatin1Char('='), 1);
            if (value.isEmpty())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           folder.file(QStringLiteral("config")));
        environment.insert(QStringLiteral("QUILLMERE_SERVICE_HOST"), service.host());
        environment.insert(QStringLiteral("QUILLMERE_EXTRA_CA_FILE"), service.caFile());
        environment.insert(QStringLiteral("QUILLMERE_DIALOG_LOG"),
                           folder.file(QStringLiteral("dialogs.jsonl")));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder.path());
        program.start(QStringLiteral(QUILLMERE_EXECUTABLE), QStringList());
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    void keep(const QString &step, const QImage &shot)
    {
        shot.save(shots + QLatin1Char('/') + QString::number(++shotNumber).rightJustified(2, u'0') +
                  QLatin1Char('-') + step + QStringLiteral(".png"));
    }

    // Looks at the screen until `find` finds something there; the last screenshot is kept
    // under `step`.
    template <typename Found>
    std::optional<Found> waitToSee(const QString &step,
                                   const std::function<std::optional<Found>(const QImage &)> &find,
                                   int timeoutMs = 20000)
    {
        QElapsedTimer waited;
        waited.start();
        QImage shot;
        std::optional<Found> found;
        do {
            shot = screen.shot();
            found = find(shot);
            if (found)
                break;
            QThread::msleep(100);
        } while (waited.elapsed() < timeoutMs);
        keep(step, shot);
        return found;
    }

    std::optional<QRect> waitForColour(const QString &step, QRgb colour, int timeoutMs = 20000)
    {
        return waitToSee<QRect>(
            step, [colour](const QImage &shot) { return FindColour(shot, colour); }, timeoutMs);
    }

    // The largest area of a colour that other things on the screen have too (the start page's
    // header is the red of the program's icon in title bars).
    std::optional<QRect> waitForLargest(const QString &step, QRgb colour)
    {
        return waitToSee<QRect>(step, [colour](const QImage &shot) -> std::optional<QRect> {
            const QList<QRect> areas = FindColourAreas(shot, colour);
            return areas.isEmpty() ? std::nullopt : std::optional(areas.first());
        });
    }

    // The values the popup's page has told the service it was given, as `name`=value.
    QStringList reports(const QString &name)
    {
        QStringList values;
        for (const LocalService::Request &request :
             service.requestsFor(QStringLiteral("/demo/seen.php"))) {
            const QByteArray target = request.raw.split(' ').value(1);
            const QByteArray prefix = "/demo/seen.php?" + name.toLatin1() + '=';
            if (target.startsWith(prefix))
                values.append(QUrl::fromPercentEncoding(target.mid(prefix.size())));
        }
        return values;
    }

    bool waitForReport(const QString &name, const QString &value, int timeoutMs = 8000)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            if (reports(name).contains(value))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // The popup host's page, found by its band along the top, as wide as the page asked the
    // window to be.
    static std::optional<QRect> hostBandIn(const QImage &shot)
    {
        for (const QRect &area : FindColourAreas(shot, PopupBand)) {
            if (std::abs(area.width() - PopupWidth) <= 4)
                return area;
        }
        return std::nullopt;
    }

    std::optional<QRect> hostBand(const QString &step, int timeoutMs = 20000)
    {
        return waitToSee<QRect>(step, &DesktopWalk::hostBandIn, timeoutMs);
    }

    // Closes the window whose content's top edge `top` is, with its title bar's close button.
    void closeWindowAt(const QRect &top)
    {
        if (desktop->titleBars)
            screen.click(top.topRight() + desktop->closeButton);
        else
            EXPECT_TRUE(screen.closeWindowAt(top.center())) << "no window to close there";
    }

    // The document window's page, which shows the popup's address too: the band along its
    // top (around the pieces a window in front of it leaves).
    static std::optional<QRect> documentBandIn(const QImage &shot)
    {
        return FindColour(shot, DocumentBand);
    }

    // Opens the popup by its link on the main window's page and checks, from the screen alone,
    // that its host comes up in front and takes the keyboard, and that the document window is
    // shown behind it with the popup's address. The host's band, or none after a failure.
    std::optional<QRect> openPopupInFront(const QRect &link, int round)
    {
        const QString step = QStringLiteral("popup-%1").arg(round, 2, 10, QLatin1Char('0'));
        screen.click(link.center());
        const std::optional<QRect> band = hostBand(step, 10000);
        if (!band) {
            ADD_FAILURE() << "round " << round << ": the popup host is not in front (screenshot "
                          << step.toStdString() << ")";
            return std::nullopt;
        }
        // A key typed now, with no click on the host, reaches the popup's page.
        const QString key(QChar(u'a' + round));
        screen.type(key, QStringLiteral("us"));
        if (!waitForReport(QStringLiteral("key"), key)) {
            ADD_FAILURE() << "round " << round << ": a key typed after the popup came up did not "
                          << "reach its page: the host has not got the keyboard";
            return std::nullopt;
        }
        const std::optional<QRect> inFront = waitToSee<QRect>(
            step + QStringLiteral("-document-behind"),
            [](const QImage &shot) -> std::optional<QRect> {
                const std::optional<QRect> host = hostBandIn(shot);
                return host && documentBandIn(shot) ? host : std::nullopt;
            },
            8000);
        if (!inFront) {
            ADD_FAILURE() << "round " << round << ": once the document window has the popup's "
                          << "page, the popup host is not whole in front of it (screenshot "
                          << step.toStdString() << "-document-behind)";
        }
        return inFront;
    }

    // Closes the popup host and the document window; the main window's page is in front
    // again. Its link, or none after a failure.
    std::optional<QRect> closePopupAndDocument(const QRect &band, int round)
    {
        const QString step = QStringLiteral("popup-%1").arg(round, 2, 10, QLatin1Char('0'));
        closeWindowAt(band);
        const std::optional<QRect> document = waitToSee<QRect>(
            step + QStringLiteral("-host-closed"),
            [](const QImage &shot) -> std::optional<QRect> {
                return hostBandIn(shot) ? std::nullopt : documentBandIn(shot);
            },
            8000);
        if (!document) {
            ADD_FAILURE() << "round " << round << ": the host did not close";
            return std::nullopt;
        }
        closeWindowAt(*document);
        const std::optional<QRect> link =
            waitForColour(step + QStringLiteral("-main-window"), DesktopPopupLink, 8000);
        if (!link)
            ADD_FAILURE() << "round " << round << ": the main window is not in front again";
        return link;
    }

    // Opens the drop-down list of the host whose band is `band` and picks option `option` (1
    // to 4) where the host draws it.
    void pickOption(const QRect &band, int option, const QString &step)
    {
        const QRect below(band.left(), band.bottom(), band.width(), 300);
        const std::optional<QRect> field =
            waitToSee<QRect>(step + QStringLiteral("-field"), [&](const QImage &shot) {
                return FindColour(shot, ChoiceField, below);
            });
        ASSERT_TRUE(field) << "the drop-down field is not on the screen";
        screen.click(field->center());
        const std::optional<QRect> row =
            waitForColour(step + QStringLiteral("-list"), OptionRows[option - 1], 8000);
        ASSERT_TRUE(row) << "the open list's option " << option << " is not on the screen";
        screen.click(row->center());
        EXPECT_TRUE(waitForReport(QStringLiteral("choice"), QString::number(option)))
            << "option " << option << " was clicked where it was drawn; the page got "
            << reports(QStringLiteral("choice")).join(QLatin1Char(',')).toStdString();
    }

    // The host's band once it has left `before`'s place.
    std::optional<QRect> movedHost(const QRect &before, const QString &step)
    {
        return waitToSee<QRect>(
            step,
            [&](const QImage &shot) -> std::optional<QRect> {
                const std::optional<QRect> now = hostBandIn(shot);
                return now && now->topLeft() != before.topLeft() ? now : std::nullopt;
            },
            5000);
    }

    // Drags the host by its title bar, just above its content.
    void dragHost(const QRect &band, QPoint by)
    {
        const QPoint titleBar(band.left() + band.width() * 2 / 5, band.top() - 10);
        screen.drag(titleBar, titleBar + by);
    }

    // A move of the host by about `distance` towards the middle of the screen, so that the
    // host stays whole on the screen wherever the desktop first put it.
    static QPoint towardsMiddle(const QRect &band, QPoint distance)
    {
        return QPoint(band.left() > 300 ? -distance.x() : distance.x(),
                      band.top() > 200 ? -distance.y() : distance.y());
    }

    const Desktop *desktop = nullptr;
    QRgb background = 0;
    QString shots;
    int shotNumber = 0;
    DesktopScreen screen;
    LocalService service;
    TemporaryFolder folder;
    QProcess program;
};

TEST_F(DesktopWalk, SplashLoginPopupHostAndClose)
{
    startProgram();

    // The splash window: the desktop shows where its picture has nothing of its own.
    const QImage splashPicture(SplashPicture);
    const std::optional<QPoint> splash = waitToSee<QPoint>(
        QStringLiteral("splash"), [finder = ScreenPicture(splashPicture)](const QImage &shot) {
            return finder.findIn(shot);
        });
    ASSERT_TRUE(splash) << "the splash picture is not on the screen";
    const QImage splashShot = screen.shot();
    for (const QPoint key : {QPoint(150, 150), QPoint(600, 120), QPoint(375, 60)}) {
        ASSERT_EQ(qAlpha(splashPicture.pixel(key)), 0) << "the picture draws at " << key.x();
        EXPECT_TRUE(ShowsBackground(splashShot.pixel(*splash + key), background))
            << "splash pixel " << key.x() << "," << key.y() << " shows "
            << QColor(splashShot.pixel(*splash + key)).name().toStdString();
    }

    // The login window: its rounded corners show the desktop, with no trace of its lime key
    // colour along their anti-aliased edges.
    const std::optional<QPoint> login = waitToSee<QPoint>(
        QStringLiteral("login"),
        [finder = ScreenPicture(QImage(LoginPicture), LoginControls)](const QImage &shot) {
            return finder.findIn(shot);
        },
        30000);
    ASSERT_TRUE(login) << "the login picture is not on the screen";
    const QRect loginWindow(*login, QSize(750, 500));
    // The splash window hides once the login window shows.
    const std::optional<QImage> loginAlone =
        waitToSee<QImage>(QStringLiteral("login-alone"),
                          [&, splashFinder = ScreenPicture(splashPicture)](const QImage &shot) {
                              return splashFinder.showsAt(shot, *splash, loginWindow)
                                         ? std::nullopt
                                         : std::optional(shot);
                          });
    ASSERT_TRUE(loginAlone) << "the splash window stays on the screen";
    const QImage &loginShot = *loginAlone;
    for (const QPoint corner : {loginWindow.topLeft(), loginWindow.topRight(),
                                loginWindow.bottomLeft(), loginWindow.bottomRight()}) {
        EXPECT_TRUE(ShowsBackground(loginShot.pixel(corner), background))
            << "the login window's corner at " << corner.x() << "," << corner.y() << " shows "
            << QColor(loginShot.pixel(corner)).name().toStdString();
        const QRect around = QRect(corner - QPoint(15, 15), QSize(31, 31)) & loginWindow;
        for (int y = around.top(); y <= around.bottom(); ++y) {
            for (int x = around.left(); x <= around.right(); ++x) {
                const QRgb seen = loginShot.pixel(x, y);
                ASSERT_FALSE(qGreen(seen) > qRed(seen) + 60 && qGreen(seen) > qBlue(seen) + 60)
                    << "lime at " << x << "," << y << " by the login window's corner";
            }
        }
    }

    // Sign-in with the remembered credentials; the main window shows the start page.
    screen.click(*login + LoginButtonCentre);
    const std::optional<QRect> link =
        waitForColour(QStringLiteral("main-window"), DesktopPopupLink, 30000);
    ASSERT_TRUE(link) << "the start page is not on the screen";

    // The popup comes up in front, each time; the last one stays open.
    std::optional<QRect> band;
    std::optional<QRect> mainLink = link;
    for (int round = 1; round <= PopupRounds && mainLink; ++round) {
        band = openPopupInFront(*mainLink, round);
        if (!band || round == PopupRounds)
            break;
        mainLink = closePopupAndDocument(*band, round);
    }
    ASSERT_TRUE(band) << "the popup host is not on the screen";
    if (HasFailure())
        return;

    // A popup host: its list picks the option under the pointer.
    pickOption(*band, 3, QStringLiteral("pick-3"));

    if (desktop->titleBars) {
        // Moved by the user: the list opens where the host now is and picks as before.
        dragHost(*band, towardsMiddle(*band, QPoint(140, 80)));
        band = movedHost(*band, QStringLiteral("moved"));
        ASSERT_TRUE(band) << "the popup host did not move";
        pickOption(*band, 2, QStringLiteral("pick-2-moved"));
    }
    if (desktop->movesWithSuper) {
        // Moved by the compositor itself, dragged anywhere with Super held.
        const QPoint inside = band->center() + QPoint(0, 120);
        screen.dragHolding(QStringLiteral("Super_L"), inside,
                           inside + towardsMiddle(*band, QPoint(-110, 70)));
        band = movedHost(*band, QStringLiteral("moved-by-compositor"));
        ASSERT_TRUE(band) << "the compositor did not move the popup host";
        pickOption(*band, 1, QStringLiteral("pick-1-moved-by-compositor"));
    }

    if (desktop->titleBars) {
        // Moved while its list is open: the list closes, or follows the host; a click on the
        // list where it is drawn never falls on a list left behind.
        const std::optional<QRect> field = FindColour(
            screen.shot(), ChoiceField, QRect(band->left(), band->bottom(), band->width(), 300));
        ASSERT_TRUE(field);
        screen.click(field->center());
        ASSERT_TRUE(waitForColour(QStringLiteral("list-open"), OptionRows[3], 8000));
        if (desktop->movesByWindowManagerRequest)
            screen.moveWindow(HostTitle, towardsMiddle(*band, QPoint(120, 60)));
        else
            dragHost(*band, towardsMiddle(*band, QPoint(120, 60)));
        QThread::msleep(800);
        const QImage afterMove = screen.shot();
        keep(QStringLiteral("moved-with-list-open"), afterMove);
        if (const std::optional<QRect> row = FindColour(afterMove, OptionRows[3])) {
            screen.click(row->center());
            EXPECT_TRUE(waitForReport(QStringLiteral("choice"), QStringLiteral("4")))
                << "the list was drawn after the move, but a click on its option picked nothing";
        }
    }

    // Persian typed into the host's text field.
    band = hostBand(QStringLiteral("before-typing"));
    ASSERT_TRUE(band);
    const std::optional<QRect> textField = FindColour(
        screen.shot(), TextField, QRect(band->left(), band->bottom(), band->width(), 300));
    ASSERT_TRUE(textField) << "the text field is not on the screen";
    screen.click(textField->center());
    screen.type(QStringLiteral("سلام"), QStringLiteral("ir"));
    EXPECT_TRUE(waitForReport(QStringLiteral("field"), QStringLiteral("سلام")))
        << "the field got "
        << reports(QStringLiteral("field")).join(QLatin1Char('|')).toStdString();
    keep(QStringLiteral("typed"), screen.shot());

    // The document window, which shows the popup's address too, closed (it only hides), then
    // the main window: the program ends, with exit status 0.
    if (const std::optional<QRect> document = documentBandIn(screen.shot()))
        closeWindowAt(*document);
    std::optional<QRect> header =
        waitForLargest(QStringLiteral("main-window-again"), StartPageHeader);
    ASSERT_TRUE(header) << "the main window's page is not on the screen";
    // A click on its page first, as a user brings a window to the front before closing it.
    screen.click(header->topLeft() + QPoint(40, 20));
    header = waitForLargest(QStringLiteral("main-window-in-front"), StartPageHeader);
    ASSERT_TRUE(header);
    closeWindowAt(*header);
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end";
    keep(QStringLiteral("closed"), screen.shot());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
