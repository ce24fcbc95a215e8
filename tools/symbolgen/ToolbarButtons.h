#pragma once

#include <QString>

// The pictures of the main window's tool bar buttons (ui/ToolbarButtonPictures.h), drawn in
// one style: an ink outline around flat colours on a transparent ground, 24 pixels square.
bool WriteToolbarButtonPictures(const QString& root);
