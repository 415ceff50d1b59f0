#include "app/frame/ScriptWindowExit.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>

#include "script/dialogs/DlgDummy.h"

namespace vidlark::frame {

ScriptWindowExit::ScriptWindowExit(QAction& exit) : exit_(exit) {
    qApp->installEventFilter(this);
}

ScriptWindowExit::~ScriptWindowExit() {
    qApp->removeEventFilter(this);
}

bool ScriptWindowExit::ScriptWindowOpen() {
    return dynamic_cast<script::dialogs::CDlgDummy*>(QApplication::activeModalWidget()) != nullptr;
}

bool ScriptWindowExit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !exit_.isEnabled() ||
        !ScriptWindowOpen())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const QKeySequence& shortcut : exit_.shortcuts()) {
        if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
            exit_.trigger();
            return true;
        }
    }
    return false;
}

}  // namespace vidlark::frame
