/*
 * Implements the running instance's side of the single-instance check and the start-up hooks that
 * wrap it. A start takes the start-up lock, then hands over to a listening instance, waits for one
 * that is closing, or runs on. Once the main window exists, PublishMainWindow starts the local
 * server and releases the lock, and OnConnection answers each later start by bringing the window
 * forward. BeginClosing takes the closing lock before the server stops, so there is no moment when
 * a start finds neither.
 */
#include "app/InstanceChecker.h"

#include <QApplication>
#include <QLocalSocket>
#include <QLoggingCategory>

#include <string>

#include "app/startup_timing.h"
#include "common/message_box.h"
#include "platform/msg/WindowMessage.h"

namespace vidlark {

namespace {
constexpr const char* kStillClosing =
    QT_TRANSLATE_NOOP("CInstanceChecker",
                      "Vidlark is still closing and did not end in time.\n"
                      "Please start it again in a moment.");

// Joins a name to the runtime folder; this builds the start-up lock, the socket and the closing
// lock paths.
QString FolderPath(const std::filesystem::path& folder, const QString& name) {
    return QString::fromStdString((folder / name.toStdString()).string());
}
}  // namespace

void BringWindowToFront(QWidget& window) {
    // Only the minimised bit is cleared, so a window that was maximised comes back maximised.
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    if (!window.isVisible())
        window.show();
    window.raise();
    window.activateWindow();
    // A dialog open over the window is what the user was last working in.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &window) {
        modal->raise();
        modal->activateWindow();
    }
    timing::Mark("brought-to-front");
    qCInfo(lcInstance, "brought to front: visible=%d minimized=%d", window.isVisible() ? 1 : 0,
           window.isMinimized() ? 1 : 0);
}

CInstanceChecker::CInstanceChecker(QString instanceName,
                                   std::optional<std::filesystem::path> runtimeFolder,
                                   int answerLimitMs)
    : name_(std::move(instanceName)),
      folder_(std::move(runtimeFolder)),
      answerLimitMs_(answerLimitMs) {
    if (folder_) {
        lock_ = std::make_unique<QLockFile>(FolderPath(*folder_, name_));
        // A start-up may take long; only a lock whose process is gone is stale.
        lock_->setStaleLockTime(0);
    }
}

CInstanceChecker::~CInstanceChecker() {
    ReleaseStartupLock();
}

QString CInstanceChecker::GetMappingName() const {
    return name_ + QLatin1String(kInstanceSocketSuffix);
}

QString CInstanceChecker::SocketPath() const {
    return folder_ ? FolderPath(*folder_, GetMappingName()) : QString();
}

void CInstanceChecker::TakeStartupLock() {
    // Because isLocked is checked first, a repeated call while holding the lock does nothing; a
    // failed lock is only logged, and the start goes on without it.
    if (lock_ && !lock_->isLocked() && !lock_->lock())
        qCWarning(lcInstance, "start-up lock not taken (error %d)", int(lock_->error()));
}

void CInstanceChecker::ReleaseStartupLock() {
    if (lock_ && lock_->isLocked())
        lock_->unlock();
}

bool CInstanceChecker::IsOtherInstanceRunning() const {
    return folder_ && InstanceListens(SocketPath().toStdString(), answerLimitMs_);
}

CInstanceChecker::Activation CInstanceChecker::ActivateOtherInstance() {
    const Activation result =
        folder_ ? HandOverToInstance(SocketPath().toStdString(), answerLimitMs_) : Activation::None;
    // The lock is released whatever the hand-over returned.
    ReleaseStartupLock();
    return result;
}

bool CInstanceChecker::PublishMainWindow(QWidget& window) {
    // This check must come before removeServer, which would otherwise delete the socket file of a
    // live instance.
    if (!folder_ || IsOtherInstanceRunning())
        return false;
    // Nobody answers on the socket: a file left there is from an instance that crashed.
    QLocalServer::removeServer(SocketPath());
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(SocketPath())) {
        qCWarning(lcInstance, "cannot listen: %s", qUtf8Printable(server->errorString()));
        return false;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                     [this] { OnConnection(); });
    server_ = std::move(server);
    window_ = &window;
    // The lock is released only once the server listens, so a start that was waiting on it then
    // finds this instance.
    ReleaseStartupLock();
    qCInfo(lcInstance, "listening");
    return true;
}

