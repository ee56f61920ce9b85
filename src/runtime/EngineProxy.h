#pragma once

// The engine's side of the program's one proxy (platform/Proxy.h): the engine is told the
// proxy before it starts, and a proxy's request for its password is answered from the same
// credentials as the client's own exchanges. Thread: main.

class QAuthenticator;
class QString;
class QUrl;
class QWidget;

// Chooses the program's proxy (setting, environment, desktop), names it and any variable it
// cannot use on standard error, and hands it to the engine's switches. Before the engine
// starts.
void SelectProxy();

// The proxy `proxyHost` asks for its password for a request of a page shown in `owner`: the
// credentials known, or the person's answer; the authenticator stays null (the request fails)
// once the sign-in has been given up, which the person is told once.
void AnswerProxyAuthentication(QWidget *owner, const QUrl &requestUrl,
                               QAuthenticator *authenticator, const QString &proxyHost);
