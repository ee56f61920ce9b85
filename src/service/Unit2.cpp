#include "service/Unit2.h"

#include "browser/uMainForm.h"
#include "platform/ColourKey.h"
#include "platform/ExchangeInput.h"
#include "platform/Fonts.h"
#include "platform/MessageBoxes.h"
#include "platform/PasswordCharacter.h"
#include "runtime/Chromium.h"
#include "service/Credentials.h"
#include "service/ServiceEndpoints.h"
#include "service/ServiceReplies.h"
#include "startup/Forms.h"
#include "startup/Unit3.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <memory>

namespace {
const QString FontFileName = QStringLiteral("BYekan.ttf");
const QColor LimeGreen(0, 255, 0);
} // namespace

Tlogin::Tlogin(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    ui.setupUi(this);
    // A layered window whose colour key is its own colour, lime green.
    MakeColourKeyed(this, LimeGreen);
    SetPasswordCharacter(ui.pass, QLatin1Char('*'));
    connect(ui.loginBTN, &QPushButton::clicked, this,
            [this] { RunHandler([this] { loginBTNClick(); }); });
    connect(ui.Button1, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button1Click(); }); });
    RunHandler([this] { FormCreate(); });
}

Tlogin::~Tlogin()
{
    FormDestroy();
}

QString Tlogin::MobileText() const
{
    return ui.mobile->text();
}

QString Tlogin::PasswordText() const
{
    return ui.pass->text();
}

void Tlogin::FormCreate()
{
    AddFontResource(FontFileName);
}

void Tlogin::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    RunHandler([this] { FormShow(); });
    centreOnWorkArea();
    ApplyColourKey(this);
}

void Tlogin::FormShow()
{
    ui.ip->setText(IdHTTP1.Get(PublicAddressLookupAddress()));
    ui.mobile->setText(LoadLastTextLine(QLatin1String(MobileNumberFileName)));
    ui.pass->setText(UnprotectPassword(LoadLastTextLine(QLatin1String(PasswordFileName))));
}

namespace {

void StoreEnteredCredentials(const QString &mobile, const QString &password)
{
    SaveTextLine(QLatin1String(MobileNumberFileName), mobile);
    SaveTextLine(QLatin1String(PasswordFileName), ProtectPassword(password));
}

} // namespace

void Tlogin::loginBTNClick()
{
    const QString mobile = ui.mobile->text();
    const QString password = ui.pass->text();
    if (mobile.size() != 11 || password.isEmpty()) {
        ShowPlainMessage(InvalidInputMessage());
        return;
    }

    const LoginOutcome outcome =
        ClassifyLoginReply(IdHTTP1.Get(LoginCheckAddress(mobile, password)));
    if (outcome == LoginOutcome::SignedIn) {
        MainForm->Chromium1->LoadURL(SignedInStartPageAddress(mobile, password), QString());
        // The start page is drawn while the main window is still hidden.
        MainForm->Chromium1->WasHidden(false);
        showMainWindowOnceLoaded(mobile, password);
        return;
    }
    if (outcome != LoginOutcome::None)
        ShowPlainMessage(LoginOutcomeMessage(outcome));

    switch (CredentialFileEffectOf(outcome)) {
    case CredentialFileEffect::WriteEntered:
        StoreEnteredCredentials(mobile, password);
        break;
    case CredentialFileEffect::Empty:
        SaveTextLine(QLatin1String(MobileNumberFileName), QString());
        SaveTextLine(QLatin1String(PasswordFileName), QString());
        break;
    case CredentialFileEffect::Unchanged:
        break;
    }
}

void Tlogin::showMainWindowOnceLoaded(const QString &mobile, const QString &password)
{
    // The main window takes the login window's place once the start page has loaded in it
    // (or, for a slow page, a moment later with the preloader page): its show and first paint
    // then come after the page's request and do not compete with drawing the page. Meanwhile
    // the login window takes no clicks or keys, as during the login check. The credentials are
    // written last: that waits for the disk, or for the desktop's keyring.
    auto signingIn = std::make_shared<ExchangeInputGuard>();
    MainForm->AfterPageLoaded([this, signingIn, mobile, password]() mutable {
        RunHandler([this] {
            MainForm->show();
            hide();
        });
        signingIn.reset();
        QTimer::singleShot(0, this, [mobile, password] {
            RunHandler([&] { StoreEnteredCredentials(mobile, password); });
        });
    });
}

void Tlogin::Button1Click()
{
    splash->close();
}

void Tlogin::closeEvent(QCloseEvent *event)
{
    RunHandler([this] { FormClose(); });
    event->accept(); // not the main window: it is only hidden
}

void Tlogin::FormClose()
{
    RemoveFontResource(FontFileName);
    splash->close();
}

void Tlogin::FormDestroy()
{
    RemoveFontResource(FontFileName);
}

void Tlogin::centreOnWorkArea()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}
