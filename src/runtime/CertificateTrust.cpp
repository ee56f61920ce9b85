#include "runtime/CertificateTrust.h"

#include "platform/Settings.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QWebEngineCertificateError>

namespace {
QList<QSslCertificate> &extraAuthorities()
{
    static QList<QSslCertificate> authorities;
    return authorities;
}

bool issuedByExtraAuthority(const QSslCertificate &certificate)
{
    for (const QSslCertificate &authority : extraAuthorities()) {
        if (certificate.issuerInfo(QSslCertificate::CommonName) ==
                authority.subjectInfo(QSslCertificate::CommonName) &&
            certificate.issuerInfo(QSslCertificate::Organization) ==
                authority.subjectInfo(QSslCertificate::Organization))
            return true;
    }
    return false;
}

QList<QSslCertificate> readAuthorities(const QString &file)
{
    QFile pem(file);
    if (!pem.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(pem.readAll(), QSsl::Pem);
}

} // namespace

void LoadExtraTrustedCertificates()
{
    // A file the setting names that gives nothing has been named at start.
    const QString file = ExtraAuthorityFileSetting();
    extraAuthorities() = file.isEmpty() ? QList<QSslCertificate>() : readAuthorities(file);
    if (extraAuthorities().isEmpty())
        return;
    // Chains are verified against the extra authorities alone (see below), never against a
    // wider store than the engine's own.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(extraAuthorities());
    QSslConfiguration::setDefaultConfiguration(configuration);
}

bool AcceptsWithExtraAuthority(const QWebEngineCertificateError &error)
{
    if (extraAuthorities().isEmpty() ||
        error.type() != QWebEngineCertificateError::CertificateAuthorityInvalid)
        return false;
    const QList<QSslCertificate> chain = error.certificateChain();
    if (chain.isEmpty() || !issuedByExtraAuthority(chain.last()))
        return false;
    return QSslCertificate::verify(chain, error.url().host()).isEmpty();
}
