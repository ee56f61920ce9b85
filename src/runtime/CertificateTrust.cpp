#include "runtime/CertificateTrust.h"

#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QWebEngineCertificateError>

#include <cstdio>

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
void reportUnusableAuthorityFile(const QString &file, const QString &why)
{
    const QString note =
        QStringLiteral("quillmere: QUILLMERE_EXTRA_CA_FILE %1 %2; no extra certificate "
                       "authority is trusted.\n")
            .arg(file, why);
    std::fputs(note.toLocal8Bit().constData(), stderr);
}

// A named file that gives nothing is a mistake in the setting: say so at start rather than
// let a page fail later on its certificate.
QList<QSslCertificate> readAuthorities(const QString &file)
{
    if (QFileInfo(file).exists() && !QFileInfo(file).isFile()) {
        reportUnusableAuthorityFile(file, QStringLiteral("is not a regular file"));
        return {};
    }
    QFile pem(file);
    if (!pem.open(QIODevice::ReadOnly)) {
        reportUnusableAuthorityFile(file,
                                    QStringLiteral("cannot be read (%1)").arg(pem.errorString()));
        return {};
    }
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(pem.readAll(), QSsl::Pem);
    if (authorities.isEmpty())
        reportUnusableAuthorityFile(file, QStringLiteral("holds no PEM certificate"));
    return authorities;
}

} // namespace

void LoadExtraTrustedCertificates()
{
    const QString file = qEnvironmentVariable("QUILLMERE_EXTRA_CA_FILE");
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
