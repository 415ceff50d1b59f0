#pragma once
// A desktop that records what it is asked and starts nothing.
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

#include "platform/ui/open_url.h"

namespace vidlark::test {

class FakeLauncher : public ui::IDesktopLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };

    bool OpenWithDesktop(const QString& address) override {
        desktopOpened << address;
        return desktopAccepts;
    }
    QString DefaultApplication(const QString& mimeType) override {
        mimeAsked << mimeType;
        auto it = defaults.find(mimeType);
        return it == defaults.end() ? QString() : it->second;
    }
    bool StartDetached(const QString& program, const QStringList& arguments) override {
        starts.push_back({program, arguments});
        return startSucceeds;
    }
    QStringList DataDirs() override { return dataDirs; }

    bool desktopAccepts = false;
    bool startSucceeds = true;
    std::map<QString, QString> defaults;  // MIME type -> desktop entry id
    QStringList dataDirs;

    QStringList desktopOpened;
    QStringList mimeAsked;
    std::vector<Start> starts;
};

// Installs a launcher for the scope of a test.
class ScopedLauncher {
public:
    explicit ScopedLauncher(ui::IDesktopLauncher* l) : old_(ui::SetDesktopLauncher(l)) {}
    ~ScopedLauncher() { ui::SetDesktopLauncher(old_); }

private:
    ui::IDesktopLauncher* old_;
};

}  // namespace vidlark::test
