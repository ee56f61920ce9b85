// What a user of the real program sees, measured from outside it: the real executable against
// the local service, driven with real X input (XTest), timed from the X screen and the
// service's request log. Side by side in one run, interleaved, with a plain Qt WebEngine
// program (PlainBrowser.cpp) that has the same engine switches and opens the same pages, its
// popups as top-level views of the size asked for; like the client's document window, its
// document view starts on the preloader page, goes back to it when closed and is told each
// address the client routes there:
//
//   sign-in     click on the login window's enter button -> the start page's request at the
//               service, and -> the start page on the screen; the plain program: a click on
//               an already visible view that then navigates to the same address
//   popup       click on a popup link -> its window mapped, -> the popup page's content in
//               that window, -> the popup page's request at the service
//   memory      the whole process tree with two popups open (PSS)
//   idle        CPU of the process tree over 10 s once the popups are closed
//   animation   CPU of the process tree over 10 s with a CSS animation in a popup, with the
//               routed document window showing it too, and then in the popup alone
//
//   quillmere_user_latency [--runs N] [--popup NAME]
//
// N pairs, default 7; needs X with 24-bit colour. --popup chooses the page the popup measure
// opens: "popup" (the default, a small form), or "table" (a long Persian table in a larger
// popup, a page like an office's lists).
//
// Prints each run on standard error, then a table with min/median/max, the ratios of the
// medians, the goals and whether they hold, and one JSON line ("result: {...}").

#include "ProcessTree.h"
#include "XDisplay.h"
#include "support/LocalService.h"
#include "support/ScreenWatch.h"
#include "support/TemporaryFolder.h"
#include "support/WindowClose.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include <csignal>

namespace {

const QString Mobile = QStringLiteral("09120000000");
const QString Password = QStringLiteral("quillmere");
const QString LoginTitle = QStringLiteral("ورود به نرم افزار Quillmere");
const QString ClientTitle = QStringLiteral("Quillmere");
const QString PlainTitle = QStringLiteral("Plain browser");
const QString PlainDocumentTitle = QStringLiteral("Plain document");
// The login window's enter button, inside the window.
const QPoint EnterButton(212, 312);
// The colours the measures look for: a card of the start page, the band of the popup page.
constexpr quint32 CardColour = 0xfafafa;
constexpr quint32 BandColour = 0x1565c0;
// The page the popup measure opens: its link's id on the links page, its path and the size it
// asks for.
struct PopupPage
{
    const char *name;
    const char *linkId;
    const char *path;
    QSize size;
};
const PopupPage PopupPages[] = {
    {"popup", "popup", "/demo/popup.php", QSize(420, 300)},
    {"table", "popup-table", "/demo/table.php", QSize(720, 520)},
};
const PopupPage *measuredPopup = &PopupPages[0];
// Maximized on a desktop; without a window manager they keep these sizes.
const QSize MainSize(1024, 800);
const QSize DocumentSize(1315, 834);
constexpr int CpuSeconds = 10;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double secondsOf(Clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        sleepMs(2);
    }
    return true;
}

// Says what a watched point showed instead of the colour it waited for.
void reportMissedColour(XDisplay &display, const char *what, QPoint at, quint32 wanted)
{
    std::fprintf(stderr, "  %s: (%d, %d) shows #%06x, not #%06x\n", what, at.x(), at.y(),
                 display.pixel(at), wanted);
}

// Where the measures click and look, in the pages' own coordinates (the views are maximized
// on the same screen, so the pages lie out alike in both programs).
struct Layout
{
    QPoint linksCard; // on the start page, a card where the start page differs from the
                      // preloader page; also the link to the links page
    QPoint popupLink; // on the links page
    QPoint largeLink; // another popup, larger
    QPoint animationLink;
    QPoint bandInPopup; // inside a popup's view
};

struct Sample
{
    double signinRequestMs = NAN;
    double signinPaintedMs = NAN;
    double popupMappedMs = NAN;
    double popupDrawnMs = NAN;
    double popupRequestMs = NAN;
    double twoPopupsMiB = NAN;
    double idleCpuMs = NAN;
    double animationWithDocumentCpuMs = NAN;
    double animationAloneCpuMs = NAN;
};

