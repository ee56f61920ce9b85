// Where the address of a new window goes: the routing extension, the installable-file test,
// the service-host test and the document address. The first line is the service host, the
// rest the address.

#include "FuzzInput.h"

#include "browser/PopupRouting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = FuzzLines(FuzzBytes(data, size), 2);
    const QString serviceHost = QString::fromUtf8(parts.value(0));
    const QString address = QString::fromUtf8(parts.value(1));

    const QString extension = RoutingExtension(address);
    // Empty, or the address's tail from a full stop, with no colon or backslash after it.
    FUZZ_CHECK(extension.isEmpty() ||
               (extension.startsWith(QLatin1Char('.')) && address.endsWith(extension) &&
                !extension.contains(QLatin1Char(':')) && !extension.contains(QLatin1Char('\\'))));
    if (IsInstallableFile(address))
        FUZZ_CHECK(!extension.isEmpty());

    const QString document = DocumentAddress(address, serviceHost, QStringLiteral("09120000000"),
                                             QStringLiteral("p&ss"));
    // The credentials are added on the service's host only, and only at the end.
    FUZZ_CHECK(document.startsWith(address));
    FUZZ_CHECK((document != address) == IsOnServiceHost(address, serviceHost));
    if (!HasWebScheme(document) &&
        document.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) != 0)
        FUZZ_CHECK(!IsDocumentWindowAddress(document));
    return 0;
}
