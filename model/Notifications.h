#pragma once

#include <cstdint>

// Posters of the notification messages. Stores and worker threads call them from any thread;
// without a main window they post nothing. Parameters travel as 16-bit values.

void PostLocoChanged(int loco, int changeBits);
// lParam = show position + 2 x painter flags + 16 x local only; n = -1 posts nothing.
void PostTurnoutChanged(int n, bool showPosition, int painterFlags, bool localOnly);
void PostBlockChanged(int block);
void PostKeyChanged(int key, int painterFlags);
void PostAuxKeyChanged(int key);
void PostTrainNumberChanged(int block);
void PostTimetableChanged(int slot);
void PostTurnoutMarked(int n);
void PostSensorChanged(int sensor);
void PostRailComNewLoco(int address, int block);
// Mode 2 is always posted, mode 1 only while the main window is in GO, others never.
void PostSetMode(int mode);
void PostStartOperation(bool restore, bool sendGo);
void PostStopOperation(bool sendStop);
void PostBlockSpeedChanged(int block);
void PostCellChanged(int column, int row);
void PostSensorMonitorChanged(int row, int sensor);
// wParam: the TurntableChange bits.
void PostTurntableChanged(int changes);
// Once per blink phase in which any accessory blinks, for every blinking cell at once.
void PostBlinkPhase();
// Not posted: the main window redraws the clocks at once on the GUI thread and hands the
// redraw over to it from any other thread.
void NotifyClockChanged();