class Harness
{
public:
    Harness() : m_folder(), m_service() {}

    Layout discoverLayout();
    Sample runClient(const Layout &layout);
    Sample runPlain(const Layout &layout);

private:
    QProcessEnvironment environment() const;
    QString startPageAddress() const;
    QString address(const QString &path) const;
    void showInPlainDocument(QProcess &plain, const QString &path) const;
    std::optional<double> requestMs(const QString &path, Clock::time_point since);
    void measureAfterSignIn(QProcess &program, const Layout &layout, const QString &mainTitle,
                            const QString &documentTitle, Sample &sample);
    QPoint onMain(QPoint pagePoint) const { return m_mainOrigin + pagePoint; }

    TemporaryFolder m_folder;
    LocalService m_service;
    XDisplay m_display;
    MapWatch m_maps;
    QPoint m_mainOrigin;
    xcb_window_t m_mainWindow = 0;
};

QString Harness::address(const QString &path) const
{
    return QStringLiteral("https://%1%2").arg(m_service.host(), path);
}

// The plain program routes nothing: it is told to show an address in its document view where the
// client's routing shows it in the document window.
void Harness::showInPlainDocument(QProcess &plain, const QString &path) const
{
    plain.write("document " + address(path).toUtf8() + "\n");
    plain.waitForBytesWritten(1000);
}

QString Harness::startPageAddress() const
{
    return address(
        QStringLiteral("/appdelphi/index.php?duser=%1&dpass=%2&dsec=test").arg(Mobile, Password));
}

QProcessEnvironment Harness::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMERE_SERVICE_HOST"), m_service.host());
    environment.insert(QStringLiteral("QUILLMERE_EXTRA_CA_FILE"), m_service.caFile());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.file(QStringLiteral("config")));
    environment.insert(QStringLiteral("QUILLMERE_DIALOG_LOG"),
                       m_folder.file(QStringLiteral("dialogs.jsonl")));
    return environment;
}

std::optional<double> Harness::requestMs(const QString &path, Clock::time_point since)
{
    for (const LocalService::Request &request : m_service.requestsFor(path)) {
        if (request.at >= secondsOf(since))
            return (request.at - secondsOf(since)) * 1000.0;
    }
    return std::nullopt;
}

// Reads the plain program's layout lines until one for `path` has come.
std::optional<QJsonObject> readLayout(QProcess &plain, const QString &path, int timeoutMs)
{
    std::optional<QJsonObject> found;
    waitUntil(
        [&] {
            plain.waitForReadyRead(1);
            while (plain.canReadLine()) {
                const QByteArray line = plain.readLine().trimmed();
                if (!line.startsWith("layout "))
                    continue;
                const QJsonObject layout = QJsonDocument::fromJson(line.mid(7)).object();
                if (layout.value(QStringLiteral("path")).toString() == path)
                    found = layout;
            }
            return found.has_value();
        },
        timeoutMs);
    return found;
}

QPoint centreOf(const QJsonObject &layout, const QString &id)
{
    const QJsonArray rect = layout.value(QStringLiteral("rects")).toObject().value(id).toArray();
    if (rect.size() != 4)
        throw std::runtime_error("the page has no element " + id.toStdString());
    return QPoint(int(rect[0].toDouble() + rect[2].toDouble() / 2),
                  int(rect[1].toDouble() + rect[3].toDouble() / 2));
}

QPoint leftInside(const QJsonObject &layout, const QString &id)
{
    const QJsonArray rect = layout.value(QStringLiteral("rects")).toObject().value(id).toArray();
    if (rect.size() != 4)
        throw std::runtime_error("the page has no element " + id.toStdString());
    // Away from the text, which the right-to-left pages put on the right.
    return QPoint(int(rect[0].toDouble() + 12), int(rect[1].toDouble() + rect[3].toDouble() / 2));
}

