#pragma once

// The program's own pages for a page that could not be shown: the service could not be
// reached, or the process that rendered the page ended. Pure text; any thread.

#include "runtime/CefTypes.h"

#include <QString>

enum class TLoadErrorKind
{
    NoNetwork,
    HostNotFound,
    ServiceUnreachable,
    InsecureConnection,
    Other,
};

// What kind of failure an engine network error code (net::Error, negative) stands for.
TLoadErrorKind LoadErrorKindOf(int errorCode);

// The engine's own name of a network error ("ERR_CONNECTION_REFUSED"), which support staff can
// look up; "ERR_<code>" for codes without a name here.
QString LoadErrorName(int errorCode);

// Failures that may go away by themselves, so that trying again later makes sense. A
// connection the engine refused as insecure is never among them: trying again would only
// invite accepting it.
bool IsRetriedAutomatically(TLoadErrorKind kind);

// The one sentence that says what happened, in Persian.
QString LoadErrorSentence(TLoadErrorKind kind);

// The message the pages' retry button sends to the program (a console message of the page).
inline constexpr const char *ErrorPageRetryMessage = "error-page:retry";

// The page shown in place of a page of the service that failed to load. It names neither the
// address nor anything from it: the address may carry the user's credentials.
QString LoadErrorPageHtml(int errorCode, bool retriesAutomatically);

// The engine's name of how a renderer process ended ("PROCESS_WAS_KILLED").
QString TerminationStatusName(TCefTerminationStatus status);

// The page shown where a page's renderer process ended abnormally.
QString RendererGonePageHtml(TCefTerminationStatus status, bool reloadsAutomatically);
