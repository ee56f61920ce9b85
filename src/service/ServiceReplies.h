#pragma once

#include <QString>

// That `text` contains `part`: both are upper-cased by the system locale's rules, then
// `part` is searched anywhere in `text`.
bool ContainsText(const QString &text, const QString &part);

// The version check confirms this release when its reply contains "ok" in any letter case.
bool IsVersionConfirmed(const QString &versionReply);

enum class LoginOutcome
{
    None,              // nothing is shown and nothing changes
    SignedIn,          // "1"
    SignedInElsewhere, // "3"
    ContractEnded,     // "0"
    WrongCredentials,  // "5"
    VersionExpired,    // "6"
};

// Tests the reply for "1", "3", "0", "5", "6" in that order; the first found decides.
LoginOutcome ClassifyLoginReply(const QString &loginReply);

// The message the login window shows for an outcome; empty for SignedIn and None.
QString LoginOutcomeMessage(LoginOutcome outcome);

// What happens to the credential files after an outcome.
enum class CredentialFileEffect
{
    Unchanged,
    WriteEntered,
    Empty
};
CredentialFileEffect CredentialFileEffectOf(LoginOutcome outcome);

// Shown when the mobile number is not 11 characters long or the password is empty.
QString InvalidInputMessage();