void stop(QProcess &program)
{
    if (program.state() == QProcess::NotRunning)
        return;
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

Layout Harness::discoverLayout()
{
    QProcess plain;
    plain.setProcessEnvironment(environment());
    plain.start(QStringLiteral(QUILLMERE_PLAIN_BROWSER),
                {QStringLiteral("--start"), startPageAddress(), QStringLiteral("--layout"),
                 QStringLiteral("links,popup-large,animation,band,") +
                     QLatin1String(measuredPopup->linkId)});
    Layout layout;
    const auto start = readLayout(plain, QStringLiteral("/appdelphi/index.php"), 30000);
    if (!start)
        throw std::runtime_error("the plain program did not show the start page");
    layout.linksCard = leftInside(*start, QStringLiteral("links"));
    m_mainOrigin = QPoint(start->value(QStringLiteral("origin"))[QStringLiteral("x")].toInt(),
                          start->value(QStringLiteral("origin"))[QStringLiteral("y")].toInt());
    sleepMs(500);
    m_display.click(onMain(layout.linksCard));
    const auto links = readLayout(plain, QStringLiteral("/demo/links.php"), 15000);
    if (!links)
        throw std::runtime_error("the plain program did not show the links page");
    layout.popupLink = centreOf(*links, QLatin1String(measuredPopup->linkId));
    layout.largeLink = centreOf(*links, QStringLiteral("popup-large"));
    layout.animationLink = centreOf(*links, QStringLiteral("animation"));
    sleepMs(500);
    m_display.click(onMain(layout.popupLink));
    const auto popup = readLayout(plain, QLatin1String(measuredPopup->path), 15000);
    if (!popup)
        throw std::runtime_error("the plain program did not show the popup page");
    layout.bandInPopup = leftInside(*popup, QStringLiteral("band"));
    stop(plain);
    return layout;
}

// Remembered credentials in the working folder, as a returning user has them: the mobile
// number and a password line the client fills in as it is.
void rememberCredentials(const QString &folder)
{
    for (const auto &[name, line] : {std::pair{QStringLiteral("ceflibu.dll"), Mobile},
                                     std::pair{QStringLiteral("ceflibp.dll"), Password}}) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the credential files");
        file.write(line.toLatin1() + "\r\n");
    }
}

Sample Harness::runClient(const Layout &layout)
{
    Sample sample;
    const QString work = m_folder.file(QStringLiteral("client"));
    QDir().mkpath(work);
    rememberCredentials(work);
    QProcess client;
    client.setProcessEnvironment(environment());
    client.setWorkingDirectory(work);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QStringLiteral(QUILLMERE_EXECUTABLE), {});
    std::optional<XDisplay::Window> login;
    if (!waitUntil([&] { return (login = m_display.find(LoginTitle)).has_value(); }, 60000))
        throw std::runtime_error("the client's login window did not show");
    sleepMs(1500); // the login window fills its fields and settles

    const QPoint card = onMain(layout.linksCard);
    m_service.clearLog();
    {
        ScreenWatch painted(card, CardColour);
        const Clock::time_point clicked = m_display.click(login->rect.topLeft() + EnterButton);
        waitUntil([&] { return painted.seen(); }, 20000);
        if (painted.seen())
            sample.signinPaintedMs = msBetween(clicked, painted.seenAt());
        else
            reportMissedColour(m_display, "start page", card, CardColour);
        sample.signinRequestMs =
            requestMs(QStringLiteral("/appdelphi/index.php"), clicked).value_or(NAN);
    }
    sleepMs(1500);
    measureAfterSignIn(client, layout, ClientTitle, ClientTitle, sample);
    if (m_mainWindow)
        SendDeleteWindow(m_mainWindow);
    if (!client.waitForFinished(20000))
        std::fprintf(stderr, "the client did not end after its main window closed\n");
    stop(client);
    return sample;
}

