#pragma once
// The start-up steps that other pieces of the shell fill in: the single-instance check, the
// splash window and the language file. The defaults: always the first instance, no splash,
// no language file.
class QWidget;

namespace vidlark {

class IStartupHooks {
public:
    virtual ~IStartupHooks() = default;
    // First step. False when another instance runs; it has been brought to the front and this
    // start-up ends without a message.
    virtual bool EnterStartup() { return true; }
    virtual void ShowSplash() {}
    virtual void LoadLanguageFile() {}
    // Last step, once the main window is shown.
    virtual void PublishMainWindow(QWidget& /*mainWindow*/) {}
    // End of start-up, successful or not: releases whatever EnterStartup still holds.
    virtual void LeaveStartup() {}
    // Shut-down begins (before any window goes): later starts are no longer handed over to
    // this instance.
    virtual void BeginShutDown() {}
    // Shut-down: the language resources go.
    virtual void UnloadLanguage() {}
};

// The hooks that do nothing.
IStartupHooks& DefaultStartupHooks();

}  // namespace vidlark
