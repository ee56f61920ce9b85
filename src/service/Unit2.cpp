#include "service/Unit2.h"

#include "platform/Application.h"
#include "platform/ColourKey.h"
#include "platform/ExchangeInput.h"
#include "platform/Fonts.h"
#include "platform/MessageBoxes.h"
#include "platform/PasswordCharacter.h"
#include "service/Credentials.h"
#include "service/ServiceEndpoints.h"
#include "service/ServiceReplies.h"
#include "service/SignedInCredentials.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <memory>

namespace {
const QString FontFileName = QStringLiteral("BYekan.ttf");
const QColor LimeGreen(0, 255, 0);
} // namespace

Tlogin::Tlogin(SignedInCredentials &credentials, TOpenStartPage openStartPage, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      FOpenStartPage(std::move(openStartPage))
{
    ui.setupUi(this);
    // The routing adds what the fields hold to the service's addresses.
    connect(ui.mobile, &QLineEdit::textChanged, this,
            [&credentials](const QString &text) { credentials.mobile = text; });
    connect(ui.pass, &QLineEdit::textChanged, this,
            [&credentials](const QString &text) { credentials.password = text; });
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
        handOverOnceLoaded(mobile, password);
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

void Tlogin::handOverOnceLoaded(const QString &mobile, const QString &password)
{
    // The main window takes this window's place once the start page has loaded in it (or, for
    // a slow page, a moment later with the preloader page): its show and first paint then come
    // after the page's request and do not compete with drawing the page. Meanwhile this window
    // takes no clicks or keys, as during the login check. The credentials are written last:
    // that waits for the disk, or for the desktop's keyring.
    auto signingIn = std::make_shared<ExchangeInputGuard>();
    FOpenStartPage(SignedInStartPageAddress(mobile, password),
                   [this, signingIn, mobile, password]() mutable {
                       RunHandler([this] { hide(); });
                       signingIn.reset();
                       QTimer::singleShot(0, this, [mobile, password] {
                           RunHandler([&] { StoreEnteredCredentials(mobile, password); });
                       });
                   });
}

void Tlogin::Button1Click()
{
    CloseApplicationMainWindow();
}

void Tlogin::closeEvent(QCloseEvent *event)
{
    RunHandler([this] { FormClose(); });
    event->accept(); // not the main window: it is only hidden
}

void Tlogin::FormClose()
{
    RemoveFontResource(FontFileName);
    CloseApplicationMainWindow();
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
