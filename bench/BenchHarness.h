#pragma once

// What the in-process benchmarks share: waiting on a real event loop (so that the engine's own
// tasks run as they do in the program), running scripts in a page, figures, and the program's
// windows signed in against the local service.

#include "support/LocalService.h"
#include "support/TemporaryFolder.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class ProgramWindows;
class TChildForm;
class TChromium;

bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 30000);
void Wait(int ms);
QVariant Evaluate(TChromium *component, const QString &script);

double Median(std::vector<double> values);
double Percentile(std::vector<double> values, double fraction);

// The program's windows as after a sign-in, with the main browser on the local service's page
// of links and a popup host prepared.
class SignedInProgram
{
public:
    SignedInProgram();
    ~SignedInProgram();
    bool ready() const { return m_ready; }
    QString address(const QString &pathAndQuery) const;
    // Opens a popup from the page of links (the link's id) and waits until its host shows it.
    TChildForm *openPopup(const QString &link);

private:
    LocalService m_service;
    TemporaryFolder m_folder;
    ScopedWorkingDirectory m_workingDirectory;
    ScopedEnvironment m_serviceHost;
    ScopedEnvironment m_configHome;
    ScopedEnvironment m_extraCa;
    std::unique_ptr<ProgramWindows> m_windows;
    bool m_ready = false;
};

// Starts the runtime as the program does, runs `body` in the main process, shuts down.
int RunBenchmarkProgram(int argc, char *argv[], const std::function<int()> &body);
