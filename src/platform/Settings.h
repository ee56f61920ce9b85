#pragma once

// Every setting of the program: the environment variables QUILLMERE_*, in one table (in
// Settings.cpp) with each one's default, the parser of its value and what the program does
// with a value it cannot use. The README's tables and `quillmere --help` are made from that
// table. The main process checks every setting once at start, before the engine starts, and
// names each value it cannot use once on standard error, in one style:
//
//     quillmere: QUILLMERE_RENDERING="vulkan" names no rendering path ...; the path is chosen
//     by this machine's graphics.
//
// Everything else asks the typed accessors below. They read the environment as it is when
// they are called (a test sets a setting before it makes the windows that use it) and give
// the default for a value that is unset, empty or cannot be used.
//
// A new setting is a parser and a row in the table (Settings.cpp) and an accessor here.
// Thread: any; the accessors only read the environment.

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

enum class SettingSection
{
    // What a user or an administrator sets.
    Program,
    // What tests and the demo set for unattended runs.
    TestAutomation,
};

struct SettingDefinition
{
    const char *name;
    SettingSection section;
    // What it sets: one paragraph, for the README (Markdown) and --help (the marks removed).
    QString meaning;
    // The default, as the tables show it.
    QString defaultValue;
    // Why a value that is set (not empty) cannot be used, in words that follow the setting's
    // name and value ("names no rendering path"); nothing when it can be used.
    std::function<std::optional<QString>(const QString &value)> problemOf;
    // What the program does instead of a value it cannot use ("the engine speaks "fa"").
    QString instead;
    // False for a setting whose value may carry a password: its messages never repeat it.
    bool valueShown = true;
    // A value it cannot use stops the program at start.
    bool stopsProgram = false;
};

// The table, in the order the tables show it.
const QList<SettingDefinition> &SettingDefinitions();

// A value that cannot be used, named as the program names it.
struct SettingProblem
{
    const char *name;
    // "QUILLMERE_X="value" <why>; <what the program does instead>."
    QString message;
    bool stopsProgram;
};

// Every value of `environment` that cannot be used, in the table's order.
QList<SettingProblem>
CheckSettings(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// What `quillmere --help` prints: how to start the program and every setting.
QString SettingsHelpText();
// One section of the table as a Markdown table (Setting, Meaning, Default), as the README has
// it.
QString SettingsMarkdownTable(SettingSection section);

// ---------------------------------------------------------------- program settings

// QUILLMERE_SERVICE_HOST: the host of every service address, optionally with a port
// ("localhost:8443", then used for every scheme); the compiled-in default when unset.
QString ServiceHostSetting();
// Why `host` cannot be the service's host; nothing when it can. It must be a host name, an
// IPv4 address or a bracketed IPv6 address, with an optional port of 1 to 65535, and nothing
// else: no user information, path, query, fragment or spaces. The words never repeat the
// value, which might carry a password.
std::optional<QString> ServiceHostProblem(const QString &host);

// QUILLMERE_EXTRA_CA_FILE: a PEM file of certificate authorities the embedded browsers trust
// besides the system's; empty for none, and for a file that is not a regular file, cannot be
// read or holds no certificate.
QString ExtraAuthorityFileSetting();

// QUILLMERE_RENDERING: how the engine's pages reach the screen, or left to the machine.
enum class RenderingSetting
{
    ByMachine,
    OpenGL,
    Software,
};
RenderingSetting RenderingPathSetting();

// QUILLMERE_ACCESSIBILITY: whether pages are exposed to assistive technology.
enum class AccessibilityMode
{
    Auto, // exposed when the desktop reports an assistive technology at start
    On,
    Off,
};
AccessibilityMode PageAccessibilitySetting();

// QUILLMERE_LANGUAGE: the language tag the engine speaks; "fa" by default.
inline constexpr char DefaultEngineLanguage[] = "fa";
QString EngineLanguageSetting();

// QUILLMERE_KEYRING_WAIT_MS: how long one call to the desktop's keyring may take; 60 s by
// default.
std::chrono::milliseconds KeyringWaitSetting();

// ---------------------------------------------------------------- test automation

// QUILLMERE_DIALOG_*: message boxes and the program's questions recorded and answered
// unattended. None unless QUILLMERE_DIALOG_LOG names the file that records them.
struct DialogAutomationSettings
{
    // Receives one JSON line per box or question.
    QString logFile;
    // The delay before a box is closed with OK or a question answered.
    int closeAfterMs = 300;
    bool answerYes = false;
    QString text;
    QString user;
    QString password;
    // The files (or folder) a file chooser returns; none: cancelled.
    QStringList files;
    // The PDF file a print preview prints to; empty: the preview closes unprinted.
    QString printTo;
};
std::optional<DialogAutomationSettings> DialogAutomationSetting();
