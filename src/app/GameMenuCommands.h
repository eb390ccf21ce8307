#pragma once

class QAction;
class QMenu;
class QMenuBar;

// The Help menu's "Send Feedback…" command.
namespace GameMenuCommands {
// The bar's Help menu, made (last in the bar) when it has none yet.
QMenu *helpMenu(QMenuBar *bar);
// Appends "Send Feedback…" to the Help menu; choosing it asks AppSheets for the feedback sheet.
QAction *install(QMenuBar *bar);
} // namespace GameMenuCommands
