#pragma once

#include <QString>

// Where the main browser sends the address of a new-window request.

// The text from the last full stop of the address to its end, when the last full stop,
// backslash or colon of the address is a full stop; empty otherwise. The address is not
// parsed as a URL: https://host/get.php?f=tool.apk&x=1 gives ".apk&x=1", and
// https://host:8443/setup gives "" because the port's colon comes last.
QString RoutingExtension(const QString &address);

// An installable file: its routing extension contains "exe" or "apk", in any letter case.
bool IsInstallableFile(const QString &address);

// The address's scheme is http or https, in any letter case.
bool HasWebScheme(const QString &address);

// Whether the address lies on the service's host. `serviceHost` may carry a port; then the
// address's port (or its scheme's default) must match as well.
bool IsOnServiceHost(const QString &address, const QString &serviceHost);

// The address the document window shows for a routed address: on the service's host, the
// address with the credential suffix appended as it is; elsewhere the address unchanged.
QString DocumentAddress(const QString &address, const QString &serviceHost, const QString &mobile,
                        const QString &password);

// The document window loads http, https and about:blank addresses only; anything else
// (script, data or local file addresses) would run or show in a window that carries the
// user's credentials.
bool IsDocumentWindowAddress(const QString &address);
