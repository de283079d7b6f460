#pragma once

class QCoreApplication;

// Shift+F10 opens the context menu of the focused control, as the Menu key does.
namespace ContextMenuKey {

void install(QCoreApplication *app);

} // namespace ContextMenuKey