Sample Harness::runPlain(const Layout &layout)
{
    Sample sample;
    QProcess plain;
    plain.setProcessEnvironment(environment());
    plain.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    plain.start(QStringLiteral(QUILLMERE_PLAIN_BROWSER),
                {QStringLiteral("--start"), address(QStringLiteral("/appdelphi/preloader.php")),
                 QStringLiteral("--click-loads"), startPageAddress(), QStringLiteral("--layout"),
                 QStringLiteral("links")});
    if (!readLayout(plain, QStringLiteral("/appdelphi/preloader.php"), 60000))
        throw std::runtime_error("the plain program did not show its first page");
    sleepMs(1500);

    const QPoint card = onMain(layout.linksCard);
    m_service.clearLog();
    {
        ScreenWatch painted(card, CardColour);
        // Somewhere on the view that is no link of either page.
        const Clock::time_point clicked =
            m_display.click(onMain(QPoint(MainSize.width() / 2, MainSize.height() - 40)));
        waitUntil([&] { return painted.seen(); }, 20000);
        if (painted.seen())
            sample.signinPaintedMs = msBetween(clicked, painted.seenAt());
        else
            reportMissedColour(m_display, "start page", card, CardColour);
        sample.signinRequestMs =
            requestMs(QStringLiteral("/appdelphi/index.php"), clicked).value_or(NAN);
    }
    sleepMs(1500);
    measureAfterSignIn(plain, layout, PlainTitle, PlainDocumentTitle, sample);
    stop(plain);
    return sample;
}

// Where a stretch's CPU went, thread by thread (threads that spent at least `atLeastMs`), for
// finding what keeps a program busy.
void reportCpuByThread(const char *stretch, pid_t pid,
                       const std::map<ThreadKey, std::pair<std::string, double>> &before,
                       double atLeastMs)
{
    for (const auto &[thread, cost] : TreeCpuByThread(pid)) {
        const auto earlier = before.find(thread);
        const double spent =
            (cost.second - (earlier == before.end() ? 0 : earlier->second.second)) * 1000;
        if (spent >= atLeastMs)
            std::fprintf(stderr, "  %s: process %d thread %s spent %.1f ms\n", stretch,
                         thread.process, cost.first.c_str(), spent);
    }
}

void Harness::measureAfterSignIn(QProcess &program, const Layout &layout, const QString &mainTitle,
                                 const QString &documentTitle, Sample &sample)
{
    const auto main = m_display.find(mainTitle, MainSize);
    if (!main) {
        for (const XDisplay::Window &window : m_display.topLevels())
            std::fprintf(stderr, "  on the screen: \"%s\" %dx%d+%d+%d\n", qPrintable(window.title),
                         window.rect.width(), window.rect.height(), window.rect.x(),
                         window.rect.y());
        throw std::runtime_error("the main window is not on the screen");
    }
    m_mainWindow = main->id;
    const pid_t pid = pid_t(program.processId());

    // To the links page.
    Clock::time_point clicked = m_display.click(onMain(layout.linksCard));
    waitUntil([&] { return requestMs(QStringLiteral("/demo/links.php"), clicked).has_value(); },
              10000);
    sleepMs(1500);

    // A popup: its window mapped, its content drawn, its request at the service.
    clicked = m_display.click(onMain(layout.popupLink));
    std::optional<xcb_window_t> popup;
    waitUntil(
        [&] {
            for (const MapWatch::Mapped &mapped : m_maps.mappedSince(clicked)) {
                if (m_display.geometry(mapped.window).size() == measuredPopup->size) {
                    popup = mapped.window;
                    sample.popupMappedMs = msBetween(clicked, mapped.at);
                    return true;
                }
            }
            return false;
        },
        10000);
    if (popup) {
        ScreenWatch drawn(m_display.geometry(*popup).topLeft() + layout.bandInPopup, BandColour);
        const QPoint band = m_display.geometry(*popup).topLeft() + layout.bandInPopup;
        waitUntil([&] { return drawn.seen(); }, 10000);
        if (drawn.seen())
            sample.popupDrawnMs = msBetween(clicked, drawn.seenAt());
        else
            reportMissedColour(m_display, "popup", band, BandColour);
    }
    sample.popupRequestMs =
        requestMs(QLatin1String(measuredPopup->path), clicked).value_or(NAN);
    if (documentTitle == PlainDocumentTitle)
        showInPlainDocument(program, QLatin1String(measuredPopup->path));
    sleepMs(2000);

    // A second popup; the memory of the whole program with both open.
    m_display.raise(m_mainWindow);
    const Clock::time_point second = m_display.click(onMain(layout.largeLink));
    if (documentTitle == PlainDocumentTitle) {
        sleepMs(300); // about when the client's popup page has loaded and its address is routed
        showInPlainDocument(program, QStringLiteral("/demo/popup.php?large=1"));
    }
    sleepMs(3000);
    sample.twoPopupsMiB = TreePssMiB(pid);

    // Popups closed: what the program still spends.
    std::vector<xcb_window_t> popups;
    std::optional<xcb_window_t> document;
    for (const MapWatch::Mapped &mapped : m_maps.mappedSince(clicked)) {
        const QSize size = m_display.geometry(mapped.window).size();
        if (size == DocumentSize)
            document = mapped.window;
        else if (!size.isEmpty() && size != MainSize)
            popups.push_back(mapped.window);
    }
    (void)second;
    for (xcb_window_t window : popups)
        SendDeleteWindow(window);
    sleepMs(3000);
    const auto byThreadBefore = TreeCpuByThread(pid);
    double before = TreeCpuSeconds(pid);
    sleepMs(CpuSeconds * 1000);
    sample.idleCpuMs = (TreeCpuSeconds(pid) - before) * 1000.0;
    reportCpuByThread("idle", pid, byThreadBefore, 0.5);

    // An animation in a popup, with the document window showing it too, then alone.
    m_display.raise(m_mainWindow);
    clicked = m_display.click(onMain(layout.animationLink));
    if (documentTitle == PlainDocumentTitle)
        showInPlainDocument(program, QStringLiteral("/demo/animation.php"));
    sleepMs(3000);
    before = TreeCpuSeconds(pid);
    sleepMs(CpuSeconds * 1000);
    sample.animationWithDocumentCpuMs = (TreeCpuSeconds(pid) - before) * 1000.0;
    if (const auto shown = m_display.find(documentTitle, DocumentSize))
        document = shown->id;
    if (document)
        SendDeleteWindow(*document);
    sleepMs(2000);
    const auto animationByThreadBefore = TreeCpuByThread(pid);
    before = TreeCpuSeconds(pid);
    sleepMs(CpuSeconds * 1000);
    sample.animationAloneCpuMs = (TreeCpuSeconds(pid) - before) * 1000.0;
    reportCpuByThread("animation alone", pid, animationByThreadBefore, 20);
}

