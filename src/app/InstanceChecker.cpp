#include "app/InstanceChecker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QLoggingCategory>

#include <cstdlib>
#include <string>

#include "platform/msg/WindowMessage.h"

namespace vidlark {

namespace {
Q_LOGGING_CATEGORY(lcInstance, "vidlark.instance", QtWarningMsg)

constexpr char kHandOver[] = "show\n";
constexpr char kAnswer[] = "shown\n";
// A hand-over is one short line; anything longer is not ours.
constexpr qsizetype kMaxLine = 64;

QString FolderPath(const std::filesystem::path& folder, const QString& name) {
    return QString::fromStdString((folder / name.toStdString()).string());
}
}  // namespace

std::optional<std::filesystem::path> PrivateRuntimeFolder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || dir[0] != '/')
        return std::nullopt;
    struct stat st {};
    if (::lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return std::nullopt;
    }
    return std::filesystem::path(dir);
}

int InstanceAnswerLimitMs() {
    constexpr int kDefault = 30000;
    const char* text = std::getenv("VIDLARK_INSTANCE_ANSWER_MS");
    if (!text || !*text)
        return kDefault;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value > 0 && value <= kDefault) ? static_cast<int>(value) : kDefault;
}

void BringWindowToFront(QWidget& window) {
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
    return name_ + QStringLiteral("_CInstanceChecker_MMF");
}

QString CInstanceChecker::SocketPath() const {
    return folder_ ? FolderPath(*folder_, GetMappingName()) : QString();
}

void CInstanceChecker::TakeStartupLock() {
    if (lock_ && !lock_->isLocked() && !lock_->lock())
        qCWarning(lcInstance, "start-up lock not taken (error %d)", int(lock_->error()));
}

void CInstanceChecker::ReleaseStartupLock() {
    if (lock_ && lock_->isLocked())
        lock_->unlock();
}

bool CInstanceChecker::IsOtherInstanceRunning() const {
    if (!folder_)
        return false;
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    return socket.waitForConnected(answerLimitMs_);
}

CInstanceChecker::Activation CInstanceChecker::ActivateOtherInstance() {
    Activation result = Activation::None;
    if (folder_) {
        const QDeadlineTimer deadline(answerLimitMs_);
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(answerLimitMs_)) {
            result = Activation::NoAnswer;
            socket.write(kHandOver);
            QByteArray answer;
            while (!answer.contains('\n') && answer.size() < kMaxLine &&
                   socket.waitForReadyRead(int(deadline.remainingTime()))) {
                answer += socket.readAll();
            }
            if (answer == kAnswer)
                result = Activation::Answered;
        }
        qCInfo(lcInstance, "handed over: %s",
               result == Activation::Answered   ? "answered"
               : result == Activation::NoAnswer ? "no answer, left"
                                                : "nobody there");
    }
    ReleaseStartupLock();
    return result;
}

bool CInstanceChecker::PublishMainWindow(QWidget& window) {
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
    ReleaseStartupLock();
    qCInfo(lcInstance, "listening");
    return true;
}

void CInstanceChecker::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            const QByteArray line = socket->peek(kMaxLine);
            if (!line.contains('\n')) {
                if (line.size() >= kMaxLine)
                    socket->abort();
                return;
            }
            socket->readAll();
            // A window that knows how it was put away brings itself back.
            if (window_ && msg::SendMessage(window_, WM_INSTANCE_SHOW) == 0)
                BringWindowToFront(*window_);
            socket->write(kAnswer);
            socket->disconnectFromServer();
        });
    }
}

bool InstanceStartupHooks::EnterStartup() {
    checker_.TakeStartupLock();
    if (checker_.IsOtherInstanceRunning()) {
        checker_.ActivateOtherInstance();
        return false;
    }
    return inner_.EnterStartup();
}

void InstanceStartupHooks::PublishMainWindow(QWidget& mainWindow) {
    checker_.PublishMainWindow(mainWindow);
    inner_.PublishMainWindow(mainWindow);
}

void InstanceStartupHooks::LeaveStartup() {
    inner_.LeaveStartup();
    checker_.ReleaseStartupLock();
}

}  // namespace vidlark
