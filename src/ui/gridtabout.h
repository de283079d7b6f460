#pragma once

class QCoreApplication;

// Tab and Shift+Tab leave every grid of the program (every item view, each the
// moment it is first shown) instead of walking its cells: a keyboard user gets
// past a list, and its current row stays the one picked. The arrow keys still
// move within the grid. Installed once per process; later calls do nothing.
void letTabLeaveGrids(QCoreApplication *app);
