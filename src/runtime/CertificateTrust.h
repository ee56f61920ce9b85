#pragma once

class QWebEngineCertificateError;

// Extra certificate authorities that the embedded browsers trust besides the system's, from
// the file the setting QUILLMERE_EXTRA_CA_FILE names (PEM, like SSL_CERT_FILE or
// NODE_EXTRA_CA_CERTS). Meant for a service on one's own machine or network with a private
// authority.
void LoadExtraTrustedCertificates();

// Accepts a certificate the engine refused only when the sole complaint is an unknown
// authority and the chain verifies for the requested host against an extra authority.
// Every other certificate error stands.
bool AcceptsWithExtraAuthority(const QWebEngineCertificateError &error);
