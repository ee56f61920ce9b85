#include "startup/Program.h"

#include "browser/Unit1.h"
#include "browser/uMainForm.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "platform/SingleInstance.h"
#include "platform/WindowSystem.h"
#include "platform/ZoomSettings.h"
#include "service/Unit2.h"
#include "startup/Forms.h"
#include "startup/Unit3.h"

#include <QApplication>
#include <QIcon>

Tsplash *splash = nullptr;
TMainForm *MainForm = nullptr;
TForm1 *Form1 = nullptr;
Tlogin *login = nullptr;

namespace {

void prepareApplicationObject()
{
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    // Window captions stay exactly as the windows set them (a display name would be appended
    // to them); message boxes carry the application's title themselves.
    QApplication::setDesktopFileName(QStringLiteral("example.quillmere.Quillmere"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));
    // Closing the splash window ends the loop; other windows only hide when closed.
    QApplication::setQuitOnLastWindowClosed(false);
    // "B Yekan" comes from BYekan.ttf beside the program when it is there; the login window
    // registers it. Without it, a Persian font from the system takes its place.
    SubstituteMissingFontFamily(QStringLiteral("B Yekan"),
                                {QStringLiteral("Noto Sans Arabic"),
                                 QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Nazli")});
    SubstituteMissingFontFamily(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans"),
                                                           QStringLiteral("Noto Sans Arabic")});
}

// The window a later start brings to the front: a message box or question open, else the
// window the person works in, as far as the program has come (main, login, splash).
void bringProgramToFront()
{
    QWidget *front = QApplication::activeModalWidget();
    for (QWidget *window : {static_cast<QWidget *>(MainForm), static_cast<QWidget *>(login),
                            static_cast<QWidget *>(splash)}) {
        if (!front && window && window->isVisible())
            front = window;
    }
    BringWindowToFront(front);
}

} // namespace

ProgramWindows::ProgramWindows()
{
    ResetApplicationState();
    // Each run reads the windows' zoom afresh.
    ZoomSettings::Forget();
    prepareApplicationObject();
    // The first window created is the main window. The document and login windows share its
    // taskbar entry; the main browser window has one of its own.
    splash = new Tsplash();
    MainForm = new TMainForm(m_credentials);
    Form1 = new TForm1(splash);
    MainForm->SetDocumentWindow(Form1);
    login = new Tlogin(
        m_credentials,
        [](const QString &startPage, std::function<void()> shown) {
            MainForm->OpenStartPage(startPage, std::move(shown));
        },
        splash);
}

ProgramWindows::~ProgramWindows()
{
    delete login;
    login = nullptr;
    delete Form1;
    Form1 = nullptr;
    delete MainForm;
    MainForm = nullptr;
    delete splash;
    splash = nullptr;
    // Browsers that were closing are freed now, before the runtime shuts down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ProgramWindows::showMainWindow()
{
    splash->show();
}

int RunApplication()
{
    ProgramWindows windows;
    ListenForLaterStarts(bringProgramToFront);
    windows.showMainWindow();
    if (ApplicationTerminated())
        return 0; // ended while the splash window was being shown
    return QApplication::exec();
}
