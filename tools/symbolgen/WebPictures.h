#pragma once

#include <QString>

// The web interface's pictures: every turnout, crossing and signal in each of its positions
// (switch0.png ... signal7.png, as the pages name them from a turnout's kind and position) and
// the loco placeholder, into <root>/WebIf.
bool WriteWebPictures(const QString& root);
