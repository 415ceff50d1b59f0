#pragma once
// One running instance per user. A start-up lock file serialises instances that start at the
// same time; the first instance then listens on a local socket, and a later start hands over
// to it: the first instance brings its window to the front and answers, the later one ends.
// Both live in a folder only the user can enter (InstanceFolder), never in a shared one. Once
// an instance begins to close it stops listening and keeps a closing lock until it ends; a
// later start waits for that lock and then runs on its own.
// The later start's side is in instance_client.h.
#include <QLocalServer>
#include <QLockFile>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/instance_client.h"
#include "app/startup_hooks.h"

namespace vidlark {

// Shows, restores and raises a window, whether it was minimised or hidden; a modal dialog
// open over it comes to the front instead.
void BringWindowToFront(QWidget& window);

class CInstanceChecker {
public:
    using Activation = HandOver;

    // `runtimeFolder` none: no check at all, every start is a first one.
    CInstanceChecker(QString instanceName, std::optional<std::filesystem::path> runtimeFolder,
                     int answerLimitMs = 30000);
    virtual ~CInstanceChecker();
    CInstanceChecker(const CInstanceChecker&) = delete;
    CInstanceChecker& operator=(const CInstanceChecker&) = delete;

    // Waits as long as another instance is starting, then keeps the start-up lock.
    void TakeStartupLock();
    void ReleaseStartupLock();
    bool HoldsStartupLock() const { return lock_ && lock_->isLocked(); }
    // True when a running instance accepts a connection on the socket.
    bool IsOtherInstanceRunning() const;
    // Hands over to the running instance and waits for its answer; releases the start-up lock.
    Activation ActivateOtherInstance();
    // Starts listening for later starts and releases the start-up lock; false (and nothing
    // changed) when another instance already listens or the socket cannot be made.
    bool PublishMainWindow(QWidget& window);
    // The program begins to close: it stops listening and holds the closing lock until this
    // object goes (with the process). Nothing when it never listened.
    void BeginClosing();
    // Waits while an instance that has begun to close still runs, at most the answer limit;
    // true when none (or no longer) does.
    bool WaitForClosingInstance();

    // The socket's name, and its full path (empty without a runtime folder).
    virtual QString GetMappingName() const;
    QString SocketPath() const;
    bool Enabled() const { return folder_.has_value(); }
    bool Listening() const { return server_ && server_->isListening(); }

private:
    void OnConnection();
    QString ClosingLockPath() const;

    QString name_;
    std::optional<std::filesystem::path> folder_;
    int answerLimitMs_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLockFile> closingLock_;
    std::unique_ptr<QLocalServer> server_;
    QPointer<QWidget> window_;
};

// The start-up hooks of the real program: the single-instance check around another set of
// hooks, which does everything else.
class InstanceStartupHooks : public IStartupHooks {
public:
    InstanceStartupHooks(CInstanceChecker& checker, IStartupHooks& inner)
        : checker_(checker), inner_(inner) {}

    bool EnterStartup() override;
    void ShowSplash() override { inner_.ShowSplash(); }
    void LoadLanguageFile() override { inner_.LoadLanguageFile(); }
    void PublishMainWindow(QWidget& mainWindow) override;
    void LeaveStartup() override;
    void BeginShutDown() override;
    void UnloadLanguage() override { inner_.UnloadLanguage(); }

private:
    CInstanceChecker& checker_;
    IStartupHooks& inner_;
};

}  // namespace vidlark
