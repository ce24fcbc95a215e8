#pragma once

class QWidget;

// The editors' dialog colour, the light green of the dialogs ("clMoneyGreen"). GUI thread.
void SetDialogGreen(QWidget& form);