QString CInstanceChecker::ClosingLockPath() const {
    // Callers reach this only with a runtime folder: BeginClosing needs server_, and
    // WaitForClosingInstance returns early without a folder.
    return FolderPath(*folder_, name_ + QLatin1String(kInstanceClosingSuffix));
}

void CInstanceChecker::BeginClosing() {
    if (!server_)
        return;
    // The lock first: a start that finds nobody listening then finds this instance closing.
    closingLock_ = std::make_unique<QLockFile>(ClosingLockPath());
    closingLock_->setStaleLockTime(0);
    // tryLock(0) does not wait; if it fails, the server still closes, and later starts will not
    // wait for this instance.
    if (!closingLock_->tryLock(0))
        qCWarning(lcInstance, "closing lock not taken (error %d)", int(closingLock_->error()));
    server_->close();
    server_.reset();
    window_ = nullptr;
    qCInfo(lcInstance, "closing: no longer listening");
}

bool CInstanceChecker::WaitForClosingInstance() {
    if (!folder_)
        return true;
    QLockFile closing(ClosingLockPath());
    closing.setStaleLockTime(0);
    // Getting the lock at once means no instance is holding it.
    if (closing.tryLock(0))
        return true;  // released as `closing` goes
    qCInfo(lcInstance, "waiting for an instance that is closing");
    if (closing.tryLock(answerLimitMs_)) {
        qCInfo(lcInstance, "the closing instance has ended");
        return true;
    }
    qCInfo(lcInstance, "the closing instance did not end in time, left");
    return false;
}

void CInstanceChecker::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // Peeking instead of reading leaves a line that arrives in pieces buffered until its
            // newline comes. An unterminated line of kMaxInstanceLine bytes or more aborts the
            // connection.
            const QByteArray line = socket->peek(kMaxInstanceLine);
            if (!line.contains('\n')) {
                if (line.size() >= qsizetype(kMaxInstanceLine))
                    socket->abort();
                return;
            }
            // The content is discarded; any complete line is taken as a request for the window.
            socket->readAll();
            // A window that knows how it was put away brings itself back.
            if (window_ && msg::SendMessage(window_, WM_INSTANCE_SHOW) == 0)
                BringWindowToFront(*window_);
            // The answer is written even when window_ is null.
            socket->write(kInstanceAnswer);
            socket->disconnectFromServer();
        });
    }
}

bool InstanceStartupHooks::EnterStartup() {
    checker_.TakeStartupLock();
    // The lock is taken before this check, so two simultaneous starts cannot both find nobody
    // listening.
    if (checker_.IsOtherInstanceRunning()) {
        checker_.ActivateOtherInstance();
        return false;
    }
    // An instance still closing writes its settings and catalogs to the end.
    if (!checker_.WaitForClosingInstance()) {
        checker_.ReleaseStartupLock();
        // Else the start would end without a trace after the whole wait.
        ShowAppMessage(
            CurrentMessageBoxService(),
            QCoreApplication::translate("CInstanceChecker", kStillClosing).toStdU16String());
        return false;
    }
    // The wrapped start-up runs only when no instance is running or closing, and the start-up lock
    // stays held until PublishMainWindow or LeaveStartup releases it.
    return inner_.EnterStartup();
}

void InstanceStartupHooks::BeginShutDown() {
    // The checker stops listening before the inner hooks begin their shutdown.
    checker_.BeginClosing();
    inner_.BeginShutDown();
}

void InstanceStartupHooks::PublishMainWindow(QWidget& mainWindow) {
    checker_.PublishMainWindow(mainWindow);
    inner_.PublishMainWindow(mainWindow);
}

void InstanceStartupHooks::LeaveStartup() {
    inner_.LeaveStartup();
    // Released after the inner hooks have finished, unless PublishMainWindow already released it.
    checker_.ReleaseStartupLock();
}

}  // namespace vidlark
