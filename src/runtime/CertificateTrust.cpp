#include "runtime/CertificateTrust.h"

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
} // namespace

void LoadExtraTrustedCertificates()
{
    const QString file = qEnvironmentVariable("QUILLMERE_EXTRA_CA_FILE");
    extraAuthorities() =
        file.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(file, QSsl::Pem);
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