struct Summary
{
    double min = NAN, median = NAN, max = NAN;
};

Summary summarize(std::vector<double> values)
{
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    const double median =
        values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {values.front(), median, values.back()};
}

void printSample(const char *who, int run, const Sample &s)
{
    std::fprintf(stderr,
                 "run %d %-6s sign-in request %6.1f painted %6.1f | popup mapped %6.1f drawn %6.1f "
                 "request %6.1f | two popups %6.1f MiB | idle %5.0f ms | animation %5.0f / %5.0f "
                 "ms\n",
                 run, who, s.signinRequestMs, s.signinPaintedMs, s.popupMappedMs, s.popupDrawnMs,
                 s.popupRequestMs, s.twoPopupsMiB, s.idleCpuMs, s.animationWithDocumentCpuMs,
                 s.animationAloneCpuMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    int runs = 7;
    const QStringList arguments = application.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs"));
        at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments.at(at + 1).toInt());
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--popup"));
        at >= 0 && at + 1 < arguments.size()) {
        const auto chosen =
            std::find_if(std::begin(PopupPages), std::end(PopupPages), [&](const PopupPage &page) {
                return arguments.at(at + 1) == QLatin1String(page.name);
            });
        if (chosen == std::end(PopupPages)) {
            std::fprintf(stderr, "quillmere_user_latency: no popup page \"%s\"\n",
                         qPrintable(arguments.at(at + 1)));
            return 2;
        }
        measuredPopup = chosen;
    }
    std::signal(SIGPIPE, SIG_IGN);

    try {
        Harness harness;
        const Layout layout = harness.discoverLayout();
        std::fprintf(stderr,
                     "layout: links card (%d, %d), popup link (%d, %d), larger popup (%d, %d), "
                     "animation (%d, %d), band in the popup (%d, %d)\n",
                     layout.linksCard.x(), layout.linksCard.y(), layout.popupLink.x(),
                     layout.popupLink.y(), layout.largeLink.x(), layout.largeLink.y(),
                     layout.animationLink.x(), layout.animationLink.y(), layout.bandInPopup.x(),
                     layout.bandInPopup.y());
        std::vector<Sample> client, plain;
        for (int run = 1; run <= runs; ++run) {
            // Interleaved, each going first every other time.
            const bool clientFirst = run % 2 == 1;
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == clientFirst) {
                    client.push_back(harness.runClient(layout));
                    printSample("client", run, client.back());
                } else {
                    plain.push_back(harness.runPlain(layout));
                    printSample("plain", run, plain.back());
                }
            }
        }

        struct Row
        {
            const char *name;
            double Sample::*field;
            const char *unit;
        };
        const Row rows[] = {
            {"sign-in click -> start page request at the service", &Sample::signinRequestMs, "ms"},
            {"sign-in click -> start page drawn", &Sample::signinPaintedMs, "ms"},
            {"popup click -> window mapped", &Sample::popupMappedMs, "ms"},
            {"popup click -> popup content drawn", &Sample::popupDrawnMs, "ms"},
            {"popup click -> popup request at the service", &Sample::popupRequestMs, "ms"},
            {"memory with two popups open (PSS)", &Sample::twoPopupsMiB, "MiB"},
            {"CPU over 10 s, popups closed", &Sample::idleCpuMs, "ms"},
            {"CPU over 10 s, animation popup + document", &Sample::animationWithDocumentCpuMs,
             "ms"},
            {"CPU over 10 s, animation popup alone", &Sample::animationAloneCpuMs, "ms"},
        };
        QJsonObject result;
        std::printf("%-52s %24s %24s %7s\n", "measure (min/median/max)", "client", "plain",
                    "ratio");
        std::map<std::string, std::pair<Summary, Summary>> medians;
        for (const Row &row : rows) {
            std::vector<double> c, p;
            for (const Sample &s : client)
                c.push_back(s.*row.field);
            for (const Sample &s : plain)
                p.push_back(s.*row.field);
            const Summary cs = summarize(c), ps = summarize(p);
            medians[row.name] = {cs, ps};
            char clientText[64], plainText[64];
            std::snprintf(clientText, sizeof clientText, "%.0f/%.0f/%.0f %s", cs.min, cs.median,
                          cs.max, row.unit);
            std::snprintf(plainText, sizeof plainText, "%.0f/%.0f/%.0f %s", ps.min, ps.median,
                          ps.max, row.unit);
            std::printf("%-52s %24s %24s %7.2f\n", row.name, clientText, plainText,
                        cs.median / ps.median);
            result.insert(QString::fromUtf8(row.name),
                          QJsonObject{{QStringLiteral("client"), cs.median},
                                      {QStringLiteral("plain"), ps.median}});
        }
        const auto ratio = [&](const char *name) {
            return medians[name].first.median / medians[name].second.median;
        };
        const double popupRatio = ratio("popup click -> popup content drawn");
        const double signinRatio = ratio("sign-in click -> start page drawn");
        const double idleExcess = medians["CPU over 10 s, popups closed"].first.median -
                                  medians["CPU over 10 s, popups closed"].second.median;
        const double animationRatio = ratio("CPU over 10 s, animation popup alone");
        std::printf("\nGoals (medians of this run):\n");
        std::printf("  popup click -> content drawn     %.2f x the plain program's popup (<= 1.3): "
                    "%s\n",
                    popupRatio, popupRatio <= 1.3 ? "met" : "NOT met");
        std::printf("  sign-in click -> start page      %.2f x an already visible view (<= 1.5): "
                    "%s\n",
                    signinRatio, signinRatio <= 1.5 ? "met" : "NOT met");
        std::printf("  CPU with popups closed           %+.0f ms per 10 s over the plain program "
                    "(<= +10): %s\n",
                    idleExcess, idleExcess <= 10 ? "met" : "NOT met");
        std::printf("  animation CPU, popup host alone  %.2f x a windowed view (<= 1.1): %s\n",
                    animationRatio, animationRatio <= 1.1 ? "met" : "NOT met");
        result.insert(QStringLiteral("runs"), runs);
        std::printf("result: %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).data());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "quillmere_user_latency: %s\n", error.what());
        return 1;
    }
    return 0;
}
