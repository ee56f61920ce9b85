#pragma once

#include <QString>

// Every address of the service. Addresses are built afresh from ServiceHost() and the
// current texts on each use; nothing is cached.

// The service's host, optionally with a port ("host:8443", then used for every scheme): the
// setting QUILLMERE_SERVICE_HOST (platform/Settings.h), or the compiled-in default.
QString ServiceHost();

inline constexpr const char *ClientVersionMarker = "140305";
inline constexpr const char *AgentMarker = "quillmere_app";
inline constexpr const char *DsecValue = "delphi";

// A user's text as a query value: its UTF-8 bytes, with A-Z a-z 0-9 - . _ ~ as they are and
// every other byte as %XX (upper-case hex). An empty text inserts nothing.
QString EncodeQueryValue(const QString &text);

QString VersionCheckAddress();
QString PublicAddressLookupAddress();
QString LoginCheckAddress(const QString &mobile, const QString &password);
QString SignedInStartPageAddress(const QString &mobile, const QString &password);
QString PreloaderPageAddress();
QString DownloadPageAddress();

// "&duser=M&dpass=P&dsec=delphi", appended as it is to an address.
QString CredentialSuffix(const QString &mobile, const QString &password);
