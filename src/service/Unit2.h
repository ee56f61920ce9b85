#pragma once

#include "platform/HttpClient.h"

// The generated form code names setupUi's parameter after the form, as the global does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit2.h"
#pragma GCC diagnostic pop

#include <QWidget>

#include <functional>

struct SignedInCredentials;

// The login window: asks the service for the user's public address, fills in the remembered
// credentials, checks the input, asks the service to check the login and acts on its answer.
// Closing it in any way ends the program.
class Tlogin : public QWidget
{
    Q_OBJECT
public:
    // Opens the signed-in start page in the main window, which takes this window's place once
    // the page has loaded; `shown` runs right after it has come up.
    using TOpenStartPage =
        std::function<void(const QString &startPage, std::function<void()> shown)>;

    // `credentials` follows the texts of the mobile and password fields for the routing.
    Tlogin(SignedInCredentials &credentials, TOpenStartPage openStartPage,
           QWidget *parent = nullptr);
    ~Tlogin() override;

    Ui::login ui;
    HttpClient IdHTTP1;

    void FormCreate();
    void FormShow();
    void loginBTNClick();
    void Button1Click();
    void FormClose();
    void FormDestroy();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void handOverOnceLoaded(const QString &mobile, const QString &password);
    void centreOnWorkArea();

    TOpenStartPage FOpenStartPage;
};
