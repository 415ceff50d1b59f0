#pragma once
// The `win.Open` service: runs a script window modally on the user-interface thread. A script
// on that thread runs it directly; a script on a worker blocks while the user-interface thread
// runs the window and calls its handlers in the worker's script state, which the worker does
// not touch meanwhile.
#include "script/win/win_module.h"

class QWidget;

namespace vidlark::script::dialogs {

// From any thread. -1 when there is no widget application to show the window on. An exception
// while the window runs is raised again on the calling thread (where the module's guard makes
// it a script error), never inside the user-interface thread's event loop.
int OpenScriptDialog(const win::OpenRequest& request);

// On the user-interface thread: the window's owner (or none) for a request.
QWidget* OwnerOf(const win::OpenRequest& request);

// Installs OpenScriptDialog as the `win.Open` service; Uninstall restores the default.
void InstallScriptDialogService();
void UninstallScriptDialogService();

}  // namespace vidlark::script::dialogs
