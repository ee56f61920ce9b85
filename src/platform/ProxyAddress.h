#pragma once

// A proxy's address as the program's settings and the environment give it
// (platform/Proxy.h chooses which). Thread: any.

#include <QString>

#include <optional>

struct ProxyServer
{
    // "http" or "socks5".
    QString scheme;
    QString host;
    int port = 0;

    // "http://host:3128", as curl and Chromium both take it; never with credentials.
    QString address() const;
    friend bool operator==(const ProxyServer &, const ProxyServer &) = default;
};

struct ProxyUser
{
    QString user;
    QString password;
};

// A proxy address: "http://host:port", "socks5://host:port" or "host:port" (http), with user
// information taken apart. Nothing, with the words in `problem`, for anything else.
struct ParsedProxy
{
    ProxyServer server;
    std::optional<ProxyUser> credentials;
};
std::optional<ParsedProxy> ParseProxyAddress(const QString &text, QString &problem);
